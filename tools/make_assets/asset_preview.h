// Pictures of the generated assets, for looking at them while drawing them:
// the textures side by side, and the program's own frames drawn from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/make_assets/asset_generator.h"
#include "walks/key_tokens.h"

namespace assetgen {

struct Image {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;  // RGB, row by row
};

// The five textures in a row through the palette, each texel `scale` pixels.
Image TextureSheet(const std::vector<std::uint8_t>& library, const Palette& palette, int scale);

// For each list of keys, the last frame the program presents when it is
// given those keys and then Escape: the program itself, run on the stand-in
// PC (as pillars-snap runs it) with the generated data files, each frame
// 640x480 in the colours of the display. On failure returns nothing and
// says why in error.
std::optional<std::vector<Image>> ProgramViews(const std::vector<std::vector<walks::ScriptedKey>>& views,
                                               std::string& error);

// Binary PPM (P6).
std::string EncodePpm(const Image& image);

}  // namespace assetgen
