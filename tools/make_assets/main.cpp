// pillars-make-assets: writes the walk-through's data files.
//
//   pillars-make-assets [DIR]
//       writes DIR/texlib3.raw and DIR/3.pal (DIR defaults to ".")
//   pillars-make-assets --preview DIR ["KEYS" ...]
//       writes DIR/textures.ppm, the textures side by side, and DIR/view-N.ppm,
//       the room after each key list ("up*10 left*5"; a few views by default)
//   pillars-make-assets --help | --version

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"
#include "pillars_version.h"
#include "tools/make_assets/asset_generator.h"
#include "tools/make_assets/asset_preview.h"

namespace {

constexpr const char* UsageText =
    "usage: pillars-make-assets [DIR]\n"
    "       pillars-make-assets --preview DIR [KEYS ...]\n"
    "       pillars-make-assets --help | --version\n";

int Usage() {
    std::fputs(UsageText, stderr);
    return 2;
}

int Help() {
    std::fputs(UsageText, stdout);
    std::fputs(
        "\n"
        "Writes the walk-through's data files, texlib3.raw (five 128x128 textures)\n"
        "and 3.pal (a JASC palette), into DIR (default: the current folder).\n"
        "With --preview, writes DIR/textures.ppm, the textures side by side, and\n"
        "DIR/view-N.ppm, the room after each key list (\"up*10 left*5\").\n",
        stdout);
    return 0;
}

// A preview's key list: up, down, left or right, each optionally followed
// by *N (N up to a million), separated by blanks.
bool ValidViewKeys(const std::string& keys, std::string& error) {
    std::istringstream in(keys);
    std::string token;
    while (in >> token) {
        std::size_t star = token.find('*');
        std::string name = token.substr(0, star);
        bool known = name == "up" || name == "down" || name == "left" || name == "right";
        bool count = star == std::string::npos ||
                     (token.size() > star + 1 && token.size() <= star + 8 &&
                      token.find_first_not_of("0123456789", star + 1) == std::string::npos &&
                      std::stol(token.substr(star + 1)) <= 1000000);
        if (!known || !count) {
            error = "bad key \"" + token + "\" in \"" + keys + "\" (up, down, left or right, each with an optional *N)";
            return false;
        }
    }
    return true;
}

// Writes DIR/texlib3.raw and DIR/3.pal as a pair: both new, or (on any
// failure) both as they were.
bool WriteDataFiles(const std::string& dir, std::string& error) {
    using namespace assetgen;
    const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + (dir.back() == '/' ? "" : "/");
    const std::string library = prefix + LibraryFileName, palette = prefix + PaletteFileName;
    if (!output::FileSet::CheckDestinations({library, palette}, true, error)) return false;
    const std::string text = FormatJascPalette(MakePalette());
    output::FileSet files;
    return files.Stage({output::OutputFile{library, MakeTextureLibrary()},
                        output::OutputFile{palette, std::vector<std::uint8_t>(text.begin(), text.end())}},
                       error) &&
           files.Commit(true, error);
}

int Preview(const std::string& dir, std::vector<std::string> views) {
    using namespace assetgen;
    std::string error;
    for (const std::string& keys : views)
        if (!ValidViewKeys(keys, error)) {
            std::fprintf(stderr, "pillars-make-assets: %s\n", error.c_str());
            return 2;
        }
    if (views.empty())
        views = {
            "", "up*40", "up*30 right*20", "right*50 up*60", "left*200 up*20", "down*30 right*80"};
    const std::vector<std::uint8_t> library = MakeTextureLibrary();
    const Palette palette = MakePalette();
    if (!WriteFileBytes(dir + "/textures.ppm", EncodePpm(TextureSheet(library, palette, 3)),
                        error)) {
        std::fprintf(stderr, "pillars-make-assets: %s\n", error.c_str());
        return 1;
    }
    for (size_t i = 0; i < views.size(); ++i) {
        std::string name = dir + "/view-" + std::to_string(i) + ".ppm";
        if (!WriteFileBytes(name, EncodePpm(RoomView(library, palette, views[i])), error)) {
            std::fprintf(stderr, "pillars-make-assets: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--help") return Help();
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("pillars-make-assets " PILLARS_VERSION);
        return 0;
    }
    if (!args.empty() && args[0] == "--preview") {
        if (args.size() < 2) return Usage();
        return Preview(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args.size() > 1 || (!args.empty() && !args[0].empty() && args[0][0] == '-')) return Usage();

    std::string error;
    if (!WriteDataFiles(args.empty() ? "." : args[0], error)) {
        std::fprintf(stderr, "pillars-make-assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
