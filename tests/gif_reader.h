// Reads an animated GIF back with giflib's decoder and composes its frames
// as a player shows them, for the tests of the clips.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace testing_gif {

struct ShownFrame {
    std::vector<std::uint8_t> rgb;  // width x height x 3
    int delay = 0;                  // hundredths of a second
};

struct Clip {
    int width = 0, height = 0;
    bool loops = false;
    std::vector<ShownFrame> frames;
    // What each image covers, as written.
    struct Image {
        int left, top, width, height;
        bool transparent, localColours;
    };
    std::vector<Image> images;
};

// Null when giflib cannot read it, or a frame is not one this clip writer
// makes (every frame is left in place for the next).
inline std::optional<Clip> DecodeClip(const std::vector<std::uint8_t>& bytes, std::string* why = nullptr) {
    struct Source {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } source{&bytes};
    auto read = [](GifFileType* gif, GifByteType* out, int size) {
        auto* s = static_cast<Source*>(gif->UserData);
        int n = static_cast<int>(std::min<std::size_t>(size, s->bytes->size() - s->at));
        std::memcpy(out, s->bytes->data() + s->at, n);
        s->at += n;
        return n;
    };
    auto fail = [&](std::string reason) -> std::optional<Clip> {
        if (why) *why = reason;
        return std::nullopt;
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&source, read, &error);
    if (!gif) return fail(GifErrorString(error));
    if (DGifSlurp(gif) != GIF_OK) {
        std::string reason = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return fail(reason);
    }
    Clip clip;
    clip.width = gif->SWidth;
    clip.height = gif->SHeight;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(clip.width) * clip.height * 3, 0);
    std::optional<std::string> bad;
    for (int i = 0; i < gif->ImageCount && !bad; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK) bad = "no graphics control block";
        if (control.DisposalMode != DISPOSE_DO_NOT) bad = "a frame not left in place";
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Left + d.Width > clip.width || d.Top + d.Height > clip.height || d.Interlace) {
            bad = "an image outside the screen";
            break;
        }
        clip.images.push_back({d.Left, d.Top, d.Width, d.Height, control.TransparentColor != NO_TRANSPARENT_COLOR,
                               d.ColorMap != nullptr});
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) continue;
                if (index >= map->ColorCount) {
                    bad = "an index beyond its colour table";
                    continue;
                }
                std::uint8_t* pixel = &canvas[(static_cast<std::size_t>(d.Top + y) * clip.width + d.Left + x) * 3];
                pixel[0] = map->Colors[index].Red;
                pixel[1] = map->Colors[index].Green;
                pixel[2] = map->Colors[index].Blue;
            }
        clip.frames.push_back({canvas, control.DelayTime});
    }
    // The loop's application extension comes before the first image.
    if (gif->ImageCount > 0)
        for (int e = 0; e < gif->SavedImages[0].ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = gif->SavedImages[0].ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
                clip.loops = true;
        }
    DGifCloseFile(gif, &error);
    if (bad) return fail(*bad);
    return clip;
}

// The frames as presented: each frame shown repeated for as many frame
// times (frame k starting at k / rate seconds, rounded to hundredths) as it
// lasts. Null when something shown ends between frame times.
inline std::optional<std::vector<std::vector<std::uint8_t>>> PresentedFrames(const Clip& clip, double rate) {
    auto start = [rate](long long k) { return std::llround(100.0 * static_cast<double>(k) / rate); };
    std::vector<std::vector<std::uint8_t>> frames;
    long long clock = 0;
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        clock += clip.frames[i].delay;
        // An image that changes nothing lengthens what is shown.
        if (i + 1 < clip.frames.size() && clip.frames[i + 1].rgb == clip.frames[i].rgb) continue;
        long long k = static_cast<long long>(frames.size());
        while (start(k + 1) <= clock) {
            frames.push_back(clip.frames[i].rgb);
            ++k;
        }
        if (start(k) != clock) return std::nullopt;
    }
    return frames;
}

}  // namespace testing_gif
