// A fixed table of frame checksums over long walks: every frame the program
// presents, on our generated data and on the tests' pattern data, through
// the linear frame buffer and the bank window, at every heading, among the
// pillars, far out of the level past the wrap of the rotation's 32-bit
// products and back. The figures were taken from the renderer as it drew
// before any speed work, and every later version must draw the same frames.
//
// Each walk is a pillars-snap key script (or a seeded random walk) and an
// adapter setting as pillars-snap takes them; a row holds the number of
// frames, the CRC-32 of the last frame (what `pillars-snap --sums` prints
// for it) and the CRC-32 of all the frames' CRC-32s in order, each as four
// bytes, least significant first.
//
//   PILLARS_FRAME_CRC_PRINT=1 frame_crc_tests   prints the rows as measured
#include <gtest/gtest.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/program.h"
#include "frontends/adapter_settings.h"
#include "pictures/capture.h"
#include "walks/key_tokens.h"
#include "pc_test_support.h"
#include "platform/machine.h"
#include "tools/make_assets/asset_generator.h"

using namespace testing_pc;

namespace {

enum class Data { Generated, Pattern };

struct Walk {
    const char* name;
    Data data;
    const char* adapter;  // pillars-snap --adapter, "" for the default
    const char* keys;     // pillars-snap --keys, or "" for a random walk
    std::uint64_t seed, randomKeys;
    // The expected figures.
    std::uint64_t frames;
    std::uint32_t lastCrc, allCrc;
};

// A seeded random walk that stays mostly in the room: turns, walks of every
// length (cut short where they would leave the room's ellipse), other keys
// (never Escape) and now and then a walk far out of the level and straight
// back. The walker keeps its own rough idea of where the camera is, in
// integers, which is all it needs to choose the keys.
std::vector<walks::ScriptedKey> RandomWalk(std::uint64_t seed, std::uint64_t n) {
    std::mt19937_64 rng(seed);
    auto uniform = [&](std::uint64_t lo, std::uint64_t hi) { return lo + rng() % (hi - lo + 1); };
    const pc::KeyPress up = pc::KeyPress::Extended(72), down = pc::KeyPress::Extended(80),
                       left = pc::KeyPress::Extended(75), right = pc::KeyPress::Extended(77);
    std::vector<walks::ScriptedKey> keys;
    std::uint64_t remaining = n;
    auto add = [&](pc::KeyPress k, std::uint64_t count) {
        count = std::min(count, remaining);
        if (count > 0) keys.push_back({k, count});
        remaining -= count;
    };
    int heading = 0;
    std::int64_t x = 0, y = 0;  // the camera, in 1/4096 units
    auto inside = [](std::int64_t px, std::int64_t py) {
        // (x/1900)^2 + (y/1400)^2 < 1, with y the eye's (554 behind the camera)
        double ex = px / 4096.0 / 1900, ey = (py / 4096.0 - 554) / 1400;
        return ex * ex + ey * ey < 1;
    };
    while (remaining > 0) {
        std::uint64_t r = uniform(0, 999);
        if (r < 400) {
            bool toRight = uniform(0, 1);
            std::uint64_t turns = uniform(1, 60);
            add(toRight ? right : left, turns);
            heading = (heading + (toRight ? 10 : -10) * static_cast<int>(turns)) & 2047;
        } else if (r < 900) {
            bool forward = uniform(0, 1);
            std::int64_t dx = 20 * assetgen::ISin(2 * heading), dy = 20 * assetgen::ICos(2 * heading);
            if (!forward) dx = -dx, dy = -dy;
            std::uint64_t steps = 0, wanted = uniform(1, 80);
            while (steps < wanted && inside(x + dx, y + dy)) x += dx, y += dy, ++steps;
            add(forward ? up : down, steps);
        } else if (r < 997) {
            std::uint8_t c = static_cast<std::uint8_t>(uniform(1, 255));
            if (c == 27) c = 28;
            add(uniform(0, 1) ? pc::KeyPress::Char(c) : pc::KeyPress::Extended(c), 1);
        } else {
            std::uint64_t steps = std::min(uniform(100, 1600), remaining / 2);
            add(up, steps);
            add(down, steps);
        }
    }
    return keys;
}

class CrcHost : public pc::Host {
public:
    explicit CrcHost(std::vector<walks::ScriptedKey> keys) : feed_(std::move(keys)) {}

    std::vector<std::uint32_t> crcs;
    std::string output;

    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        if (screen.graphics && screen.fresh) crcs.push_back(pictures::ScreenCrc(screen));
        return feed_.Next();
    }
    void Output(std::string_view bytes) override { output += bytes; }

private:
    walks::KeyFeed feed_;
};

std::uint32_t CrcOfCrcs(const std::vector<std::uint32_t>& crcs) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::uint32_t c : crcs) {
        const Bytef bytes[4] = {static_cast<Bytef>(c), static_cast<Bytef>(c >> 8), static_cast<Bytef>(c >> 16),
                                static_cast<Bytef>(c >> 24)};
        crc = crc32(crc, bytes, 4);
    }
    return static_cast<std::uint32_t>(crc);
}

