#include <cstdint>
#include <string>
#include <vector>

#include "output/output.h"
#include "tools/make_assets/asset_generator.h"

namespace assetgen {

bool WriteAssets(const std::string& dir, std::string& error) {
    const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + (dir.back() == '/' ? "" : "/");
    const std::string library = prefix + datafiles::LibraryName, palette = prefix + datafiles::PaletteName;
    if (!output::FileSet::CheckDestinations({library, palette}, true, error)) return false;
    const std::string text = FormatJascPalette(MakePalette());
    output::FileSet files;
    return files.Stage({output::OutputFile{library, MakeTextureLibrary()},
                        output::OutputFile{palette, std::vector<std::uint8_t>(text.begin(), text.end())}},
                       error) &&
           files.Commit(true, error);
}

}  // namespace assetgen
