// pillars-make-assets: writes the walk-through's data files.
//
//   pillars-make-assets [DIR]
//       writes DIR/texlib3.raw and DIR/3.pal (DIR defaults to ".")
//   pillars-make-assets --preview DIR ["KEYS" ...]
//       writes DIR/textures.ppm, the textures side by side, and DIR/view-N.ppm,
//       the room after each key list ("up*10 left*5"; a few views by default)

#include <cstdio>
#include <string>
#include <vector>

#include "tools/asset_generator.h"
#include "tools/asset_preview.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pillars-make-assets [DIR]\n"
                 "       pillars-make-assets --preview DIR [KEYS ...]\n");
    return 2;
}

int Preview(const std::string& dir, std::vector<std::string> views) {
    using namespace assetgen;
    if (views.empty())
        views = {
            "", "up*40", "up*30 right*20", "right*50 up*60", "left*200 up*20", "down*30 right*80"};
    const std::vector<std::uint8_t> library = MakeTextureLibrary();
    const Palette palette = MakePalette();
    std::string error;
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
    if (!args.empty() && args[0] == "--preview") {
        if (args.size() < 2) return Usage();
        return Preview(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args.size() > 1 || (!args.empty() && !args[0].empty() && args[0][0] == '-')) return Usage();

    std::string error;
    if (!assetgen::WriteAssets(args.empty() ? "." : args[0], error)) {
        std::fprintf(stderr, "pillars-make-assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
