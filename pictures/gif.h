// Animated GIFs of the presented frames: each frame's palette indices and
// its DAC in, with the time it comes on screen, the clip's bytes out as
// they are made, every colour exactly as a PNG of the frame shows it (the
// 6-bit DAC values widened to 8 bits). Plain C++ and giflib, for the
// page's worker as well as the native programs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/host.h"

namespace pictures {

struct GifOptions {
    // Every pixel becomes scale x scale pixels (1 to 4).
    int scale = 1;
    // Whether the clip starts again after its last frame.
    bool loop = true;
    // The frames' size in pixels (before scaling).
    int width = pc::ScreenWidth;
    int height = pc::ScreenHeight;
};

// Takes the clip's next bytes; false when they could not be written, which
// ends the clip there.
using GifOutput = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// GIF delays are hundredths of a second, and players show a frame of less
// than two of them far longer than asked (a tenth of a second): no frame is
// written shorter.
inline constexpr std::uint64_t MinGifDelay = 2;

// A clip written as its frames come, each given the time it comes on
// screen, in hundredths of a second from the start of the clip. A frame
// showing the same colours as the one before lengthens that one; a frame
// on screen less than MinGifDelay is passed over, the next one taking its
// place from its time on. Any other frame carries only the rectangle where
// its colours changed, with the unchanged pixels inside it transparent
// where its runs of one index say that makes it smaller; its palette is the
// global colour table when it is the first frame's, else a local one. Each
// frame is written once the next one's time (or the clip's end) is known.
class GifWriter {
public:
    GifWriter(GifOptions options, GifOutput output);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Adds a frame: width x height palette indices, row by row, and the 768
    // 6-bit DAC values (red, green, blue for each index), on screen from
    // shown on (never before the frame before). False once the output has
    // failed: nothing more is written.
    bool Add(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint64_t shown);
    bool Add(const pc::Screen& screen, std::uint64_t shown) { return Add(screen.pixels, screen.dac, shown); }

    // The frames added so far, repeats counted.
    std::uint64_t Frames() const { return frames_; }

    // Ends the clip, its last frame on screen until end (and at least
    // MinGifDelay); false when the output failed. A clip without frames
    // writes nothing. Nothing may be added after it.
    bool Finish(std::uint64_t end);

private:
    struct Encoder;
    bool WritePending(std::uint64_t end);

    std::unique_ptr<Encoder> encoder_;
    std::uint64_t frames_ = 0;
};

struct GifClipOptions : GifOptions {
    // Presented frames a second: frame k is on screen from
    // GifFrameStart(k, rate) on.
    double rate = 15;
};

// The highest rate a clip takes: at it every frame lasts MinGifDelay.
inline constexpr double MaxGifRate = 50;

// When frame number frame (from 0) comes on screen at a fixed rate, in
// hundredths of a second from the clip's start: frame / rate seconds,
// rounded to the nearest. A frame's delay is the next one's start less its
// own, so that the clip keeps pace.
std::uint64_t GifFrameStart(std::uint64_t frame, double rate);

// A clip made in memory, at a fixed rate or at the frames' own times.
class GifClip {
public:
    explicit GifClip(GifClipOptions options);

    // A frame at the clip's rate (frame k from GifFrameStart(k, rate)), or
    // on screen from shown (as GifWriter::Add).
    void Add(const std::uint8_t* pixels, const std::uint8_t* dac);
    void Add(const pc::Screen& screen) { Add(screen.pixels, screen.dac); }
    void Add(const pc::Screen& screen, std::uint64_t shown) { writer_.Add(screen, shown); }

    std::uint64_t Frames() const { return writer_.Frames(); }

    // Ends the clip, its last frame on screen until the next frame's time
    // at the rate (or until end), and returns the whole file; empty when no
    // frame was added. Nothing may be added after it.
    std::vector<std::uint8_t> Finish();
    std::vector<std::uint8_t> Finish(std::uint64_t end);

private:
    double rate_;
    std::vector<std::uint8_t> bytes_;
    GifWriter writer_;
};

}  // namespace pictures
