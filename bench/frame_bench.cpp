// The frame loop's cost: a whole frame as the loop draws it, on the linear
// and on the banked path, each stage of it alone, at the start view and at
// views chosen for being expensive; the start-up to the first frame; and the
// floor every figure is read against, a clear and a copy of one frame.
//
//   pillars-bench [benchmark flags]   runs the benchmarks
//   pillars-bench --find-views        searches camera states for the
//                                     costliest frames and lists the worst
//   pillars-bench --write-data DIR    writes pattern data files into DIR
//   pillars-bench --frame-crcs        the CRC-32 of one frame at each view
//   pillars-bench --walk-digest SEED N  a digest of all frames of a seeded
//                                     random walk of N keys
//   pillars-bench --draw-frames VIEW N [banked]  draws and presents N frames
//                                     at one view and nothing else, for a
//                                     profiler's instruction counts
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/camera.h"
#include "app/program.h"
#include "assets/texture_library.h"
#include "bench/bench_views.h"
#include "display/vesa.h"
#include "levels/give.h"
#include "levels/ring.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/level.h"
#include "world/rotation.h"
#include "world/view_transform.h"

namespace {

using bench::FillPatternTextures;
using bench::QuietHost;
using bench::SetCamera;
using bench::View;
using bench::Views;

const View* g_crcView = nullptr;
std::uint32_t g_crc = 0;

// Runs body on a freshly started PC whose display is set up as the program
// sets it up: mode 0101h through the linear frame buffer, or through the
// 64 KB bank window when the host refuses the frame buffer.
struct PcRun {
    benchmark::State* state;
    const View* view;
    void (*body)(benchmark::State&);
};
PcRun g_run;

void RunOnPc(benchmark::State& state, bool linear, const View& view, void (*body)(benchmark::State&)) {
    g_run = PcRun{&state, &view, body};
    pc::AdapterConfig config;
    config.refuseLinearBuffer = !linear;
    QuietHost host;
    int code = pc::RunPc(host, config, [] {
        bench::SetUpAsTheProgram(*g_run.view);
        g_run.body(*g_run.state);
        RestoreTextMode();
    });
    if (code != 0) state.SkipWithError("the display set-up failed");
    if (UseLinearBuffer != (linear ? 1 : 0)) state.SkipWithError("the display took the other path");
}

void WholeFrame(benchmark::State& state) {
    for (auto _ : state) {
        DrawAndPresentFrame();
        benchmark::ClobberMemory();
    }
}

void TransformStage(benchmark::State& state) {
    for (auto _ : state) {
        TransformWalls();
        benchmark::ClobberMemory();
    }
}

void ClearFrameStage(benchmark::State& state) {
    for (auto _ : state) {
        ClearFrame(BackBuffer, 0);
        benchmark::ClobberMemory();
    }
}

void ClearDepthStage(benchmark::State& state) {
    for (auto _ : state) {
        ClearColumnDepth();
        benchmark::ClobberMemory();
    }
}

// The depth buffer must be empty for the walls to draw as in a frame, so
// this one includes ClearColumnDepth (measured alone above).
void DrawWallsStage(benchmark::State& state) {
    TransformWalls();
    for (auto _ : state) {
        ClearColumnDepth();
        DrawAllWalls();
        benchmark::ClobberMemory();
    }
}

void PresentStage(benchmark::State& state) {
    DrawFrame();
    for (auto _ : state) {
        PresentFrame(BackBuffer);
        benchmark::ClobberMemory();
    }
}

// The floor: every frame at least clears 307200 bytes and copies them out.
void Floor(benchmark::State& state) {
    static std::vector<u8> frame(FrameSize), screen(FrameSize);
    for (auto _ : state) {
        std::memset(frame.data(), 0, frame.size());
        benchmark::ClobberMemory();
        std::memcpy(screen.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
}

// Data files of the patterns above, for a run of the program where no
// others are at hand.
bool WriteDataFiles(const std::filesystem::path& folder) { return bench::WritePatternData(folder.string()); }

// --walk-digest SEED KEYS: the digest of all frames of a seeded random walk
// on the pattern data (linear frame buffer), to hold against the browser's.
int WalkDigest(const char* seed, const char* keys) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "pillars-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return 1;
    fs::path folder = name.data(), previous = fs::current_path();
    bool written = WriteDataFiles(folder);
    fs::current_path(folder);
    std::uint64_t digest = written ? bench::WalkDigest(bench::RandomWalk(std::strtoull(seed, nullptr, 10),
                                                                         std::strtoull(keys, nullptr, 10)),
                                                       pc::AdapterConfig{})
                                   : 0;
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (digest == 0) return 1;
    std::printf("%016llx\n", static_cast<unsigned long long>(digest));
    return 0;
}

// --frame-crcs: the CRC-32 of the screen after one frame at each view.
int FrameCrcs() {
    for (const View& v : Views) {
        g_crcView = &v;
        QuietHost host;
        int code = pc::RunPc(host, pc::AdapterConfig{}, [] {
            bench::SetUpAsTheProgram(*g_crcView);
            DrawAndPresentFrame();
            pc::Screen screen = pc::CurrentMachine().CurrentScreen();
            g_crc = bench::Crc32(screen.pixels, pc::ScreenWidth * pc::ScreenHeight);
            RestoreTextMode();
        });
        if (code != 0) return 1;
        std::printf("%s %08x\n", v.name, static_cast<unsigned>(g_crc));
    }
    return 0;
}

// --draw-frames VIEW N [banked]: N frames at the view named, through the
// linear frame buffer or the bank window. A profiler counting instructions
// (callgrind, --toggle-collect=DrawAndPresentFrame) sees the frame's
// routines and no benchmark loop.
long g_drawFrames = 0;

int DrawFrames(const char* name, const char* count, bool banked) {
    g_crcView = nullptr;
    for (const View& v : Views)
        if (std::strcmp(v.name, name) == 0) g_crcView = &v;
    g_drawFrames = std::strtol(count, nullptr, 10);
    if (!g_crcView || g_drawFrames < 1) {
        std::fprintf(stderr, "pillars-bench: --draw-frames takes a view's name and a count of frames\n");
        return 2;
    }
    pc::AdapterConfig config;
    config.refuseLinearBuffer = banked;
    QuietHost host;
    return pc::RunPc(host, config, [] {
        bench::SetUpAsTheProgram(*g_crcView);
        for (long i = 0; i < g_drawFrames; ++i) DrawAndPresentFrame();
        RestoreTextMode();
    });
}

// From the start of the PC to the first frame on its screen, in this
// process: the ray table, both files read, the display set up, the level
// built and one frame drawn and presented.
void StartUp(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "pillars-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        state.SkipWithError("cannot make a folder for the data files");
        return;
    }
    fs::path folder = name.data();
    if (!WriteDataFiles(folder)) state.SkipWithError("cannot write the data files");
    fs::path previous = fs::current_path();
    fs::current_path(folder);
    for (auto _ : state) {
        QuietHost host;
        if (pc::RunPc(host, pc::AdapterConfig{}, &StartProgram) != 0) state.SkipWithError("the program failed");
    }
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// --find-views: times the drawing of a frame (without the copy out, which
// costs the same everywhere) over a grid of camera states inside the room
// and close around each pillar, then again around the worst of them.
struct Sample {
    double seconds;
    View view;
};

double TimeFrame(const View& v, int repeats) {
    SetCamera(v);
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        DrawFrame();
        benchmark::ClobberMemory();
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count());
    }
    return best;
}

