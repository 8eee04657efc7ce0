// The clip writer: frames in, a GIF out that a decoder shows as those
// frames, at their colours and their pace.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "gif_reader.h"
#include "pictures/gif.h"

namespace {

// 108 pixels, few enough for each to hold an index of its own.
constexpr int W = 12, H = 9;

using Frame = std::vector<std::uint8_t>;
using Dac = std::array<std::uint8_t, 768>;

// Entry i: (i mod 64, (i * 3) mod 64, 63 - i mod 64), each 6 bits.
Dac TestDac() {
    // Entries 64 apart are the same colour, as 3 * 64 is a multiple of 64 too: entry 200 equals
    // entry 8. A visible change needs indices that differ modulo 64.
    Dac dac;
    for (int i = 0; i < 256; ++i) {
        dac[i * 3] = static_cast<std::uint8_t>(i % 64);
        dac[i * 3 + 1] = static_cast<std::uint8_t>(i * 3 % 64);
        dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - i % 64);
    }
    return dac;
}

Frame Filled(std::uint8_t index) { return Frame(W * H, index); }

// A frame as a PNG of it shows it: every index through the DAC, widened.
std::vector<std::uint8_t> Rgb(const Frame& frame, const Dac& dac) {
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t index : frame)
        for (int c = 0; c < 3; ++c) rgb.push_back(pc::DacTo8Bit(dac[index * 3 + c]));
    return rgb;
}

struct Input {
    Frame pixels;
    Dac dac;
};

pictures::GifClipOptions Small(double rate = 15, int scale = 1) {
    pictures::GifClipOptions options;
    options.width = W;
    options.height = H;
    options.rate = rate;
    options.scale = scale;
    return options;
}

testing_gif::Clip Encode(const std::vector<Input>& inputs, pictures::GifClipOptions options) {
    pictures::GifClip clip(options);
    for (const Input& input : inputs) clip.Add(input.pixels.data(), input.dac.data());
    EXPECT_EQ(clip.Frames(), inputs.size());
    std::string why;
    auto decoded = testing_gif::DecodeClip(clip.Finish(), &why);
    EXPECT_TRUE(decoded) << why;
    return decoded.value_or(testing_gif::Clip{});
}

