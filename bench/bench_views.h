// What the frame benchmarks share, natively and in the browser: the views
// they time, the textures they draw with and a frame as the loop draws it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/program.h"
#include "assets/palette.h"
#include "assets/texture_library.h"
#include "display/vesa.h"
#include "platform/host.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/given_level.h"
#include "world/level.h"
#include "world/rotation.h"
#include "world/view_transform.h"

namespace bench {

struct View {
    const char* name;
    i32 angle;
    float x, y;
};

// The start view; walked up to the room wall until it fills the screen;
// between pillars 1 and 2, at the costliest heading there; and the
// costliest states --find-views has turned up: looking south past the
// pillars from the middle of the room (the worst while every column was
// filled on its own), along the room wall to the north-east, close to it
// (the worst once neighbouring columns were filled together), along the
// west wall close up, seen at a slant, pillar 4 beside it (the worst once
// wide runs went 16 columns to a store), and south along the east wall
// with pillar 3 close (the worst once slanted columns went as blocks).
inline constexpr View Views[] = {
    {"start", 0, 0.0f, 0.0f},
    {"wall", 0, 0.0f, 1380.0f},
    {"pillars", 832, 750.0f, 300.0f},
    {"south", 1080, -620.0f, -160.0f},
    {"oblique_wall", 320, 1320.0f, 180.0f},
    {"slant_wall", 816, -1580.0f, 140.0f},
    {"wall_and_pillar", 1056, 1500.0f, 380.0f},
};
inline constexpr std::size_t ViewCount = sizeof Views / sizeof Views[0];

// Texels that differ by texture, row and column.
inline u8 PatternTexel(std::size_t i) {
    std::size_t t = i / 16384, r = (i / 128) % 128, u = i % 128;
    return static_cast<u8>((t * 37 + r * 3 + u * 5) % 256);
}

inline void FillPatternTextures() {
    for (std::size_t i = 0; i < sizeof TextureLibrary; ++i) TextureLibrary[i] = PatternTexel(i);
}

// The pattern palette's colours at 8 bits (its file holds these).
inline u8 PatternColour(int i, int channel) {
    const int c[3] = {i, 255 - i, i * 2 % 256};
    return static_cast<u8>(c[channel]);
}

// The pattern palette in the palette table, at 6 bits as its reader keeps it.
inline void FillPatternPalette() {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) Palette[i][c] = static_cast<u8>(PatternColour(i, c) >> 2);
}

// Data files of the patterns, texlib3.raw and 3.pal, in a folder.
inline bool WritePatternData(const std::string& folder) {
    std::ofstream textures(folder + "/texlib3.raw", std::ios::binary);
    for (std::size_t i = 0; i < sizeof TextureLibrary; ++i) textures.put(static_cast<char>(PatternTexel(i)));
    std::ofstream palette(folder + "/3.pal", std::ios::binary);
    palette << "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 256; ++i)
        palette << int{PatternColour(i, 0)} << ' ' << int{PatternColour(i, 1)} << ' ' << int{PatternColour(i, 2)}
                << "\r\n";
    textures.close();
    palette.close();
    return textures && palette;
}

inline void SetCamera(const View& v) {
    CameraAngle = v.angle;
    CameraX = v.x;
    CameraY = v.y;
}

// A host that answers every key read with Escape and shows nothing.
class QuietHost : public pc::Host {
public:
    pc::KeyPress WaitKey(const pc::Screen&) override { return pc::EscapeKey; }
    void Output(std::string_view) override {}
};

// On a started PC: the display, the tables and the level set up in the
// program's order, with the pattern textures, and the camera at v. A level
// given to the program replaces the built-in one, as in the program.
inline void SetUpAsTheProgram(const View& v) {
    InitDisplayModule();
    InitRotationModule();
    BuildRayTable();
    FillPatternTextures();
    InitVesaDisplay();
    BuildLevel();
    PlaceGivenLevel();
    SetCamera(v);
}

// CRC-32 as zlib computes it, carried on from crc (0 to start).
inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c >> 1 ^ (0xEDB88320u & (0u - (c & 1)));
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ crc >> 8;
    return ~crc;
}

// A seeded walk of n keys: turns, walks, and walks far out of the level
// (past the wrap of the rotation's products) and back.
inline std::vector<pc::KeyPress> RandomWalk(std::uint64_t seed, std::uint64_t n) {
    std::mt19937_64 rng(seed);
    auto uniform = [&](std::uint64_t lo, std::uint64_t hi) { return lo + rng() % (hi - lo + 1); };
    const pc::KeyPress up = pc::KeyPress::Extended(72), down = pc::KeyPress::Extended(80),
                       left = pc::KeyPress::Extended(75), right = pc::KeyPress::Extended(77);
    std::vector<pc::KeyPress> keys;
    auto add = [&](pc::KeyPress k, std::uint64_t count) {
        for (; count > 0 && keys.size() < n; --count) keys.push_back(k);
    };
    // Each draw is a statement of its own: the order in which a call's
    // arguments are worked out differs from compiler to compiler.
    auto turn = [&](std::uint64_t lo, std::uint64_t hi) {
        pc::KeyPress key = uniform(0, 1) ? left : right;
        add(key, uniform(lo, hi));
    };
    // First out past the wrap of the rotation's products (about 3100 steps)
    // and back, given keys enough.
    std::uint64_t far = std::min<std::uint64_t>(3200, n * 2 / 5);
    add(right, uniform(0, 204));
    add(up, far);
    turn(0, 3);
    add(down, far);
    while (keys.size() < n) {
        std::uint64_t r = uniform(0, 999);
        if (r < 450) {
            turn(1, 60);
        } else if (r < 720) {
            add(up, uniform(1, 60));
        } else if (r < 990) {
            add(down, uniform(1, 60));
        } else {
            std::uint64_t steps = uniform(100, 4000);
            add(up, steps);
            turn(0, 3);
            add(down, steps);
        }
    }
    return keys;
}

// A 64-bit digest of a frame's 307200 bytes, eight at a time: quick, and
// the same on every machine.
inline std::uint64_t FrameDigest(const std::uint8_t* pixels, std::uint64_t h = 1469598103934665603u) {
    for (int i = 0; i < pc::ScreenWidth * pc::ScreenHeight; i += 8) {
        std::uint64_t word = 0;
        for (int k = 7; k >= 0; --k) word = word << 8 | pixels[i + k];
        h = (h ^ word) * 1099511628211u;
        h ^= h >> 29;
    }
    return h;
}

// Runs the program from its start with the walk's keys (then Escape), with
// the data files in the current folder and the given adapter; returns the
// digest of all its frames in order, or 0 if the program did not end
// normally.
inline std::uint64_t WalkDigest(const std::vector<pc::KeyPress>& keys, const pc::AdapterConfig& config) {
    class WalkHost : public pc::Host {
    public:
        explicit WalkHost(const std::vector<pc::KeyPress>& keys) : keys_(keys) {}
        std::uint64_t all = 1469598103934665603u;
        pc::KeyPress WaitKey(const pc::Screen& screen) override {
            if (screen.graphics && screen.fresh) all = FrameDigest(screen.pixels, all);
            return next_ < keys_.size() ? keys_[next_++] : pc::EscapeKey;
        }
        void Output(std::string_view) override {}

    private:
        const std::vector<pc::KeyPress>& keys_;
        std::size_t next_ = 0;
    };
    WalkHost host(keys);
    return pc::RunPc(host, config, &StartProgram) == 0 ? host.all : 0;
}

}  // namespace bench
