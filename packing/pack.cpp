/*
 * Gathers the colours of all the textures into one palette before mapping any of them, because
 * every index depends on the finished palette.
 */
#include "packing/pack.h"

#include <algorithm>

namespace packing {

std::string EncodeJascPalette(const DacPalette& palette) {
    std::array<datafiles::Colour8, datafiles::PaletteEntries> colours;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        Rgb shown = Widen(palette[i]);
        colours[i] = {shown.r, shown.g, shown.b};
    }
    return datafiles::JascPalette(colours);
}

Rgb ShownBackground(const PackOptions& options) { return Widen(NearestDac(options.background)); }

TextureSet PackTextures(const std::vector<TextureRgb>& textures, const PackOptions& options) {
    using datafiles::TextureCount;
    TextureSet set;
    PaletteBuilder builder;
    for (const TextureRgb& texture : textures) builder.Add(texture);
    set.palette = builder.Choose(NearestDac(options.background));
    for (std::size_t t = 0; t < textures.size() && t < TextureCount; ++t) {
        TextureIndices indices = Remap(textures[t], set.palette, options.dither);
        // Texture t starts at t * TexturePixels: with 128x128 textures, texture 3 starts at 49152.
        std::copy(indices.begin(), indices.end(), set.texels.begin() + t * TexturePixels);
    }
    // Runs after the loop because it copies finished indices, so slot 4 matches slot 0 without a
    // second remapping.
    if (textures.size() < TextureCount)
        std::copy_n(set.texels.begin(), TexturePixels, set.texels.begin() + 4 * TexturePixels);
    return set;
}

}  // namespace packing
