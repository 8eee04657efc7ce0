// Animated GIFs of the presented frames: each frame's palette indices and
// its DAC in, the clip's bytes out, every colour exactly as a PNG of the
// frame shows it (the 6-bit DAC values widened to 8 bits). Plain C++ and
// giflib, for the page's worker as well as the native programs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host.h"

namespace pictures {

struct GifClipOptions {
    // Presented frames a second: frame k is shown from k / rate seconds on,
    // each frame's end rounded to the GIF's hundredths of a second.
    double rate = 15;
    // Every pixel becomes scale x scale pixels (1 to 4).
    int scale = 1;
    // Whether the clip starts again after its last frame.
    bool loop = true;
    // The frames' size in pixels (before scaling).
    int width = pc::ScreenWidth;
    int height = pc::ScreenHeight;
};

// The highest rate a clip takes: GIF delays are hundredths of a second, and
// players show anything below two of them slower than asked.
inline constexpr double MaxGifRate = 50;

// A clip written as its frames come. A frame showing the same colours as
// the one before lengthens that one's delay; any other carries only the
// rectangle where its colours changed, with the unchanged pixels inside it
// transparent where that makes it smaller. The frame's palette is the
// global colour table when it is the first frame's, else a local one.
class GifClip {
public:
    explicit GifClip(GifClipOptions options);
    ~GifClip();
    GifClip(const GifClip&) = delete;
    GifClip& operator=(const GifClip&) = delete;

    // Adds a frame: width x height palette indices, row by row, and the 768
    // 6-bit DAC values (red, green, blue for each index).
    void Add(const std::uint8_t* pixels, const std::uint8_t* dac);
    void Add(const pc::Screen& screen) { Add(screen.pixels, screen.dac); }

    // The frames added so far, repeats counted.
    std::uint64_t Frames() const { return frames_; }

    // Ends the clip and returns the whole file; empty when no frame was
    // added. Nothing may be added after it.
    std::vector<std::uint8_t> Finish();

private:
    struct Encoder;
    void WritePending(std::uint64_t endFrame);

    GifClipOptions options_;
    std::unique_ptr<Encoder> encoder_;
    std::uint64_t frames_ = 0;
};

// When frame number frame (from 0) starts, in hundredths of a second from
// the clip's start: frame / rate seconds, rounded to the nearest. A frame's
// delay is the next one's start less its own, so that the clip keeps pace.
std::uint64_t GifFrameStart(std::uint64_t frame, double rate);

}  // namespace pictures