int FindViews() {
    InitRotationModule();
    BuildRayTable();
    FillPatternTextures();
    BuildLevel();
    std::vector<View> candidates;
    for (int y = -1400; y <= 1400; y += 100)
        for (int x = -1900; x <= 1900; x += 100) {
            double ex = x / 2000.0, ey = y / 1500.0;
            if (ex * ex + ey * ey > 0.95) continue;
            for (int a = 0; a < 2048; a += 32) candidates.push_back({"", a, float(x), float(y)});
        }
    const int pillars[4][3] = {{500, 500, 60}, {1000, 500, 60}, {1000, -1000, 60}, {-500, -1000, 80}};
    for (const auto& p : pillars)
        for (int r = p[2] + 10; r <= p[2] + 300; r += 40)
            for (int k = 0; k < 32; ++k) {
                double t = 2 * Pi * k / 32;
                float x = float(p[0] + r * std::cos(t)), y = float(p[1] + r * std::sin(t));
                for (int a = 0; a < 2048; a += 32) candidates.push_back({"", a, x, y});
            }
    std::vector<Sample> samples;
    for (const View& v : candidates) samples.push_back({TimeFrame(v, 3), v});
    auto worst = [&](std::size_t n) {
        std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.seconds > b.seconds; });
        samples.resize(std::min(n, samples.size()));
    };
    worst(20);
    std::vector<Sample> refined = samples;
    for (const Sample& s : samples)
        for (int dy = -40; dy <= 40; dy += 20)
            for (int dx = -40; dx <= 40; dx += 20)
                for (int da = -24; da <= 24; da += 8) {
                    View v{"", (s.view.angle + da) & 2047, s.view.x + dx, s.view.y + dy};
                    refined.push_back({TimeFrame(v, 5), v});
                }
    samples = refined;
    for (Sample& s : samples) s.seconds = TimeFrame(s.view, 20);
    worst(15);
    std::printf("%10s %6s %8s %8s\n", "us/frame", "angle", "x", "y");
    for (const Sample& s : samples)
        std::printf("%10.1f %6d %8.0f %8.0f\n", s.seconds * 1e6, s.view.angle, s.view.x, s.view.y);
    return 0;
}

