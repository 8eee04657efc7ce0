/*
 * Makes the texture library and the palette text in memory and puts them into a folder as one set,
 * once the destinations have passed their check.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "native/paths.h"
#include "output/output.h"
#include "tools/make_assets/asset_generator.h"

namespace assetgen {

bool WriteAssets(const std::string& dir, std::string& error) {
    const std::string library = native::JoinPath(dir, datafiles::LibraryName),
                      palette = native::JoinPath(dir, datafiles::PaletteName);
    if (!output::FileSet::CheckDestinations({library, palette}, true, error)) return false;
    const std::string text = FormatJascPalette(MakePalette());
    output::FileSet files;
    // Commit runs only when both files were staged; otherwise error keeps the reason Stage gave.
    return files.Stage({output::OutputFile{library, MakeTextureLibrary()},
                        output::OutputFile{palette, std::vector<std::uint8_t>(text.begin(), text.end())}},
                       error) &&
           files.Commit(true, error);
}

}  // namespace assetgen
