/*
 * Holds the sizes the tools use equal to the program's own tables at compile time, so that a
 * change on one side alone stops the build, and writes 8-bit colours out as the text of a JASC
 * palette.
 */
#include "datafiles/data_files.h"

#include "assets/palette.h"
#include "assets/texture_library.h"

namespace datafiles {

// The program's own tables are the files' sizes.
static_assert(TextureCount == ::TextureCount && TextureSide == ::TextureSize);
static_assert(sizeof ::TextureLibrary == LibraryBytes);
static_assert(sizeof ::Palette / sizeof ::Palette[0] == PaletteEntries);

std::string JascPalette(const std::array<Colour8, PaletteEntries>& colours) {
    std::string text = std::string(JascHeader) + "\r\n0100\r\n" + std::to_string(PaletteEntries) + "\r\n";
    for (const Colour8& c : colours)
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\r\n";
    return text;
}

}  // namespace datafiles
