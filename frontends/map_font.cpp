/*
 * Finds the folder with the map's fonts and hands it to the painter, or else makes the line that
 * explains the plainer text.
 */
#include "frontends/map_font.h"

#include "drawing/cairo_painter.h"
#include "drawing/font_files.h"

namespace frontends {

std::string LoadMapFont(const DataSearch& search) {
    const std::optional<std::string> folder = FontFolder(search);
    std::string why;
    // A folder the painter refuses leaves its reason in why; the branch below fills it when no
    // folder was found.
    if (folder && drawing::UseFontFolder(*folder, why)) return "";
    if (!folder) {
        why = std::string(drawing::RegularFontFile) + " and " + drawing::BoldFontFile + " are in none of ";
        const std::vector<std::string> places = FontPlaces(search);
        for (std::size_t i = 0; i < places.size(); ++i) why += (i == 0 ? "" : ", ") + places[i];
    }
    return search.program + ": the map's font: " + why +
           "; its text is drawn in cairo's plainer built-in font instead\n";
}

}  // namespace frontends
