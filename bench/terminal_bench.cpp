// The terminal view's cost of showing a frame in each of its modes: the time
// a painter takes to turn the PC's screen into bytes, and how many bytes go
// to the terminal (the "bytes" counter, per frame). The frames are the
// program's own, drawn from the project's data files: the start view and
// the view one turn to the left, shown one after the other as when the
// user turns ("turn"), the first frame on a terminal that shows nothing yet
// ("first"), and the same frame again ("same").
//
// Character modes at 200x60 cells (and turning at 80x24); pixel modes at 1:1
// (100x40 cells of 8x16 pixels) and at 2:1 (200x65 cells of 8x16 pixels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/painter.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "tools/make_assets/asset_generator.h"
#include "world/level.h"
#include "world/rotation.h"
#include "app/camera.h"
#include "app/program.h"
#include "assets/texture_library.h"

namespace {

using frontends::terminal::ColourDepth;
using frontends::terminal::TerminalGeometry;
using frontends::terminal::TerminalMode;

struct Frames {
    std::vector<std::uint8_t> views[2];
    std::uint8_t dac[768];
};

std::vector<std::uint8_t> Draw(i32 angle) {
    CameraAngle = angle;
    CameraX = CameraY = 0.0f;
    DrawFrame();
    return std::vector<std::uint8_t>(std::begin(BackBuffer), std::end(BackBuffer));
}

const Frames& TheFrames() {
    static const Frames frames = [] {
        Frames f;
        std::vector<std::uint8_t> library = assetgen::MakeTextureLibrary();
        std::copy(library.begin(), library.end(), TextureLibrary);
        assetgen::Palette palette = assetgen::MakePalette();
        for (int i = 0; i < 256; ++i) {
            f.dac[i * 3] = static_cast<std::uint8_t>(palette[i].R >> 2);
            f.dac[i * 3 + 1] = static_cast<std::uint8_t>(palette[i].G >> 2);
            f.dac[i * 3 + 2] = static_cast<std::uint8_t>(palette[i].B >> 2);
        }
        InitRotationModule();
        BuildRayTable();
        BuildLevel();
        f.views[0] = Draw(0);
        f.views[1] = Draw(2038);  // one turn to the left
        return f;
    }();
    return frames;
}

pc::Screen ScreenOf(int view) {
    const Frames& f = TheFrames();
    return pc::Screen{true, f.views[view].data(), f.dac, true};
}

enum class Kind { Turn, First, Same };

void Paint(benchmark::State& state, TerminalMode mode, ColourDepth colours, TerminalGeometry geometry, Kind kind) {
    std::unique_ptr<frontends::terminal::TerminalPainter> painter =
        frontends::terminal::MakeTerminalPainter(mode, colours, frontends::terminal::TerminalReplies{});
    if (!painter) {
        state.SkipWithError("no painter");
        return;
    }
    painter->Paint(ScreenOf(1), geometry, true);
    std::size_t bytes = 0;
    int view = 0;
    for (auto _ : state) {
        std::string out = painter->Paint(ScreenOf(kind == Kind::Same ? 1 : view), geometry, kind == Kind::First);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
        if (kind == Kind::Turn) view ^= 1;
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

const TerminalGeometry Cells{200, 60, 8, 16};
const TerminalGeometry SmallCells{80, 24, 8, 16};
const TerminalGeometry OneToOne{100, 40, 8, 16};
const TerminalGeometry TwoToOne{200, 65, 8, 16};

void Register() {
    struct Character {
        const char* name;
        TerminalMode mode;
        ColourDepth colours;
    };
    const Character characters[] = {
        {"halfblocks", TerminalMode::HalfBlocks, ColourDepth::Direct},
        {"symbols-24bit", TerminalMode::Symbols, ColourDepth::Direct},
        {"symbols-256", TerminalMode::Symbols, ColourDepth::Indexed256},
        {"symbols-16", TerminalMode::Symbols, ColourDepth::Indexed16},
    };
    for (const Character& c : characters) {
        for (auto [kind, what] : {std::pair{Kind::First, "first"}, std::pair{Kind::Turn, "turn"},
                                  std::pair{Kind::Same, "same"}}) {
            std::string name = std::string("terminal/") + c.name + "/200x60/" + what;
            benchmark::RegisterBenchmark(name.c_str(), [c, kind = kind](benchmark::State& s) {
                Paint(s, c.mode, c.colours, Cells, kind);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
        std::string name = std::string("terminal/") + c.name + "/80x24/turn";
        benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) {
            Paint(s, c.mode, c.colours, SmallCells, Kind::Turn);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    struct Pixel {
        const char* name;
        TerminalMode mode;
    };
    for (const Pixel& p : {Pixel{"sixel", TerminalMode::Sixel}, Pixel{"kitty", TerminalMode::Kitty},
                           Pixel{"iterm", TerminalMode::Iterm}}) {
        for (auto [geometry, scale] : {std::pair{OneToOne, "1x"}, std::pair{TwoToOne, "2x"}}) {
            std::string name = std::string("terminal/") + p.name + "/" + scale + "/turn";
            benchmark::RegisterBenchmark(name.c_str(), [p, geometry = geometry](benchmark::State& s) {
                Paint(s, p.mode, ColourDepth::Direct, geometry, Kind::Turn);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
