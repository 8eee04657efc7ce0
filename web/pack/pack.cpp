// The page's packing module: pillars-textures' own scaling, palette and
// mapping (packing/), called from the packing worker
// (web/pack-worker.js) with pixels its browser decoded. One pack at a time:
//
//   pillars_pack_begin(fit, red, green, blue, dither)
//   for each picture, in order: buffer = pillars_pack_pixels(width, height),
//     fill it with width*height straight RGBA, pillars_pack_add(orientation)
//   pillars_pack_finish() -> 1, then pillars_pack_library() (81920 bytes)
//     and pillars_pack_palette() (3.pal's text); 0, then pillars_pack_error()
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "packing/pack.h"
#include "packing/scale.h"

namespace {

struct Pack {
    packing::PackOptions options;
    std::vector<packing::TextureRgb> textures;
    std::vector<std::uint8_t> pixels;  // the picture being added
    int width = 0, height = 0;
    packing::TextureSet set;
    std::string palette;
    std::string error;
};

Pack& Current() {
    static Pack pack;
    return pack;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void pillars_pack_begin(int fit, int red, int green, int blue, int dither) {
    Pack& pack = Current();
    pack = Pack{};
    pack.options.fit = fit == 1 ? packing::Fit::Stretch : packing::Fit::Crop;
    pack.options.background =
        packing::Rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)};
    pack.options.backgroundGiven = true;
    pack.options.dither = dither != 0;
}

// Room for one picture's pixels, or null when memory runs out.
EMSCRIPTEN_KEEPALIVE std::uint8_t* pillars_pack_pixels(int width, int height) {
    Pack& pack = Current();
    pack.pixels = {};
    if (width <= 0 || height <= 0 || static_cast<unsigned long>(width) > packing::MaxSide ||
        static_cast<unsigned long>(height) > packing::MaxSide ||
        static_cast<unsigned long long>(width) * height > packing::MaxPixels)
        return nullptr;
    try {
        pack.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    pack.width = width;
    pack.height = height;
    return pack.pixels.data();
}

// Scales the picture just given to its texture; returns how many there are.
EMSCRIPTEN_KEEPALIVE int pillars_pack_add(int orientation) {
    Pack& pack = Current();
    packing::Pixels pixels{pack.pixels.data(), pack.width, pack.height, orientation};
    pack.textures.push_back(packing::ScalePixels(pixels, pack.options.fit, packing::ShownBackground(pack.options)));
    pack.pixels = {};
    return static_cast<int>(pack.textures.size());
}

EMSCRIPTEN_KEEPALIVE int pillars_pack_finish() {
    Pack& pack = Current();
    if (pack.textures.size() != 4 && pack.textures.size() != 5) {
        pack.error = "four or five pictures are needed, not " + std::to_string(pack.textures.size());
        return 0;
    }
    try {
        pack.set = packing::PackTextures(pack.textures, pack.options);
        pack.palette = packing::EncodeJascPalette(pack.set.palette);
    } catch (const std::bad_alloc&) {
        pack.error = "out of memory";
        return 0;
    } catch (const std::exception& e) {
        pack.error = e.what();
        return 0;
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* pillars_pack_library() { return Current().set.texels.data(); }
EMSCRIPTEN_KEEPALIVE int pillars_pack_library_size() { return static_cast<int>(Current().set.texels.size()); }
EMSCRIPTEN_KEEPALIVE const char* pillars_pack_palette() { return Current().palette.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* pillars_pack_error() { return Current().error.c_str(); }

}  // extern "C"