// Far out and back along one heading, reached by turning right.
#define OUT_AND_BACK(turns, steps) "right*" #turns " up*" #steps " down*" #steps

const Walk Walks[] = {
    // clang-format off
    {"every heading at the start, right then left", Data::Generated, "",
     "right*1024 left*1024", 0, 0, 2049, 0xc4368e10, 0x0597bf0a},
    {"every heading among the pillars", Data::Generated, "",
     "right*20 up*40 right*1024 up*6 left*1024 down*3 right*205", 0, 0, 2323, 0xc016f3c8, 0x8ec61db6},
    {"every heading close to pillar 4", Data::Pattern, "",
     "left*180 up*25 right*1024 up*2 left*1030", 0, 0, 2262, 0xd8f00e2c, 0x735aedbb},
    {"room wall close up, along it", Data::Generated, "",
     "up*69 right*52 up*70 left*1 up*30 right*103 down*100", 0, 0, 426, 0xa1578473, 0x467e3933},
    {"random walk, linear", Data::Pattern, "",
     "", 1, 6000, 6001, 0x82ecc096, 0x5bdd8d88},
    {"random walk, generated data", Data::Generated, "",
     "", 4, 4000, 4001, 0xc89a5864, 0xfabc03c6},
    {"random walk, bank window 4 KB", Data::Pattern, "lfb=no,gran=4",
     "", 2, 3000, 3001, 0xe423ca84, 0x4ba364e1},
    {"random walk, VBE 1.2 bank window 16 KB", Data::Generated, "vbe=1.2,gran=16",
     "", 3, 3000, 3001, 0x82ecc096, 0x6964dcf8},
    {"far and back, heading 0", Data::Pattern, "",
     "up*4000 down*4000", 0, 0, 8001, 0x8de0c830, 0x14bff96b},
    {"far and back, heading 256", Data::Pattern, "",
     OUT_AND_BACK(640, 3600), 0, 0, 7841, 0x27195e93, 0x69de6bdf},
    {"far and back, heading 512", Data::Generated, "",
     OUT_AND_BACK(256, 3600), 0, 0, 7457, 0x25ea920e, 0x4b79da0b},
    {"far and back, heading 1024", Data::Pattern, "lfb=no,gran=4",
     OUT_AND_BACK(512, 3600), 0, 0, 7713, 0xf244851b, 0x0b411d22},
    {"far and back, heading 1536", Data::Pattern, "",
     OUT_AND_BACK(768, 3600), 0, 0, 7969, 0x21eef86d, 0x9f74a1ca},
    {"far and back, heading 1570", Data::Generated, "",
     OUT_AND_BACK(157, 3600), 0, 0, 7358, 0x0250bccb, 0x6fb1ad4a},
    {"far and back, heading 2038", Data::Pattern, "",
     "left*1 up*3600 down*3600", 0, 0, 7202, 0x2584bd00, 0x400d6469},
    {"very far, heading 1170, turning out there", Data::Pattern, "",
     "right*117 up*12000 right*1024 left*3 down*12000", 0, 0, 25145, 0xfa920f8b, 0xe1ace199},
    // clang-format on
};

#undef OUT_AND_BACK

TEST(FrameCrcs, LongWalksDrawTheRecordedFrames) {
    const char* print = std::getenv("PILLARS_FRAME_CRC_PRINT");
    bool printing = print && *print && std::string(print) != "0";
    for (const Walk& w : Walks) {
        SCOPED_TRACE(w.name);
        WorkFolder folder;
        if (w.data == Data::Generated) {
            std::string error;
            ASSERT_TRUE(assetgen::WriteAssets(folder.path().string(), error)) << error;
        } else {
            folder.WriteDataFiles();
        }
        std::string error;
        auto adapter = frontends::ParseAdapter(w.adapter, error);
        ASSERT_TRUE(adapter) << error;
        std::vector<walks::ScriptedKey> keys;
        if (*w.keys) {
            auto parsed = walks::ParseKeys(w.keys, error);
            ASSERT_TRUE(parsed) << error;
            keys = *parsed;
        } else {
            keys = RandomWalk(w.seed, w.randomKeys);
        }
        std::uint64_t keyCount = 0;
        for (const auto& k : keys) keyCount += k.count;

        CrcHost host(keys);
        ASSERT_EQ(pc::RunPc(host, *adapter, &StartProgram), 0);
        EXPECT_EQ(host.output, "");
        ASSERT_EQ(host.crcs.size(), keyCount + 1);  // the first frame, then one a key
        std::uint32_t all = CrcOfCrcs(host.crcs);
        if (printing)
            std::printf("    %" PRIu64 " frames, last 0x%08" PRIx32 ", all 0x%08" PRIx32 ": %s\n",
                        static_cast<std::uint64_t>(host.crcs.size()), host.crcs.back(), all, w.name);
        EXPECT_EQ(host.crcs.size(), w.frames);
        EXPECT_EQ(host.crcs.back(), w.lastCrc);
        EXPECT_EQ(all, w.allCrc);
    }
}

}  // namespace