// Every presented frame comes back, one for one, at its colours.
void ExpectPresented(const testing_gif::Clip& clip, const std::vector<Input>& inputs, double rate) {
    // Turning delays back into one picture per frame time undoes the merging of repeats. ASSERT
    // leaves only this helper; the calling test carries on.
    auto frames = testing_gif::PresentedFrames(clip, rate);
    ASSERT_TRUE(frames) << "a delay ends between frame times";
    ASSERT_EQ(frames->size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ((*frames)[i], Rgb(inputs[i].pixels, inputs[i].dac)) << i;
}

TEST(GifClip, FrameStartsKeepPace) {
    struct Case {
        std::uint64_t frame;
        double rate;
        std::uint64_t start;
    };
    const Case cases[] = {{0, 15, 0},  {1, 15, 7},     {2, 15, 13},   {3, 15, 20},  {15, 15, 100},
                          {200, 15, 1333}, {1, 50, 2}, {3, 40, 8},    {1, 0.1, 1000}, {7, 7, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(pictures::GifFrameStart(c.frame, c.rate), c.start) << c.frame << " at " << c.rate;
}

TEST(GifClip, NoFramesNoFile) {
    pictures::GifClip clip(Small());
    EXPECT_TRUE(clip.Finish().empty());
}

// Entry i: a colour of its own (what the program's palettes are): a
// pixel's colour changes exactly where its index does.
Dac DistinctDac() {
    Dac dac;
    for (int i = 0; i < 256; ++i) {
        dac[i * 3] = static_cast<std::uint8_t>(i % 64);
        dac[i * 3 + 1] = static_cast<std::uint8_t>(i / 64 * 20);
        dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - i % 64);
    }
    return dac;
}

// Each case: frames, what the images must be (their count, and which carry
// transparency or a colour table of their own).
void ExpectFramesComeBack(const Dac& dac) {
    Dac other = dac;
    other[5 * 3] = 40;  // entry 5 changes colour
    Dac twin = dac;     // entry 200 shows the colour of entry 7
    for (int c = 0; c < 3; ++c) twin[200 * 3 + c] = dac[7 * 3 + c];

    Frame noisy(W * H);  // many colours, which compress badly
    for (int i = 0; i < W * H; ++i) noisy[i] = static_cast<std::uint8_t>(i * 37 % 101 + 1);
    Frame corners = noisy;
    corners[0] = 120;
    corners[W * H - 1] = 121;
    Frame stripe = Filled(1);
    for (int y = 0; y < H; ++y) stripe[y * W + 4] = 9;
    // Noise at both sides of one colour, the noise then changed: what is
    // unchanged between is one run a row either way.
    Frame sides = Filled(3), sidesChanged = Filled(3);
    for (int y = 0; y < H; ++y)
        for (int x : {0, 1, W - 2, W - 1}) {
            sides[y * W + x] = static_cast<std::uint8_t>(10 + (x * 7 + y * 3) % 20);
            sidesChanged[y * W + x] = static_cast<std::uint8_t>(40 + (x * 5 + y) % 20);
        }
    Frame lowColours(W * H), highColours(W * H);
    std::iota(lowColours.begin(), lowColours.end(), 0);
    std::iota(highColours.begin(), highColours.end(), 148);
    Frame sevens = Filled(7), twins = Filled(200), fives = Filled(5);

    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::size_t images;
        std::vector<bool> transparent, local;
    };
    const Case cases[] = {
        {"one frame", {{Filled(4), dac}}, 1, {false}, {false}},
        {"repeats lengthen the frame before",
         {{Filled(1), dac}, {Filled(1), dac}, {Filled(1), dac}, {stripe, dac}, {stripe, dac}},
         2, {false, false}, {false, false}},
        {"a change far apart: the rectangle between, transparent inside",
         {{noisy, dac}, {corners, dac}}, 2, {false, true}, {false, false}},
        {"a change everywhere: no transparency", {{noisy, dac}, {Filled(2), dac}}, 2, {false, false}, {false, false}},
        {"unchanged pixels of one colour between the changes: no transparency",
         {{sides, dac}, {sidesChanged, dac}}, 2, {false, false}, {false, false}},
        {"a new palette: a colour table of the frame's own",
         {{fives, dac}, {fives, other}, {fives, dac}}, 3, {false, false, false}, {false, true, false}},
        {"other indices of the same colours are a repeat", {{sevens, dac}, {twins, twin}}, 1, {false}, {false}},
        {"the first and the last indices", {{lowColours, dac}, {highColours, dac}, {lowColours, dac}}, 3, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double rate : {15.0, 7.0, 50.0}) {
            testing_gif::Clip clip = Encode(c.inputs, Small(rate));
            EXPECT_EQ(clip.width, W);
            EXPECT_EQ(clip.height, H);
            EXPECT_TRUE(clip.loops);
            ExpectPresented(clip, c.inputs, rate);
            ASSERT_EQ(clip.images.size(), c.images);
            for (std::size_t i = 0; i < c.transparent.size(); ++i) EXPECT_EQ(clip.images[i].transparent, c.transparent[i]) << i;
            for (std::size_t i = 0; i < c.local.size(); ++i) EXPECT_EQ(clip.images[i].localColours, c.local[i]) << i;
        }
    }
}

// With a DAC that shows some colours twice and with one that shows each
// once.
TEST(GifClip, FramesComeBackExactly) {
    for (const Dac& dac : {TestDac(), DistinctDac()}) {
        SCOPED_TRACE(dac == TestDac() ? "colours twice" : "every colour once");
        ExpectFramesComeBack(dac);
    }
}

TEST(GifClip, ImagesCoverOnlyWhatChanged) {
    const Dac dac = TestDac();
    Frame moved = Filled(1);
    // Changes at (3, 2) and (6, 5) span 6 - 3 + 1 = 4 columns and 5 - 2 + 1 = 4 rows.
    moved[2 * W + 3] = 8;
    moved[5 * W + 6] = 8;
    testing_gif::Clip clip = Encode({{Filled(1), dac}, {moved, dac}}, Small());
    ASSERT_EQ(clip.images.size(), 2u);
    EXPECT_EQ(clip.images[0].width, W);
    EXPECT_EQ(clip.images[0].height, H);
    EXPECT_EQ(clip.images[1].left, 3);
    EXPECT_EQ(clip.images[1].top, 2);
    EXPECT_EQ(clip.images[1].width, 4);
    EXPECT_EQ(clip.images[1].height, 4);
}

TEST(GifClip, ScaledEveryPixelAsASquare) {
    const Dac dac = TestDac();
    Frame a = Filled(3), b = Filled(3);
    b[W + 1] = 77;
    for (int scale : {2, 3, 4}) {
        SCOPED_TRACE(scale);
        pictures::GifClip writer(Small(15, scale));
        writer.Add(a.data(), dac.data());
        writer.Add(b.data(), dac.data());
        auto clip = testing_gif::DecodeClip(writer.Finish());
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->width, W * scale);
        EXPECT_EQ(clip->height, H * scale);
        ASSERT_EQ(clip->frames.size(), 2u);
        const auto small = Rgb(b, dac);
        for (int y = 0; y < H * scale; ++y)
            for (int x = 0; x < W * scale; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(clip->frames[1].rgb[(y * W * scale + x) * 3 + c], small[((y / scale) * W + x / scale) * 3 + c])
                        << x << "," << y;
        EXPECT_EQ(clip->images[1].left, scale);
        EXPECT_EQ(clip->images[1].width, scale);
    }
}

TEST(GifClip, OnceHasNoLoop) {
    const Dac dac = TestDac();
    auto options = Small();
    // DecodeClip sets loops only when it finds the NETSCAPE2.0 extension before the first image.
    options.loop = false;
    testing_gif::Clip clip = Encode({{Filled(1), dac}, {Filled(2), dac}}, options);
    EXPECT_FALSE(clip.loops);
    EXPECT_EQ(clip.frames.size(), 2u);
}

// A frame repeated past the 655.35 s one delay holds goes on in images
// that change nothing, and the clip's length stays exact.
TEST(GifClip, LongRepeatsSplitAcrossDelays) {
    const Dac dac = TestDac();
    const Frame still = Filled(6), last = Filled(9);
    // At 1 frame a second, 700 stills last 70000 hundredths, past the 65535 of a 16-bit delay.
    // They take at least two images, the last frame a third, and the total is 701 * 100 = 70100.
    std::vector<Input> inputs(700, Input{still, dac});
    inputs.push_back({last, dac});
    testing_gif::Clip clip = Encode(inputs, Small(1));
    ASSERT_GE(clip.images.size(), 3u);
    int total = 0;
    for (const auto& frame : clip.frames) total += frame.delay;
    EXPECT_EQ(total, 70100);
    ExpectPresented(clip, inputs, 1);
}

}  // namespace

