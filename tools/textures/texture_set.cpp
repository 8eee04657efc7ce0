/*
 * Builds a texture set from four or five pictures by one of two routes. Each picture is read,
 * decoded and scaled in turn, and its palette indices are set aside if they could be used
 * unchanged. Only after the last one is it known whether all share a palette: then indices and
 * colours are copied over, otherwise the scaled pictures go to packing::PackTextures. The first
 * failure ends the work with a message that starts with the picture's name.
 */
#include "tools/textures/texture_set.h"

#include <algorithm>
#include <cstring>

namespace textures {

using packing::Rgb;
using packing::TexturePixels;
using packing::TextureSide;

namespace {

// A picture that can keep its indices: a 128x128 palette PNG with no
// transparent entry.
struct KeptPicture {
    std::vector<std::uint8_t> indices;
    std::vector<Rgb> palette;
};

// The size test comes before the copy because exactly TexturePixels indices are read. They are
// copied since the decoded picture is gone after its turn of the loop.
std::optional<KeptPicture> Keepable(const Picture& picture) {
    if (!picture.indices || picture.width != TextureSide || picture.height != TextureSide || picture.paletteHasAlpha)
        return std::nullopt;
    KeptPicture kept;
    kept.indices.assign(picture.indices.get(), picture.indices.get() + TexturePixels);
    kept.palette = picture.palette;
    return kept;
}

}  // namespace

std::optional<PackResult> PackPictures(const std::vector<std::string>& names, const PictureReader& read,
                                       const packing::PackOptions& options, std::string& error) {
    if (names.size() != 4 && names.size() != 5) {
        error = "four or five pictures are needed, not " + std::to_string(names.size());
        return std::nullopt;
    }
    PackResult result;
    const Rgb backgroundDac = packing::NearestDac(options.background);
    const Rgb backgroundShown = packing::ShownBackground(options);

    std::vector<std::optional<KeptPicture>> kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        if (!read(i, bytes, why)) {
            error = names[i] + ": " + why;
            return std::nullopt;
        }
        std::optional<Picture> picture = LoadPicture(bytes.data(), bytes.size(), why);
        if (!picture) {
            error = names[i] + ": " + why;
            return std::nullopt;
        }
        bytes = {};
        kept.push_back(Keepable(*picture));
        result.scaled.push_back(ScalePicture(*picture, options.fit, backgroundShown));
    }

    // k is tested before kept[0] is dereferenced; if the first picture cannot be kept, all_of
    // stops there. Palettes must match in length and order too, as one palette serves all the
    // indices.
    const bool keep = std::all_of(kept.begin(), kept.end(),
                                  [&](const auto& k) { return k && k->palette == kept[0]->palette; });
    if (keep) {
        // The pictures are textures already: their indices and colours go
        // in as they are, each colour as the program reads an 8-bit value.
        result.kept = true;
        // A palette shorter than 256 colours leaves the remaining entries as the set was created.
        for (std::size_t i = 0; i < kept[0]->palette.size() && i < 256; ++i) {
            const Rgb& c = kept[0]->palette[i];
            // Eight bits become the six the palette stores: 255 gives 63 and 130 gives 32.
            result.set.palette[i] = Rgb{static_cast<std::uint8_t>(c.r >> 2), static_cast<std::uint8_t>(c.g >> 2),
                                        static_cast<std::uint8_t>(c.b >> 2)};
        }
        // Only a background asked for explicitly replaces entry 0; otherwise the pictures' own
        // colour stays.
        if (options.backgroundGiven) result.set.palette[0] = backgroundDac;
        for (int t = 0; t < datafiles::TextureCount; ++t) {
            // With four pictures, t = 4 is past the end and falls back to picture 0.
            const KeptPicture& from = *kept[static_cast<std::size_t>(t) < kept.size() ? t : 0];
            std::copy(from.indices.begin(), from.indices.end(), result.set.texels.begin() + t * TexturePixels);
        }
        return result;
    }

    result.set = packing::PackTextures(result.scaled, options);
    return result;
}

}  // namespace textures
