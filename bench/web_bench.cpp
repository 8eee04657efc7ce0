// The frame benchmark in the browser: the frames pillars-bench times
// natively, drawn by the same core built to WebAssembly and timed with the
// browser's clock (performance.now). web/test/frame_bench.mjs loads it in
// headless Chromium; scripts/bench prints its figures beside the native ones.
//
//   pillars_bench_view_count()            the number of benchmarked views
//   pillars_bench_view_name(view)         a view's name
//   pillars_bench_frame(view, linear, s)  microseconds per whole frame at a
//                                         view: the median of five batches
//                                         of at least s seconds each
//   pillars_bench_stage(stage, view, s)   the same for one stage of the
//                                         frame alone, as pillars-bench's
//                                         stage/ figures
//   pillars_bench_floor(s)                the same for a memset and a memcpy
//                                         of one frame
//   pillars_bench_frame_crc(view)         the CRC-32 of the screen after one
//                                         frame at a view
//   pillars_bench_walk_digest(seed, n)    a digest of all frames of a seeded
//                                         random walk of n keys
// The last two are to hold against pillars-bench --frame-crcs and
// --walk-digest: the browser must draw the native frames.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_views.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "world/level.h"
#include "world/rotation.h"

namespace {

// Microseconds per call of body, the median of five batches each at least
// minSeconds long.
template <typename Body>
double Time(double minSeconds, Body body) {
    body();  // warm up
    std::vector<double> batches;
    for (int b = 0; b < 5; ++b) {
        long calls = 0;
        double start = emscripten_get_now(), now = start;
        do {
            for (int i = 0; i < 16; ++i) body();
            calls += 16;
            now = emscripten_get_now();
        } while (now - start < minSeconds * 1000);
        batches.push_back((now - start) * 1000 / calls);
    }
    std::sort(batches.begin(), batches.end());
    return batches[2];
}

// What is timed at a view: the whole frame, or one stage of it as
// pillars-bench times it alone.
enum class Part { Frame, Crc, Transform, ClearFrame, Walls, Present };

struct Run {
    int view;
    double minSeconds;
    double result;
    Part part;
};
Run g_run;

// Sets the PC up as the program does (mode 0101h through the linear frame
// buffer, or the bank window when the host refuses it) and runs the view.
double OnPc(int view, bool linear, double minSeconds, Part part) {
    if (view < 0 || view >= static_cast<int>(bench::ViewCount)) return -1;
    g_run = Run{view, minSeconds, -1, part};
    pc::AdapterConfig config;
    config.refuseLinearBuffer = !linear;
    bench::QuietHost host;
    int code = pc::RunPc(host, config, [] {
        bench::SetUpAsTheProgram(bench::Views[g_run.view]);
        double t = g_run.minSeconds;
        switch (g_run.part) {
            case Part::Frame: g_run.result = Time(t, [] { DrawAndPresentFrame(); }); break;
            case Part::Crc: {
                DrawAndPresentFrame();
                pc::Screen screen = pc::CurrentMachine().CurrentScreen();
                g_run.result = bench::Crc32(screen.pixels, pc::ScreenWidth * pc::ScreenHeight);
                break;
            }
            case Part::Transform: g_run.result = Time(t, [] { TransformWalls(); }); break;
            case Part::ClearFrame: g_run.result = Time(t, [] { ClearFrame(BackBuffer, 0); }); break;
            case Part::Walls:
                TransformWalls();
                g_run.result = Time(t, [] {
                    ClearColumnDepth();
                    DrawAllWalls();
                });
                break;
            case Part::Present:
                DrawAndPresentFrame();
                g_run.result = Time(t, [] { PresentFrame(BackBuffer); });
                break;
        }
        RestoreTextMode();
    });
    return code == 0 ? g_run.result : -1;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int pillars_bench_view_count() { return static_cast<int>(bench::ViewCount); }

EMSCRIPTEN_KEEPALIVE const char* pillars_bench_view_name(int view) {
    return view >= 0 && view < static_cast<int>(bench::ViewCount) ? bench::Views[view].name : "";
}

EMSCRIPTEN_KEEPALIVE double pillars_bench_frame(int view, int linear, double minSeconds) {
    return OnPc(view, linear != 0, minSeconds, Part::Frame);
}

EMSCRIPTEN_KEEPALIVE double pillars_bench_frame_crc(int view) { return OnPc(view, true, 0, Part::Crc); }

// stage: 0 the view transform, 1 ClearFrame, 2 the walls (with the depth
// buffer's reset), 3 PresentFrame on the linear path.
EMSCRIPTEN_KEEPALIVE double pillars_bench_stage(int stage, int view, double minSeconds) {
    if (stage < 0 || stage > 3) return -1;
    const Part parts[] = {Part::Transform, Part::ClearFrame, Part::Walls, Part::Present};
    return OnPc(view, true, minSeconds, parts[stage]);
}

EMSCRIPTEN_KEEPALIVE const char* pillars_bench_walk_digest(double seed, double keys) {
    static char text[17];
    text[0] = 0;
    if (!bench::WritePatternData(".")) return text;
    std::uint64_t digest = bench::WalkDigest(
        bench::RandomWalk(static_cast<std::uint64_t>(seed), static_cast<std::uint64_t>(keys)), pc::AdapterConfig{});
    if (digest != 0) std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

EMSCRIPTEN_KEEPALIVE double pillars_bench_floor(double minSeconds) {
    static std::vector<std::uint8_t> frame(FrameSize), screen(FrameSize);
    return Time(minSeconds, [] {
        std::memset(frame.data(), 0, frame.size());
        std::memcpy(screen.data(), frame.data(), frame.size());
        // Keep both from being dropped as unused.
        EM_ASM({}, frame.data(), screen.data());
    });
}

}  // extern "C"
