#include "pictures/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "pictures/gif_change.h"
#include "pictures/lzw.h"

namespace pictures {

namespace {

// A GIF delay is 16 bits of hundredths of a second.
constexpr std::uint64_t MaxDelay = 65535;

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
    ColourMap(int count, const GifColorType* colours) : map(GifMakeMapObject(count, colours)) {
        if (!map) throw std::bad_alloc();
    }
    ~ColourMap() { GifFreeMapObject(map); }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    ColorMapObject* map;
};

// A frame of the clip: its indices and its colours.
struct Frame {
    std::vector<std::uint8_t> pixels;
    Palette palette{};
    bool distinct = false;  // no colour twice in the palette
};

}  // namespace

// giflib writes the file's structure (the screen, the extensions, the
// image descriptors) and LzwEncoder the images' data, passed to giflib as
// raw sub-blocks.
struct GifWriter::Encoder {
    GifOptions options;
    GifOutput output;
    GifFileType* gif = nullptr;
    bool failed = false;
    std::exception_ptr thrown;  // by the output, held while giflib unwinds
    Palette global{};
    Frame shown;  // what the clip shows after the frames written so far
    bool anyShown = false;
    Frame pending;  // the last frame added, written once its delay is known
    std::uint64_t pendingStart = 0;
    bool hasPending = false;
    LzwEncoder lzw{[this](const std::uint8_t* block) { EGifPutCodeNext(gif, block); }};
    std::vector<std::uint8_t> row;

    Encoder(GifOptions o, GifOutput out) : options(o), output(std::move(out)) {}
    ~Encoder() {
        failed = true;  // a clip left unfinished writes nothing more
        if (gif) EGifCloseFile(gif, nullptr);
    }

    // giflib's output: the clip's bytes go on to the writer's output.
    static int FromGiflib(GifFileType* gif, const GifByteType* data, int size) {
        auto* e = static_cast<Encoder*>(gif->UserData);
        if (e->failed) return 0;
        try {
            if (e->output(data, static_cast<std::size_t>(size))) return size;
        } catch (...) {
            e->thrown = std::current_exception();
        }
        e->failed = true;
        return 0;
    }

    // False once the output has failed; what it threw is thrown on.
    bool Ok() {
        if (thrown) std::rethrow_exception(std::exchange(thrown, nullptr));
        return !failed;
    }
    // After a giflib call: giflib fails otherwise only for want of memory.
    bool Check(int result) {
        if (!Ok()) return false;
        if (result == GIF_ERROR) throw std::bad_alloc();
        return true;
    }

    bool Open();
    bool PutControl(std::uint64_t delay, int transparent);
    bool PutImage(const FramePair& pair, Rect rect, std::uint64_t delay, int transparent, const ColourMap* local);
    bool PutPause(std::uint64_t delay);
    int Transparency(const FramePair& pair, Rect rect) const;
    bool Write(std::uint64_t delay);
};

bool GifWriter::Encoder::Open() {
    int error = 0;
    gif = EGifOpen(this, &Encoder::FromGiflib, &error);
    if (!gif) throw std::bad_alloc();
    EGifSetGifVersion(gif, true);
    global = pending.palette;
    ColourMap map(global);
    if (!Check(EGifPutScreenDesc(gif, options.width * options.scale, options.height * options.scale, 8, 0, map.map)))
        return false;
    if (!options.loop) return true;
    // The application extension that players take as "repeat forever".
    static const GifByteType Netscape[] = "NETSCAPE2.0";
    static const GifByteType Forever[] = {1, 0, 0};
    return Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE)) &&
           Check(EGifPutExtensionBlock(gif, 11, Netscape)) && Check(EGifPutExtensionBlock(gif, 3, Forever)) &&
           Check(EGifPutExtensionTrailer(gif));
}

bool GifWriter::Encoder::PutControl(std::uint64_t delay, int transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    return Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension));
}

// One image of the rectangle of the pending frame, scaled, with the pixels
// whose colours are on show already given as transparent (unless it is
// NO_TRANSPARENT_COLOR).
bool GifWriter::Encoder::PutImage(const FramePair& pair, Rect rect, std::uint64_t delay, int transparent,
                                  const ColourMap* local) {
    if (!PutControl(delay, transparent)) return false;
    const int scale = options.scale;
    // giflib drops the last image's own colour table without freeing it
    // when the next has none: it is freed here.
    if (!local && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (!Check(EGifPutImageDesc(gif, rect.left * scale, rect.top * scale, rect.width * scale, rect.height * scale,
                                false, local ? local->map : nullptr)))
        return false;
    const ColorMapObject* map = local ? local->map : gif->SColorMap;
    lzw.Start(std::max(2, map->BitsPerPixel));
    const std::size_t width = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(scale);
    row.resize(width);
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        const std::uint8_t* line = row.data();
        if (scale == 1 && transparent == NO_TRANSPARENT_COLOR)
            line = pair.frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(options.width) +
                   static_cast<std::size_t>(rect.left);
        else
            ImageRow(pair, rect, y, transparent == NO_TRANSPARENT_COLOR ? -1 : transparent, scale, row.data());
        for (int copy = 0; copy < scale; ++copy) lzw.Put(line, width);
        if (!Ok()) return false;
    }
    lzw.Finish();
    return Check(EGifPutCodeNext(gif, nullptr));
}

