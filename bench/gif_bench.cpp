// pillars-snap --gif's cost: the clip of a 200-key walk, made from the
// frames the program presents (drawn once, before the timing, on the
// project's own data files), and its size ("bytes", the whole clip;
// "bytes/frame"). Two walks: turning on the spot ("turn", right*200),
// which changes nearly every pixel of every frame, and walking among the
// pillars ("walk"), where the floor and ceiling stay.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "pictures/gif.h"
#include "platform/host.h"
#include "tools/make_assets/asset_generator.h"
#include "walks/key_tokens.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
    std::vector<std::uint8_t> pixels, dac;
};

class CollectingHost : public pc::Host {
public:
    explicit CollectingHost(walks::KeyFeed keys) : keys_(std::move(keys)) {}
    void FramePresented(const pc::Screen& screen) override {
        frames.push_back({std::vector<std::uint8_t>(screen.pixels, screen.pixels + pc::ScreenWidth * pc::ScreenHeight),
                          std::vector<std::uint8_t>(screen.dac, screen.dac + 768)});
    }
    pc::KeyPress WaitKey(const pc::Screen&) override { return keys_.Next(); }
    void Output(std::string_view) override {}
    std::vector<Frame> frames;

private:
    walks::KeyFeed keys_;
};

// The frames of a walk, as pillars-snap --keys presents them.
std::vector<Frame> WalkFrames(const std::string& keys) {
    std::string folder = (fs::temp_directory_path() / "pillars-gif-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    std::string error;
    if (!assetgen::WriteAssets(folder, error)) std::abort();
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    auto parsed = walks::ParseKeys(keys, error);
    if (!parsed) std::abort();
    CollectingHost host{walks::KeyFeed(std::move(*parsed))};
    pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    fs::current_path(previous);
    fs::remove_all(folder);
    return std::move(host.frames);
}

const char* const Walks[][2] = {
    {"turn", "right*200"},
    {"walk", "up*40 right*12 up*30 left*30 up*28 right*20 down*20 left*8 up*12"},
};

void Clip(benchmark::State& state, const char* keys, int scale) {
    static std::vector<Frame> frames[2];
    const std::size_t which = keys == Walks[0][1] ? 0 : 1;
    if (frames[which].empty()) frames[which] = WalkFrames(keys);
    std::size_t bytes = 0;
    for (auto _ : state) {
        pictures::GifClipOptions options;
        options.scale = scale;
        pictures::GifClip clip(options);
        for (const Frame& frame : frames[which]) clip.Add(frame.pixels.data(), frame.dac.data());
        std::vector<std::uint8_t> gif = clip.Finish();
        bytes = gif.size();
        benchmark::DoNotOptimize(gif.data());
    }
    state.counters["frames"] = static_cast<double>(frames[which].size());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames[which].size());
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& walk : Walks)
        for (int scale : {1, 2}) {
            const std::string name = std::string("gif/") + walk[0] + "/scale" + std::to_string(scale);
            benchmark::RegisterBenchmark(name.c_str(), Clip, walk[1], scale)->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
