// The page's clip maker, run in a worker of its own: plays a walk file's
// keys through the program on a fresh stand-in PC, exactly as pillars-snap
// --keys-file does, and makes every presented frame into an animated GIF
// with pillars-snap --gif's encoder and settings: each frame at the walk's
// times, when it has any, else 15 keys a second; in the level the page
// walks (pillars-snap --level FILE), when it is not the built-in one.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.h"
#include "levels/give.h"
#include "levels/level_file.h"
#include "pictures/gif.h"
#include "platform/host.h"
#include "walks/key_tokens.h"
#include "walks/walk_file.h"

namespace {

class ClipHost : public pc::Host {
public:
    ClipHost(walks::KeyFeed keys, pictures::GifClip& clip, bool timed)
        : keys_(std::move(keys)), clip_(clip), timed_(timed) {}
    // A frame comes on screen when the key before it was taken.
    void FramePresented(const pc::Screen& screen) override {
        if (timed_) clip_.Add(screen, End());
        else clip_.Add(screen);
    }
    // A "restart" in the walk resets the PC, as in pillars-snap.
    pc::KeyPress WaitKey(const pc::Screen&) override {
        const pc::KeyPress key = keys_.Next();
        if (walks::IsRestart(key)) throw pc::ResetPressed{};
        return key;
    }
    // The program's console lines are the page's own run's to show.
    void Output(std::string_view) override {}
    // The time of the key taken last, in the clip's hundredths.
    std::uint64_t End() const { return walks::ToHundredths(keys_.Now()); }

private:
    walks::KeyFeed keys_;
    pictures::GifClip& clip_;
    bool timed_;
};

std::vector<std::uint8_t> g_clip;
std::string g_error;

// The level in the file LevelFile of the current folder, named as the
// page names it (fileName), to the program; with no such file, the
// built-in level. False, with g_error set, when it cannot be read.
constexpr const char* LevelFile = "given.level";

bool GiveLevel(const char* fileName) {
    std::ifstream in(LevelFile, std::ios::binary);
    if (!in) {
        levels::GiveNoLevel();
        return true;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto level = levels::LevelFromText(std::move(text), fileName, g_error);
    if (!level) return false;
    levels::GiveToProgram(level->level, level->name);
    return true;
}

}  // namespace

// Makes the clip of the walk (a walk file's text) with the data files in
// the current folder, in the level of given.level there if there is one
// (called fileName in messages). Returns the program's exit code, with the
// clip (empty when no frame was presented) in pillars_clip_data and
// pillars_clip_size; -1 when the walk or the level cannot be read or the
// clip not made, as pillars_clip_error says.
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_clip(const char* walkText, const char* fileName) {
    g_clip.clear();
    g_error.clear();
    auto walk = walks::ParseWalk(walkText, g_error);
    if (!walk) return -1;
    try {
        if (!GiveLevel(fileName)) return -1;
        pictures::GifClip clip{pictures::GifClipOptions{}};
        const bool timed = walks::IsTimed(*walk);
        ClipHost host(walks::KeyFeed(std::move(*walk)), clip, timed);
        const int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
        g_clip = timed ? clip.Finish(host.End()) : clip.Finish();
        return code;
    } catch (const std::exception& e) {
        g_error = e.what();
    } catch (...) {
        g_error = "the clip stopped on an unexpected error";
    }
    return -1;
}

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* pillars_clip_data() { return g_clip.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_clip_size() { return static_cast<int>(g_clip.size()); }
extern "C" EMSCRIPTEN_KEEPALIVE const char* pillars_clip_error() { return g_error.c_str(); }