// ---- frames given their times ------------------------------------------------

namespace {

struct Timed {
    Frame pixels;
    std::uint64_t shown;
};

// The clip of the frames at their times, ending at end, decoded.
testing_gif::Clip EncodeTimed(const std::vector<Timed>& frames, std::uint64_t end) {
    const Dac dac = DistinctDac();
    std::vector<std::uint8_t> bytes;
    pictures::GifOptions options;
    options.width = W;
    options.height = H;
    pictures::GifWriter writer(options, [&bytes](const std::uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    for (const Timed& frame : frames) EXPECT_TRUE(writer.Add(frame.pixels.data(), dac.data(), frame.shown));
    EXPECT_TRUE(writer.Finish(end));
    std::string why;
    auto clip = testing_gif::DecodeClip(bytes, &why);
    EXPECT_TRUE(clip) << why;
    return clip.value_or(testing_gif::Clip{});
}

}  // namespace

// Each frame is on screen from its time to the next one's; one on screen
// less than MinGifDelay gives its place to the next, which takes its time;
// one that then changes nothing lengthens the frame before.
TEST(GifWriter, EachFrameLastsUntilTheNext) {
    const Dac dac = DistinctDac();
    const Frame a = Filled(1), b = Filled(2), c = Filled(3), d = Filled(4);
    struct Case {
        const char* name;
        std::vector<Timed> frames;
        std::uint64_t end;
        std::vector<Frame> shown;  // what each image shows, in turn
        std::vector<int> delays;
    };
    const Case cases[] = {
        {"times of their own", {{a, 0}, {b, 5}, {c, 12}, {d, 100}}, 130, {a, b, c, d}, {5, 7, 88, 30}},
        {"a repeat lengthens the frame", {{a, 0}, {a, 5}, {b, 9}}, 20, {a, b}, {9, 11}},
        {"two hundredths is long enough", {{a, 0}, {b, 2}, {c, 4}}, 6, {a, b, c}, {2, 2, 2}},
        {"a frame of one hundredth gives way", {{a, 0}, {b, 10}, {c, 11}, {d, 30}}, 40, {a, c, d}, {10, 20, 10}},
        {"so does a frame of none", {{a, 0}, {b, 3}, {c, 3}}, 9, {a, c}, {3, 6}},
        {"several in a row", {{a, 0}, {b, 1}, {c, 2}, {d, 3}}, 10, {b, d}, {2, 8}},
        {"the frame before again: a pause", {{a, 0}, {b, 10}, {a, 11}, {c, 20}}, 25, {a, a, c}, {10, 10, 5}},
        {"the last frame lasts at least two hundredths", {{a, 0}, {b, 4}}, 4, {a, b}, {4, 2}},
        {"a pause past the longest delay", {{a, 0}, {b, 70000}}, 70010, {a, a, b}, {65535, 4465, 10}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const testing_gif::Clip clip = EncodeTimed(t.frames, t.end);
        ASSERT_EQ(clip.frames.size(), t.shown.size());
        for (std::size_t i = 0; i < t.shown.size(); ++i) {
            EXPECT_EQ(clip.frames[i].rgb, Rgb(t.shown[i], dac)) << i;
            EXPECT_EQ(clip.frames[i].delay, t.delays[i]) << i;
        }
    }
}

// An output that stops taking the clip ends it there: nothing more is
// written, and the writer says so.
TEST(GifWriter, AFailedOutputEndsTheClip) {
    const Dac dac = DistinctDac();
    Frame noisy(W * H);
    for (int i = 0; i < W * H; ++i) noisy[i] = static_cast<std::uint8_t>(i * 37 % 101 + 1);
    for (std::size_t room : {0u, 10u, 400u}) {
        SCOPED_TRACE(room);
        std::size_t taken = 0, calls = 0, callsAfter = 0;
        bool failed = false;
        pictures::GifOptions options;
        options.width = W;
        options.height = H;
        pictures::GifWriter writer(options, [&](const std::uint8_t*, std::size_t size) {
            ++calls;
            if (failed) ++callsAfter;
            if (taken + size > room) return !(failed = true);
            taken += size;
            return true;
        });
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) ok = writer.Add(k % 2 ? noisy.data() : Filled(9).data(), dac.data(), k * 10u);
        ok = ok && writer.Finish(50);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(failed);
        EXPECT_EQ(callsAfter, 0u);
        EXPECT_FALSE(writer.Add(noisy.data(), dac.data(), 60));
        EXPECT_FALSE(writer.Finish(70));
        EXPECT_GT(calls, 0u);
    }
}

// What the output throws (no memory for the clip) comes out of the
// writer's call, through giflib.
TEST(GifWriter, WhatTheOutputThrowsComesThrough) {
    const Dac dac = DistinctDac();
    pictures::GifOptions options;
    options.width = W;
    options.height = H;
    pictures::GifWriter writer(options, [](const std::uint8_t*, std::size_t) -> bool { throw std::bad_alloc(); });
    const Frame a = Filled(1), b = Filled(2);
    EXPECT_TRUE(writer.Add(a.data(), dac.data(), 0));  // written once its delay is known
    EXPECT_THROW(writer.Add(b.data(), dac.data(), 5), std::bad_alloc);
}
