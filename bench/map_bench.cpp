// The overhead map's cost against the frame's: a whole frame as the loop
// draws it, the same frame with the map's geometry found after it, and with
// the map laid out and drawn into pixels as well; and each of the map's
// steps alone. The frame loop itself does no map work: the first figure is
// what a frame costs whether a map is shown or not.
//
//   pillars-map-bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/camera.h"
#include "bench/bench_views.h"
#include "assets/palette.h"
#include "assets/texture_library.h"
#include "display/vesa.h"
#include "map/geometry.h"
#include "drawing/cairo_painter.h"
#include "map/draw_map.h"
#include "platform/host.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/level.h"
#include "world/rotation.h"
#include "world/view_transform.h"

namespace {

using bench::View;

// The start view; between pillars 1 and 2; south past the pillars (the
// frame benchmark's costliest); and out of the room looking back in.
const View Views[] = {
    {"start", 0, 0.0f, 0.0f},
    {"pillars", 832, 750.0f, 300.0f},
    {"south", 1080, -620.0f, -160.0f},
    {"outside", 0, 0.0f, -1200.0f},
};

struct PcRun {
    benchmark::State* state;
    const View* view;
    void (*body)(benchmark::State&);
};
PcRun g_run;

// Runs body on a freshly started PC with the display set up as the program
// sets it up (the linear frame buffer).
void RunOnPc(benchmark::State& state, const View& view, void (*body)(benchmark::State&)) {
    g_run = PcRun{&state, &view, body};
    bench::QuietHost host;
    int code = pc::RunPc(host, pc::AdapterConfig{}, [] {
        bench::SetUpAsTheProgram(*g_run.view);
        bench::FillPatternPalette();
        g_run.body(*g_run.state);
        RestoreTextMode();
    });
    if (code != 0) state.SkipWithError("the display set-up failed");
}

// The style is made once, as a front end makes it.
const map::MapStyle& Style() {
    static const map::MapStyle style = map::DefaultMapStyle();
    return style;
}

void Frame(benchmark::State& state) {
    for (auto _ : state) {
        DrawAndPresentFrame();
        benchmark::ClobberMemory();
    }
}

void FrameAndGeometry(benchmark::State& state) {
    for (auto _ : state) {
        DrawAndPresentFrame();
        map::MapGeometry map = map::ComputeMapGeometry();
        benchmark::DoNotOptimize(map);
        benchmark::ClobberMemory();
    }
}

void FrameAndMap(benchmark::State& state) {
    const map::MapStyle& style = Style();
    std::string error;
    for (auto _ : state) {
        DrawAndPresentFrame();
        std::vector<std::uint8_t> rgb =
            drawing::RenderRgb(map::DrawMap(map::ComputeMapGeometry(), style), error);
        if (rgb.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}

void Geometry(benchmark::State& state) {
    DrawAndPresentFrame();
    for (auto _ : state) {
        map::MapGeometry map = map::ComputeMapGeometry();
        benchmark::DoNotOptimize(map);
    }
}

void Layout(benchmark::State& state) {
    DrawAndPresentFrame();
    map::MapGeometry map = map::ComputeMapGeometry();
    const map::MapStyle& style = Style();
    for (auto _ : state) {
        map::MapPicture pic = map::DrawMap(map, style);
        benchmark::DoNotOptimize(pic.shapes.data());
    }
}

void Raster(benchmark::State& state) {
    DrawAndPresentFrame();
    map::MapPicture pic = map::DrawMap(map::ComputeMapGeometry(), Style());
    std::string error;
    for (auto _ : state) {
        std::vector<std::uint8_t> rgb = drawing::RenderRgb(pic, error);
        if (rgb.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(rgb.data());
    }
}

void StyleFromTextures(benchmark::State& state) {
    bench::FillPatternTextures();
    bench::FillPatternPalette();
    for (auto _ : state) {
        map::MapStyle style = map::DefaultMapStyle();
        benchmark::DoNotOptimize(style);
    }
}

template <void (*Body)(benchmark::State&), std::size_t ViewIndex>
void OnPc(benchmark::State& state) {
    RunOnPc(state, Views[ViewIndex], Body);
}

void Register(const std::string& name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
}

template <std::size_t... I>
void RegisterViews(std::index_sequence<I...>) {
    (Register(std::string("map/frame/") + Views[I].name, &OnPc<Frame, I>), ...);
    (Register(std::string("map/frame+geometry/") + Views[I].name, &OnPc<FrameAndGeometry, I>), ...);
    (Register(std::string("map/frame+map/") + Views[I].name, &OnPc<FrameAndMap, I>), ...);
    (Register(std::string("map/geometry/") + Views[I].name, &OnPc<Geometry, I>), ...);
    (Register(std::string("map/layout/") + Views[I].name, &OnPc<Layout, I>), ...);
    (Register(std::string("map/raster/") + Views[I].name, &OnPc<Raster, I>), ...);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterViews(std::make_index_sequence<std::size(Views)>{});
    Register("map/style", &StyleFromTextures);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
