#include "pictures/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace pictures {

namespace {

using Palette = std::array<std::uint32_t, 256>;  // 0xRRGGBB

Palette PaletteOf(const std::uint8_t* dac) {
    Palette palette;
    for (int i = 0; i < 256; ++i)
        palette[i] = std::uint32_t{pc::DacTo8Bit(dac[i * 3])} << 16 | std::uint32_t{pc::DacTo8Bit(dac[i * 3 + 1])} << 8 |
                     pc::DacTo8Bit(dac[i * 3 + 2]);
    return palette;
}

// A GIF delay is 16 bits of hundredths of a second.
constexpr std::uint64_t MaxDelay = 65535;

void Check(int result) {
    if (result == GIF_ERROR) throw std::bad_alloc();  // the output never fails: only memory can
}

int Append(GifFileType* gif, const GifByteType* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + size);
    return size;
}

// A colour table for giflib, which copies it.
struct ColourMap {
    explicit ColourMap(const Palette& palette) {
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                          static_cast<GifByteType>(palette[i])};
        map = GifMakeMapObject(256, colours);
        if (!map) throw std::bad_alloc();
    }
    ~ColourMap() { GifFreeMapObject(map); }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    ColorMapObject* map;
};

struct Rect {
    int left, top, width, height;
};

}  // namespace

struct GifClip::Encoder {
    GifFileType* gif = nullptr;
    std::vector<std::uint8_t> bytes;
    Palette global{};
    // The colours the clip shows after the frames written so far.
    std::vector<std::uint32_t> canvas;
    // The last frame added, written once its delay is known.
    std::vector<std::uint8_t> pending;
    Palette pendingPalette{};
    std::uint64_t pendingStart = 0;
    bool hasPending = false;

    ~Encoder() {
        if (gif) EGifCloseFile(gif, nullptr);
    }

    void Open(const GifClipOptions& options) {
        int error = 0;
        gif = EGifOpen(&bytes, &Append, &error);
        if (!gif) throw std::bad_alloc();
        EGifSetGifVersion(gif, true);
        global = pendingPalette;
        ColourMap map(global);
        Check(EGifPutScreenDesc(gif, options.width * options.scale, options.height * options.scale, 8, 0, map.map));
        if (options.loop) {
            // The application extension that players take as "repeat forever".
            static const GifByteType Netscape[] = "NETSCAPE2.0";
            static const GifByteType Forever[] = {1, 0, 0};
            Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
            Check(EGifPutExtensionBlock(gif, 11, Netscape));
            Check(EGifPutExtensionBlock(gif, 3, Forever));
            Check(EGifPutExtensionTrailer(gif));
        }
    }

