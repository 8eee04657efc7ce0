// The desktop's cost of showing one frame, without a display: SDL's
// off-screen video driver and its software renderer. Per frame a window
// front end turns the 640x480 palette indices into ARGB8888 through a
// 256-entry table made from the DAC, uploads them into a streaming texture,
// copies the texture to the window and presents it. sdl/window_host_show is
// the desktop front end's own WindowHost::Show doing that; the others do the
// same steps with SDL directly, each alone and all together.
// sdl/frame+window/* is a whole key's work in the window: the program's
// frame, then the window's part, with the map pane hidden (the cost of a
// frame as it was before the pane) and shown (its map found and drawn too).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/program.h"
#include "assets/texture_library.h"
#include "pictures/colours.h"
#include "platform/host.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "world/level.h"
#include "world/rotation.h"
#ifdef PILLARS_HAVE_WINDOW_HOST
#include "frontends/window/host.h"
#endif

namespace {

constexpr int W = pc::ScreenWidth, H = pc::ScreenHeight;

struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(W * H);
    std::uint8_t dac[768];
};

// The start view's frame, drawn by the program's own renderer, and a
// palette with every DAC value in use.
Picture StartFrame() {
    for (std::size_t i = 0; i < sizeof TextureLibrary; ++i)
        TextureLibrary[i] = static_cast<u8>((i / 16384 * 37 + (i / 128) % 128 * 3 + i % 128 * 5) % 256);
    InitRotationModule();
    BuildRayTable();
    BuildLevel();
    CameraAngle = 0;
    CameraX = CameraY = 0.0f;
    DrawFrame();
    Picture picture;
    std::copy(BackBuffer, BackBuffer + FrameSize, picture.pixels.begin());
    for (int i = 0; i < 256; ++i) {
        picture.dac[i * 3] = static_cast<std::uint8_t>(i >> 2);
        picture.dac[i * 3 + 1] = static_cast<std::uint8_t>((255 - i) >> 2);
        picture.dac[i * 3 + 2] = static_cast<std::uint8_t>((i * 2 % 256) >> 2);
    }
    return picture;
}

void Convert(const Picture& picture, std::uint32_t* out) {
    const std::array<std::uint32_t, 256> argb = pictures::PaletteColours(picture.dac, pictures::OpaqueArgb);
    for (int i = 0; i < W * H; ++i) out[i] = argb[picture.pixels[i]];
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    explicit Window(benchmark::State& state) {
        window = SDL_CreateWindow("pillars-sdl-bench", 0, 0, W, H, SDL_WINDOW_HIDDEN);
        if (window) renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer)
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, H);
        if (!texture) state.SkipWithError(SDL_GetError());
    }
    ~Window() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

const Picture& TheFrame() {
    static const Picture picture = StartFrame();
    return picture;
}

void ConvertOnly(benchmark::State& state) {
    std::vector<std::uint32_t> argb(W * H);
    for (auto _ : state) {
        Convert(TheFrame(), argb.data());
        benchmark::ClobberMemory();
    }
}

void UploadOnly(benchmark::State& state) {
    Window w(state);
    if (!w.texture) return;
    std::vector<std::uint32_t> argb(W * H);
    Convert(TheFrame(), argb.data());
    for (auto _ : state) SDL_UpdateTexture(w.texture, nullptr, argb.data(), W * 4);
}

void ShowFrame(benchmark::State& state) {
    Window w(state);
    if (!w.texture) return;
    std::vector<std::uint32_t> argb(W * H);
    for (auto _ : state) {
        Convert(TheFrame(), argb.data());
        SDL_UpdateTexture(w.texture, nullptr, argb.data(), W * 4);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
        SDL_RenderPresent(w.renderer);
    }
}

#ifdef PILLARS_HAVE_WINDOW_HOST
// The window opens when the PC enters graphics mode; every frame is a fresh
// one, so each Show converts and uploads it before presenting.
void WindowHostShow(benchmark::State& state) {
    const Picture& picture = TheFrame();
    pc::Screen screen{true, picture.pixels.data(), picture.dac, true};
    frontends::window::WindowHost host;
    try {
        host.ScreenModeChanged(screen);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (!host.Renderer()) {
        state.SkipWithError("the window did not open");
        return;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(host.Renderer(), &w, &h);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
    for (auto _ : state) host.Show(screen);
}

void FrameOnly(benchmark::State& state) {
    TheFrame();
    for (auto _ : state) {
        DrawFrame();
        benchmark::ClobberMemory();
    }
}

// Every presented frame goes to the host (FramePresented), which shows it.
void FrameAndWindow(benchmark::State& state, bool mapPane) {
    const Picture& picture = TheFrame();
    pc::Screen screen{true, BackBuffer, picture.dac, true};
    frontends::window::WindowHost host;
    try {
        host.ScreenModeChanged(screen);
        if (mapPane) host.SetMapShown(true);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (!host.Renderer() || host.MapShown() != mapPane) {
        state.SkipWithError("the window or its map pane did not open");
        return;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(host.Renderer(), &w, &h);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
    for (auto _ : state) {
        DrawFrame();
        host.FramePresented(screen);
        host.Show(screen);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // No display is needed or used; the software renderer is the one every
    // machine has and gives the same figures everywhere.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "pillars-sdl-bench: %s\n", SDL_GetError());
        return 1;
    }
    benchmark::RegisterBenchmark("sdl/convert", &ConvertOnly)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sdl/upload", &UploadOnly)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sdl/show_frame", &ShowFrame)->Unit(benchmark::kMicrosecond);
#ifdef PILLARS_HAVE_WINDOW_HOST
    benchmark::RegisterBenchmark("sdl/window_host_show", &WindowHostShow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sdl/frame", &FrameOnly)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sdl/frame+window/no_pane", [](benchmark::State& s) { FrameAndWindow(s, false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sdl/frame+window/map_pane", [](benchmark::State& s) { FrameAndWindow(s, true); })
        ->Unit(benchmark::kMicrosecond);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("sdl_video_driver", SDL_GetCurrentVideoDriver());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
