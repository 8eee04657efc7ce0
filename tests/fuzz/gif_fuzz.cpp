// Fuzzes the clip writer: the input is a clip's frames, each frame's
// pixels, palette and time; the clip is decoded by giflib and compared,
// frame by frame, with what went in.
//
// The input: three bytes of settings (width - 1 and height - 1, each up to
// 63, then scale - 1 in the low two bits and "plays once" in the third),
// then frames, each a byte saying what it is and what follows:
//   bits 0-1  0: pixels, width x height bytes; 1: a rectangle of the frame
//             before changed (left, top, width, height, then its bytes);
//             2: the frame before again; 3: the frame before at other
//             colours
//   bit 2     a new palette, from the next byte (which bit 3 makes one
//             that shows some colours twice); kind 3 always has one
//   bits 4-7  the time since the frame before in hundredths of a second
//             (15: seven seconds)
// Missing bytes are zeros. The last frame is on screen three hundredths.
//
// Checks: giflib reads the clip, at the size and looping asked; what it
// shows, frame by frame and for how long, is what went in, with a frame
// showing the colours of the one before lengthening it and one on screen
// less than two hundredths giving way to the next (pictures/gif.h).
#include <cstdint>
#include <cstring>
#include <vector>

#include "../gif_reader.h"
#include "fuzz_support.h"
#include "pictures/gif.h"

namespace {

using Rgb = std::vector<std::uint8_t>;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

// A palette from a seed: distinct colours, or some shown twice.
void MakeDac(std::uint8_t seed, bool twice, std::uint8_t* dac) {
    for (int i = 0; i < 256; ++i) {
        const int entry = twice ? i % 100 : i;
        dac[i * 3] = static_cast<std::uint8_t>((entry + seed) % 64);
        dac[i * 3 + 1] = static_cast<std::uint8_t>((entry / 64 * 16 + seed / 4) % 64);
        dac[i * 3 + 2] = static_cast<std::uint8_t>((entry * 5 / 64 + seed) % 64);
    }
}

struct Shown {
    Rgb rgb;
    std::uint64_t start;
};

// The frame as a player shows it, each pixel scale x scale.
Rgb Colours(const std::vector<std::uint8_t>& pixels, const std::uint8_t* dac, int width, int height, int scale) {
    Rgb rgb(static_cast<std::size_t>(width) * scale * height * scale * 3);
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x) {
            const std::uint8_t index = pixels[static_cast<std::size_t>(y / scale) * width + x / scale];
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * width * scale + x) * 3 + c] = pc::DacTo8Bit(dac[index * 3 + c]);
        }
    return rgb;
}

// What the clip should show: each picture and how long, in turn, the rules
// of pictures/gif.h applied to the frames added.
std::vector<std::pair<Rgb, int>> Expected(const std::vector<Shown>& frames, std::uint64_t end) {
    std::vector<std::pair<Rgb, int>> out;
    auto put = [&out](const Rgb& rgb, std::uint64_t length) {
        if (!out.empty() && out.back().first == rgb) out.back().second += static_cast<int>(length);
        else out.emplace_back(rgb, static_cast<int>(length));
    };
    Shown pending = frames.front();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].rgb == pending.rgb) continue;
        if (frames[i].start >= pending.start + pictures::MinGifDelay) {
            put(pending.rgb, frames[i].start - pending.start);
            pending = frames[i];
        } else {
            pending.rgb = frames[i].rgb;  // it gives way, the next taking its start
        }
    }
    put(pending.rgb, std::max(end - pending.start, pictures::MinGifDelay));
    return out;
}

// The decoded clip's pictures, an image that changes nothing lengthening
// the one before.
std::vector<std::pair<Rgb, int>> Decoded(const testing_gif::Clip& clip) {
    std::vector<std::pair<Rgb, int>> out;
    for (const testing_gif::ShownFrame& frame : clip.frames) {
        if (!out.empty() && out.back().first == frame.rgb) out.back().second += frame.delay;
        else out.emplace_back(frame.rgb, frame.delay);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int width = 1 + in.Next() % 64, height = 1 + in.Next() % 48;
    const std::uint8_t settings = in.Next();
    pictures::GifOptions options;
    options.width = width;
    options.height = height;
    options.scale = 1 + (settings & 3);
    options.loop = (settings & 4) == 0;

    std::vector<std::uint8_t> bytes;
    pictures::GifWriter writer(options, [&bytes](const std::uint8_t* d, std::size_t n) {
        bytes.insert(bytes.end(), d, d + n);
        return true;
    });
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 0);
    std::uint8_t dac[768];
    MakeDac(0, false, dac);
    std::vector<Shown> frames;
    std::uint64_t time = 0;
    while (!in.AtEnd() && frames.size() < 64) {
        const std::uint8_t what = in.Next();
        const int kind = what & 3;
        if (kind == 0) {
            for (std::uint8_t& p : pixels) p = in.Next();
        } else if (kind == 1) {
            const int left = in.Next() % width, top = in.Next() % height;
            const int w = 1 + in.Next() % (width - left), h = 1 + in.Next() % (height - top);
            for (int y = top; y < top + h; ++y)
                for (int x = left; x < left + w; ++x) pixels[static_cast<std::size_t>(y) * width + x] = in.Next();
        }
        if ((what & 4) || kind == 3) {
            const std::uint8_t seed = in.Next();
            MakeDac(seed, (what & 8) != 0, dac);
        }
        const int step = what >> 4;
        if (!frames.empty()) time += step == 15 ? 700 : static_cast<std::uint64_t>(step);
        fuzzing::Check(writer.Add(pixels.data(), dac, time), "a frame is taken");
        frames.push_back({Colours(pixels, dac, width, height, options.scale), time});
    }
    if (frames.empty()) {
        fuzzing::Check(writer.Finish(0) && bytes.empty(), "a clip without frames writes nothing");
        return 0;
    }
    const std::uint64_t end = time + 3;
    fuzzing::Check(writer.Finish(end), "the clip is finished");

    std::string why;
    const auto clip = testing_gif::DecodeClip(bytes, &why);
    fuzzing::Check(clip.has_value(), "giflib reads the clip");
    fuzzing::Check(clip->width == width * options.scale && clip->height == height * options.scale,
                   "the clip is the frames' size, scaled");
    fuzzing::Check(clip->loops == options.loop, "the clip loops as asked");
    fuzzing::Check(Decoded(*clip) == Expected(frames, end), "the clip shows the frames, each as long as asked");
    return 0;
}
