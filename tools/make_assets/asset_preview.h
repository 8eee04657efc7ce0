// Pictures of the generated assets, for looking at them while drawing them:
// the textures side by side, and the room seen through a small ray caster
// that picks texture columns and rows the way the walk-through does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/make_assets/asset_generator.h"

namespace assetgen {

struct Image {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;  // RGB, row by row
};

// The five textures in a row through the palette, each texel `scale` pixels.
Image TextureSheet(const std::vector<std::uint8_t>& library, const Palette& palette, int scale);

// A 640x480 view of the room after the arrow keys in `keys` ("up*10 left*5":
// up and down walk 20 units, left and right turn 10/2048 of a turn), starting
// at the centre of the room facing +y. As in the walk-through, the eye sits
// 554 units behind the camera point along -y.
Image RoomView(const std::vector<std::uint8_t>& library, const Palette& palette,
               const std::string& keys);

// Binary PPM (P6).
std::string EncodePpm(const Image& image);

}  // namespace assetgen