    void PutControl(std::uint64_t delay, int transparent) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(delay);
        control.TransparentColor = transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension));
    }

    // One image of the rectangle of pending, scaled, with the pixels whose
    // colours the canvas shows already given as transparent (when it is
    // not NO_TRANSPARENT_COLOR).
    void PutImage(const GifClipOptions& options, Rect rect, std::uint64_t delay, int transparent,
                  const ColourMap* local) {
        PutControl(delay, transparent);
        const int scale = options.scale;
        // giflib drops the last image's own colour table without freeing it
        // when the next has none: it is freed here.
        if (!local && gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        Check(EGifPutImageDesc(gif, rect.left * scale, rect.top * scale, rect.width * scale, rect.height * scale, false,
                               local ? local->map : nullptr));
        std::vector<GifByteType> line(static_cast<std::size_t>(rect.width) * scale);
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * options.width;
            for (int x = 0; x < rect.width; ++x) {
                const std::size_t i = row + rect.left + x;
                GifByteType index = pending[i];
                if (transparent != NO_TRANSPARENT_COLOR && canvas[i] == pendingPalette[index])
                    index = static_cast<GifByteType>(transparent);
                std::fill_n(&line[static_cast<std::size_t>(x) * scale], scale, index);
            }
            for (int copy = 0; copy < scale; ++copy) Check(EGifPutLine(gif, line.data(), static_cast<int>(line.size())));
        }
    }

    // Where the pending frame's colours differ from the canvas; the whole
    // frame for the first.
    Rect Changed(const GifClipOptions& options) const {
        if (canvas.empty()) return {0, 0, options.width, options.height};
        int left = options.width, right = -1, top = options.height, bottom = -1;
        for (int y = 0; y < options.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * options.width;
            for (int x = 0; x < options.width; ++x) {
                if (canvas[row + x] == pendingPalette[pending[row + x]]) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return {0, 0, 1, 1};  // cannot happen: equal frames are merged
        return {left, top, right - left + 1, bottom - top + 1};
    }

    // An index no changed pixel of the rectangle uses, or NO_TRANSPARENT_COLOR.
    int FreeIndex(const GifClipOptions& options, Rect rect) const {
        if (canvas.empty()) return NO_TRANSPARENT_COLOR;
        std::array<bool, 256> used{};
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * options.width;
            for (int x = rect.left; x < rect.left + rect.width; ++x)
                if (canvas[row + x] != pendingPalette[pending[row + x]]) used[pending[row + x]] = true;
        }
        for (int i = 255; i >= 0; --i)
            if (!used[i]) return i;
        return NO_TRANSPARENT_COLOR;
    }

    // Lengthens the clip by delay without changing a pixel: an image of one
    // transparent pixel.
    void PutPause(std::uint64_t delay) {
        PutControl(delay, 0);
        GifColorType colours[2] = {};
        ColorMapObject* local = GifMakeMapObject(2, colours);
        if (!local) throw std::bad_alloc();
        const int put = EGifPutImageDesc(gif, 0, 0, 1, 1, false, local);
        GifFreeMapObject(local);
        Check(put);
        GifByteType pixel = 0;
        Check(EGifPutLine(gif, &pixel, 1));
    }

    void Write(const GifClipOptions& options, std::uint64_t delay) {
        if (!gif) Open(options);
        const Rect rect = Changed(options);
        std::unique_ptr<ColourMap> local;
        if (pendingPalette != global) local = std::make_unique<ColourMap>(pendingPalette);
        const std::uint64_t first = std::min(delay, MaxDelay);

        // The image both ways, keeping the smaller: giflib has passed every
        // byte of an image on by the time its last line is in, so a try is
        // undone by cutting the bytes back.
        const std::size_t start = bytes.size();
        PutImage(options, rect, first, NO_TRANSPARENT_COLOR, local.get());
        if (const int free = FreeIndex(options, rect); free != NO_TRANSPARENT_COLOR) {
            const std::size_t opaque = bytes.size() - start;
            bytes.resize(start);
            PutImage(options, rect, first, free, local.get());
            if (bytes.size() - start >= opaque) {
                bytes.resize(start);
                PutImage(options, rect, first, NO_TRANSPARENT_COLOR, local.get());
            }
        }
        for (std::uint64_t left = delay - first; left > 0;) {
            const std::uint64_t part = std::min(left, MaxDelay);
            PutPause(part);
            left -= part;
        }

        if (canvas.empty()) canvas.resize(pending.size());
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * options.width;
            for (int x = rect.left; x < rect.left + rect.width; ++x)
                canvas[row + x] = pendingPalette[pending[row + x]];
        }
    }
};

std::uint64_t GifFrameStart(std::uint64_t frame, double rate) {
    return static_cast<std::uint64_t>(std::llround(100.0 * static_cast<double>(frame) / rate));
}

GifClip::GifClip(GifClipOptions options) : options_(options), encoder_(std::make_unique<Encoder>()) {}

GifClip::~GifClip() = default;

void GifClip::Add(const std::uint8_t* pixels, const std::uint8_t* dac) {
    Encoder& e = *encoder_;
    const std::size_t size = static_cast<std::size_t>(options_.width) * options_.height;
    const Palette palette = PaletteOf(dac);
    if (e.hasPending) {
        bool same = palette == e.pendingPalette && std::memcmp(pixels, e.pending.data(), size) == 0;
        if (!same) {
            same = true;
            for (std::size_t i = 0; i < size && same; ++i) same = palette[pixels[i]] == e.pendingPalette[e.pending[i]];
        }
        if (same) {
            ++frames_;
            return;
        }
        WritePending(frames_);
    }
    e.pending.assign(pixels, pixels + size);
    e.pendingPalette = palette;
    e.pendingStart = frames_;
    e.hasPending = true;
    ++frames_;
}

void GifClip::WritePending(std::uint64_t endFrame) {
    Encoder& e = *encoder_;
    e.Write(options_, GifFrameStart(endFrame, options_.rate) - GifFrameStart(e.pendingStart, options_.rate));
    e.hasPending = false;
}

std::vector<std::uint8_t> GifClip::Finish() {
    Encoder& e = *encoder_;
    if (e.hasPending) WritePending(frames_);
    if (!e.gif) return {};
    int error = 0;
    GifFileType* gif = e.gif;
    e.gif = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::bad_alloc();
    return std::move(e.bytes);
}

}  // namespace pictures
