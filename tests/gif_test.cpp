// The clip writer: frames in, a GIF out that a decoder shows as those
// frames, at their colours and their pace.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "gif_reader.h"
#include "pictures/gif.h"

namespace {

constexpr int W = 12, H = 9;

using Frame = std::vector<std::uint8_t>;
using Dac = std::array<std::uint8_t, 768>;

// Entry i: (i mod 64, (i * 3) mod 64, 63 - i mod 64), each 6 bits.
Dac TestDac() {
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

// Each case: frames, what the images must be (their count, and which carry
// transparency or a colour table of their own).
TEST(GifClip, FramesComeBackExactly) {
    const Dac dac = TestDac();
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

TEST(GifClip, ImagesCoverOnlyWhatChanged) {
    const Dac dac = TestDac();
    Frame moved = Filled(1);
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