void Register(const std::string& name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
}

template <void (*Body)(benchmark::State&), bool Linear, std::size_t ViewIndex>
void OnPc(benchmark::State& state) {
    RunOnPc(state, Linear, Views[ViewIndex], Body);
}

// Levels far larger than the built-in one, since the wall pass walks every
// wall each frame: a room of many walls round a grid of 16-sided pillars 700
// units apart, 1000 and 4096 walls in all, seen from the middle and from
// the west end, looking east along the pillars.
struct BigLevel {
    const char* name;
    int roomWalls, roomRx, roomRy, columns, rows;
    View views[2];
};
constexpr BigLevel BigLevels[] = {
    {"1000", 200, 5000, 3000, 10, 5, {{"middle", 560, 0.0f, 554.0f}, {"end", 512, -4600.0f, 554.0f}}},
    {"4096", 256, 11000, 7000, 20, 12, {{"middle", 560, 0.0f, 554.0f}, {"end", 512, -10500.0f, 554.0f}}},
};

const levels::Level& LevelOf(const BigLevel& big) {
    static levels::Level made[std::size(BigLevels)];
    levels::Level& level = made[&big - BigLevels];
    if (!level.walls.empty()) return level;
    std::string error;
    auto add = [&](const levels::RingShape& ring) {
        auto walls = levels::MakeRing(ring, error);
        if (walls) level.walls.insert(level.walls.end(), walls->begin(), walls->end());
    };
    add({0, 0, big.roomRx, big.roomRy, big.roomWalls, 0, true, {}, {}});
    for (int i = 0; i < big.columns; ++i)
        for (int j = 0; j < big.rows; ++j)
            add({350 * (2 * i + 1 - big.columns), 350 * (2 * j + 1 - big.rows), 100, 100, 16, 1 + (i + j) % 3, false, 8, 7});
    return level;
}

template <std::size_t L, std::size_t V>
void OnBigLevel(benchmark::State& state) {
    levels::GiveToProgram(LevelOf(BigLevels[L]));
    if (LevelOf(BigLevels[L]).walls.size() != std::stoul(BigLevels[L].name))
        state.SkipWithError("the level was not made");
    RunOnPc(state, true, BigLevels[L].views[V], WholeFrame);
    levels::GiveNoLevel();
}

template <std::size_t... I>
void RegisterViews(std::index_sequence<I...>) {
    (Register(std::string("frame/linear/") + Views[I].name, &OnPc<WholeFrame, true, I>), ...);
    (Register(std::string("frame/banked/") + Views[I].name, &OnPc<WholeFrame, false, I>), ...);
    (Register(std::string("stage/transform/") + Views[I].name, &OnPc<TransformStage, true, I>), ...);
    (Register(std::string("stage/walls/") + Views[I].name, &OnPc<DrawWallsStage, true, I>), ...);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--find-views") == 0) return FindViews();
        if (std::strcmp(argv[i], "--write-data") == 0 && i + 1 < argc) return WriteDataFiles(argv[i + 1]) ? 0 : 1;
        if (std::strcmp(argv[i], "--walk-digest") == 0 && i + 2 < argc) return WalkDigest(argv[i + 1], argv[i + 2]);
        if (std::strcmp(argv[i], "--frame-crcs") == 0) return FrameCrcs();
        if (std::strcmp(argv[i], "--draw-frames") == 0 && i + 2 < argc)
            return DrawFrames(argv[i + 1], argv[i + 2], i + 3 < argc && std::strcmp(argv[i + 3], "banked") == 0);
    }

    Register("floor/memset+memcpy", &Floor);
    RegisterViews(std::make_index_sequence<std::size(Views)>{});
    Register("level/1000/middle", &OnBigLevel<0, 0>);
    Register("level/1000/end", &OnBigLevel<0, 1>);
    Register("level/4096/middle", &OnBigLevel<1, 0>);
    Register("level/4096/end", &OnBigLevel<1, 1>);
    Register("stage/clear_frame", &OnPc<ClearFrameStage, true, 0>);
    Register("stage/clear_depth", &OnPc<ClearDepthStage, true, 0>);
    Register("stage/present/linear", &OnPc<PresentStage, true, 0>);
    Register("stage/present/banked", &OnPc<PresentStage, false, 0>);
    Register("startup/in_process", &StartUp);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