// Lengthens the clip by delay without changing a pixel: an image of one
// transparent pixel.
bool GifWriter::Encoder::PutPause(std::uint64_t delay) {
    if (!PutControl(delay, 0)) return false;
    const GifColorType colours[2] = {};
    const ColourMap local(2, colours);
    if (!Check(EGifPutImageDesc(gif, 0, 0, 1, 1, false, local.map))) return false;
    const GifByteType pixel = 0;
    lzw.Start(2);
    lzw.Put(&pixel, 1);
    lzw.Finish();
    return Check(EGifPutCodeNext(gif, nullptr));
}

// The transparent index for the rectangle, or NO_TRANSPARENT_COLOR: one is
// taken when it leaves the image fewer runs of one index (an image's LZW
// codes grow with them), and a free index is there.
int GifWriter::Encoder::Transparency(const FramePair& pair, Rect rect) const {
    if (!anyShown) return NO_TRANSPARENT_COLOR;
    const RunCounts runs = CountRuns(pair, rect);
    if (runs.transparent >= runs.opaque) return NO_TRANSPARENT_COLOR;
    const int free = FreeIndex(pair, rect);
    return free < 0 ? NO_TRANSPARENT_COLOR : free;
}

bool GifWriter::Encoder::Write(std::uint64_t delay) {
    if (!gif && !Open()) return false;
    const FramePair pair{pending.pixels.data(),  &pending.palette, shown.pixels.data(), &shown.palette,
                         options.width,          options.height,
                         anyShown && pending.distinct && pending.palette == shown.palette};
    const std::optional<Rect> rect =
        anyShown ? ChangedRect(pair) : std::optional<Rect>(Rect{0, 0, options.width, options.height});
    std::uint64_t left = delay;
    if (rect) {
        std::unique_ptr<ColourMap> local;
        if (pending.palette != global) local = std::make_unique<ColourMap>(pending.palette);
        const std::uint64_t first = std::min(delay, MaxDelay);
        if (!PutImage(pair, *rect, first, Transparency(pair, *rect), local.get())) return false;
        left -= first;
    }
    // A frame that changes nothing (one on screen too briefly came between
    // it and the one before) only lengthens what is shown.
    while (left > 0) {
        const std::uint64_t part = std::min(left, MaxDelay);
        if (!PutPause(part)) return false;
        left -= part;
    }
    std::swap(shown, pending);
    anyShown = true;
    return true;
}

GifWriter::GifWriter(GifOptions options, GifOutput output)
    : encoder_(std::make_unique<Encoder>(options, std::move(output))) {}

GifWriter::~GifWriter() = default;

bool GifWriter::Add(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint64_t shown) {
    Encoder& e = *encoder_;
    if (e.failed) return false;
    const GifOptions& o = e.options;
    const std::size_t size = static_cast<std::size_t>(o.width) * static_cast<std::size_t>(o.height);
    const Palette palette = PaletteOf(dac);
    const bool distinct = e.hasPending && palette == e.pending.palette ? e.pending.distinct : AllDistinct(palette);
    std::uint64_t start = shown;
    if (e.hasPending) {
        const bool byIndex = distinct && palette == e.pending.palette;
        if (SameColours({pixels, &palette, e.pending.pixels.data(), &e.pending.palette, o.width, o.height, byIndex})) {
            ++frames_;
            return true;
        }
        if (shown >= e.pendingStart + MinGifDelay) {
            if (!WritePending(shown)) return false;
        } else {
            start = e.pendingStart;  // the pending frame is passed over
        }
    }
    e.pending.pixels.assign(pixels, pixels + size);
    e.pending.palette = palette;
    e.pending.distinct = distinct;
    e.pendingStart = start;
    e.hasPending = true;
    ++frames_;
    return true;
}

bool GifWriter::WritePending(std::uint64_t end) {
    Encoder& e = *encoder_;
    e.hasPending = false;
    return e.Write(std::max(end, e.pendingStart + MinGifDelay) - e.pendingStart);
}

bool GifWriter::Finish(std::uint64_t end) {
    Encoder& e = *encoder_;
    if (e.failed) return false;
    if (e.hasPending && !WritePending(end)) return false;
    if (!e.gif) return true;
    EGifCloseFile(std::exchange(e.gif, nullptr), nullptr);  // the trailer
    return e.Ok();
}

std::uint64_t GifFrameStart(std::uint64_t frame, double rate) {
    // At rate 15, frames 0 to 3 start at 0, 7, 13 and 20, giving delays of 7, 6 and 7; rounding
    // starts and not delays keeps the error from adding up. The rate must not be 0.
    return static_cast<std::uint64_t>(std::llround(100.0 * static_cast<double>(frame) / rate));
}

GifClip::GifClip(GifClipOptions options)
    : rate_(options.rate), writer_(options, [this](const std::uint8_t* data, std::size_t size) {
          bytes_.insert(bytes_.end(), data, data + size);
          return true;
      }) {}

void GifClip::Add(const std::uint8_t* pixels, const std::uint8_t* dac) {
    writer_.Add(pixels, dac, GifFrameStart(writer_.Frames(), rate_));
}

std::vector<std::uint8_t> GifClip::Finish() { return Finish(GifFrameStart(writer_.Frames(), rate_)); }

std::vector<std::uint8_t> GifClip::Finish(std::uint64_t end) {
    writer_.Finish(end);
    return std::move(bytes_);
}

}  // namespace pictures
