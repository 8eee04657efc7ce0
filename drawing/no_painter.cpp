// The painter of a build without cairo (configured with PILLARS_MAP off):
// every picture is refused, with the reason.
#include "drawing/cairo_painter.h"

namespace drawing {

bool CanPaint(std::string& why) {
    why = "this build draws no pictures of the map: it was configured without cairo (PILLARS_MAP=OFF)";
    return false;
}

bool UseFontFolder(const std::string&, std::string& why) { return CanPaint(why); }

std::vector<std::uint8_t> RenderRgb(const Picture&, std::string& error) {
    CanPaint(error);
    return {};
}

bool WritePng(const std::string& path, const Picture&, std::string& error) {
    CanPaint(error);
    error = path + ": " + error;
    return false;
}

}  // namespace drawing
