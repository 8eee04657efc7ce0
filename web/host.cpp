// The web page's front end: the stand-in PC in a browser tab.
//
// The page (web/pillars-page.js and web/page/) creates a fresh instance of
// this module for every walk and calls pillars_run(); "Start again" after
// the run ended calls pillars_run_again(), and in a run that goes on it
// queues the PC's reset, as Home (the walk goes on through both). The
// program's blocking
// key read waits on the page's key queue with Asyncify: while the queue is
// empty the whole call stack is put aside on a Promise that the page
// resolves as soon as it queues a key, the browser handles its events in the
// meantime, and the read carries on where it stopped. Every presented frame
// goes to the page's canvas as RGBA, numbered as pillars-snap numbers it;
// the console lines go to the page's console area. While the page shows its
// map panel, the overhead map of every frame goes to the page too, as the
// shapes to draw (JSON); and the keys the program takes are recorded as a
// walk file, with the time each was taken from the first frame, the same
// text pillars --record writes, that the page keeps up to date for its
// "Save walk" button. After the run, what a data file did
// to it, in plain English, goes under the console lines (diagnosis/).
//
// The page also gives the run a level to walk (a level file's text, read
// here by the same reader as every front end's), may change it while the
// program waits for a key (the map's editor: the walls change, the camera
// stays, and the frame on show is drawn again), and may give a walk to play
// first (a link's walk), as pillars --play plays one, until a key of the
// page's own takes over. The camera's place goes to the page with every
// frame, and the five textures, as the palette shows them, after the first.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/camera.h"
#include "app/program.h"
#include "assets/texture_library.h"
#include "diagnosis/data_files.h"
#include "levels/built_in_level.h"
#include "levels/give.h"
#include "levels/level_file.h"
#include "map/geometry.h"
#include "map/draw_map.h"
#include "pictures/colours.h"
#include "walks/walk_file.h"
#include "platform/host.h"
#include "web/page_level.h"

namespace {

// The page's side of the boundary: Module.pillarsPage, given by the page
// when it creates the module.
EM_JS(void, PageScreenMode, (int graphics), { Module.pillarsPage.screenMode(graphics != 0); });
// A presented frame: `number` counts them from 0 at start, `border` is
// palette colour 0 as 0xRRGGBB (the border around the picture shows it, as
// a monitor's does). The page gets a view of the RGBA bytes, valid until the
// next frame, made afresh on each call in case the memory has grown since.
EM_JS(void, PageFrame, (const std::uint8_t* rgba, int size, double number, int border), {
    Module.pillarsPage.frame(() => HEAPU8.subarray(rgba, rgba + size), number, border);
});
// The next queued key: its code count in bits 0-7, its first code in bits
// 8-15, its second in bits 16-23; -1 while the queue is empty.
EM_JS(int, PageTakeKey, (), { return Module.pillarsPage.takeKey(); });
// Suspends the program until the page has queued a key.
EM_ASYNC_JS(void, PageKeyQueued, (), { await Module.pillarsPage.keyQueued(); });
EM_JS(void, PageOutput, (const char* bytes, int size), {
    Module.pillarsPage.output(HEAPU8.slice(bytes, bytes + size));
});
// Whether the page shows its map panel; whether it asks for the map of the
// frame on show (the panel was just opened).
EM_JS(int, PageMapShown, (), { return Module.pillarsPage.mapShown() ? 1 : 0; });
EM_JS(int, PageMapWanted, (), { return Module.pillarsPage.mapWanted() ? 1 : 0; });
// The map of the frame on show: the picture as JSON (drawing::ToJson) and
// the line that says where the eye is, both UTF-8.
EM_JS(void, PageMap, (const char* json, int jsonSize, const char* where, int whereSize), {
    const text = (at, size) => new TextDecoder().decode(HEAPU8.subarray(at, at + size));
    Module.pillarsPage.map(text(json, jsonSize), text(where, whereSize));
});
// After the run: what a data file did to it, in plain English (UTF-8 lines).
EM_JS(void, PageExplained, (const char* bytes, int size), {
    Module.pillarsPage.explained(new TextDecoder().decode(HEAPU8.subarray(bytes, bytes + size)));
});
// The walk so far changed from byte `from` on: its text from there; when
// its last key comes in the walk as written, in 1/30000 s from the first
// frame, and when that frame came, in the page's performance.now()
// milliseconds (-1 before it).
EM_JS(void, PageWalk, (int from, const char* bytes, int size, double written, double origin), {
    Module.pillarsPage.walk(from, new TextDecoder().decode(HEAPU8.subarray(bytes, bytes + size)), written, origin);
});
// The PC was reset (Home, "Start again", or a "restart" in the walk
// played): the program starts again from the start, and the walk goes on.
EM_JS(void, PageRestarted, (), { Module.pillarsPage.restarted(); });
// Where the camera stands in the frame just shown, as the program holds it.
EM_JS(void, PageCamera, (double x, double y, int heading), { Module.pillarsPage.camera(x, y, heading); });
// The five textures, 128x128 RGBA each, one after another, in the colours
// the palette gives them.
EM_JS(void, PageTextures, (const std::uint8_t* rgba, int size), {
    Module.pillarsPage.textures(HEAPU8.slice(rgba, rgba + size));
});

constexpr int FrameBytes = pc::ScreenWidth * pc::ScreenHeight * 4;

// The walk file's first lines: the two every recorded walk has, and the
// level it is walked in, as pillars --record names it (none when the page
// could not work out the level's digest).
std::string WalkHeader(const std::string& name, const std::string& sha256) {
    std::string header = walks::WalkRecorder::DefaultHeader;
    if (!sha256.empty()) header += walks::WalkLevelLine({name, sha256});
    return header;
}

class WebHost : public pc::Host {
public:
    void ScreenModeChanged(const pc::Screen& screen) override { PageScreenMode(screen.graphics); }

    // Every frame is shown as it is presented, also one whose key read the
    // keyboard answers itself, so the page's frame numbers are pillars-snap's.
    // The program's tables hold the frame: its map is found now, if shown.
    void FramePresented(const pc::Screen& screen) override {
        // The walk's times count from the first frame.
        const bool first = frames_ == 0;
        if (first) origin_ = emscripten_get_now();
        Present(screen, false);
        if (!texturesSent_) SendTextures(screen);
        if (first) SendWalk(walk_.LastLineStart());
        if (PageMapShown()) SendMap();
    }

    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        for (;;) {
            if (screen.graphics && frames_ > 0) {
                // A level changed while the program waits: the frame on
                // show drawn again in it (and its map, if shown).
                if (web::PageLevelChanged()) ChangeLevel(screen);
                // A map panel opened while the program waits gets the map
                // of the frame on show, which the tables still hold.
                else if (PageMapWanted()) SendMap();
            }
            int key = PageTakeKey();
            if (key >= 0) {
                pc::KeyPress press{};
                press.count = static_cast<std::uint8_t>(key & 0xFF);
                press.codes[0] = static_cast<std::uint8_t>(key >> 8);
                press.codes[1] = static_cast<std::uint8_t>(key >> 16);
                if (press.count > 2) continue;  // the page never sends another count
                StopPlaying();  // the page's keys take over from a walk played
                // A count of 0 is the page's Home: the PC is reset.
                if (press.count == 0) press = walks::RestartPress;
                Record(press);
                if (walks::IsRestart(press)) throw pc::ResetPressed{};
                return press;
            }
            if (player_) {
                if (std::optional<pc::KeyPress> played = DueKey()) {
                    // Played at once, a walk keeps its own times.
                    if (rate_ == 0) Record(*played, playedTime_);
                    else Record(*played);
                    if (walks::IsRestart(*played)) throw pc::ResetPressed{};
                    return *played;
                }
                if (player_) {
                    web::WaitForPageKeyWithin(*due_ - emscripten_get_now());
                    continue;
                }
            }
            PageKeyQueued();
        }
    }

    // The level the page gives the run, handed to the program: false, with
    // error set, when it cannot be read.
    bool TakeLevel(std::string& error) {
        web::PageLevel given = web::TakePageLevel();
        levelName_ = "built-in";
        if (given.text) {
            auto file = levels::LevelFromText(std::move(*given.text), given.fileName, error);
            if (!file) return false;
            levels::GiveToProgram(file->level, file->name);
            levelName_ = file->name;
        } else {
            levels::GiveNoLevel();
        }
        levelDigest_ = given.sha256;
        return true;
    }

    // The walk the page gives the run to play, if any (said and left
    // unplayed when it cannot be read); as pillars --play plays it, without
    // the Escape that ended it, at the page's rate: below 0 at the walk's
    // own pace (a walk without times, 15 keys a second), above 0 that many
    // keys a second, 0 all at once (a walk played again in a changed
    // level, recorded at its own times).
    void TakeWalkToPlay() {
        std::optional<std::string> text = web::PageWalkToPlay();
        if (!text) return;
        std::string error;
        auto keys = walks::ParseWalk(*text, error);
        if (!keys) {
            web::RefusePageWalk(error);
            return;
        }
        // Played in another level, it is said so, and played all the same.
        std::optional<walks::WalkLevel> walked = walks::FindWalkLevel(*text);
        if (walked && !levelDigest_.empty() && walked->sha256 != levelDigest_)
            web::NotePageWalk("The walk was walked in " +
                              (walked->name == levelName_ ? "another level called \"" + walked->name + "\""
                                                          : "the level \"" + walked->name + "\"") +
                              ", not in this one (\"" + levelName_ + "\"): it plays on all the same.");
        player_.emplace(walks::WithoutFinalEnd(std::move(*keys)));
        rate_ = web::PagePlayRate();
        playedTime_ = 0;
        if (player_->Done()) StopPlaying();
    }

    // The walk's first lines, before any key.
    void StartWalk() {
        walk_ = walks::WalkRecorder(WalkHeader(levelName_, levelDigest_));
        SendWalk(0);
    }

    // The new run's console and map colours are its own; the walk and the
    // frames' numbers go on.
    void PcReset() override {
        mapStyle_.reset();
        written_.clear();
        PageRestarted();
    }

    // "Start again" after the run ended: the walk goes on with a restart,
    // as Home's in a run that goes on. The key that ended the run (Escape)
    // is taken back first, the restart ending that run in its place, so
    // that pillars-snap, which ends a walk at its Escape, plays on into
    // the new run as the page did. False before the walk's first frame:
    // there is no walk to go on with.
    bool StartAgain() {
        if (frames_ == 0) return false;
        if (beforeEnd_) {
            walk_ = std::move(*beforeEnd_);
            beforeEnd_.reset();
            SendWalk(0);
        }
        StopPlaying();
        Record(walks::RestartPress);
        PcReset();
        return true;
    }

    void Output(std::string_view bytes) override {
        written_.append(bytes);
        PageOutput(bytes.data(), static_cast<int>(bytes.size()));
    }

    // What the program wrote on the console.
    const std::string& Written() const { return written_; }

private:
    // How long after the key before the walk's next key comes, in
    // milliseconds: its own time (PressDelay), 1/rate s, or at once.
    double DelayMs(walks::Ticks delay) const {
        if (rate_ > 0) return 1000 / rate_;
        return rate_ < 0 ? static_cast<double>(delay) / 30 : 0;
    }

    // The next key of the walk played if it is due: the first its time after
    // the first wait, each next its time after the one before was due, or,
    // when that one was handed out more than a hundredth of a second late
    // (a slow frame), after it was, as pillars --play keeps pace.
    std::optional<pc::KeyPress> DueKey() {
        const double now = emscripten_get_now();
        const walks::Ticks delay = player_->NextDelay().value_or(0);
        if (!due_) due_ = now + DelayMs(delay);
        if (now < *due_) return std::nullopt;
        std::optional<pc::KeyPress> key = player_->Next();
        playedTime_ = walks::AddTicks(playedTime_, delay);
        const double from = now - *due_ > 10 ? now : *due_;
        due_ = from + DelayMs(player_->NextDelay().value_or(0));
        web::TellPagePlayed(player_->Played(), player_->Total(), player_->Done());
        if (player_->Done()) {
            player_.reset();
            due_.reset();
        }
        return key;
    }

    void StopPlaying() {
        if (!player_) return;
        web::TellPagePlayed(player_->Played(), player_->Total(), true);
        player_.reset();
        due_.reset();
    }

    // The page's new level in place of the walls the program has, the
    // camera where it stands, and the frame on show drawn again: the frame
    // the same keys give in that level from its start, since walking and
    // turning never depend on the walls.
    void ChangeLevel(const pc::Screen& screen) {
        web::PageLevel given = web::TakePageLevel();
        if (!given.text) return;
        std::string error;
        auto file = levels::LevelFromText(std::move(*given.text), given.fileName, error);
        if (!file) {
            web::RefusePageLevel(error);
            return;
        }
        levels::ChangeWalls(file->level, file->name);
        levelName_ = file->name;
        levelDigest_ = given.sha256;
        walk_.SetHeader(WalkHeader(levelName_, levelDigest_));
        SendWalk(0);
        DrawAndPresentFrame();
        Present(screen, true);
        if (PageMapShown()) SendMap();
        web::TellPageLevelTaken();
    }

    void SendMap() {
        if (!mapStyle_) mapStyle_ = map::DefaultMapStyle();
        map::MapGeometry map = map::ComputeMapGeometry();
        std::string json = drawing::ToJson(map::DrawMap(map, *mapStyle_));
        std::string where = map::DescribeWhere(map);
        PageMap(json.data(), static_cast<int>(json.size()), where.data(), static_cast<int>(where.size()));
    }

    // The textures as the page shows them in the map's editor: every texel
    // through the DAC, as the screen's pixels are.
    void SendTextures(const pc::Screen& screen) {
        texturesSent_ = true;
        const std::array<std::uint32_t, 256> colour = pictures::PaletteColours(screen.dac, pictures::OpaqueRgbaBytes);
        static std::uint32_t rgba[TextureCount * TextureSize * TextureSize];
        for (int i = 0; i < TextureCount * TextureSize * TextureSize; ++i) rgba[i] = colour[TextureLibrary[i]];
        PageTextures(reinterpret_cast<const std::uint8_t*>(rgba), static_cast<int>(sizeof rgba));
    }

    // The press, taken now: when, in the walk's ticks (1/30000 s) from the
    // start of its clock (the first frame); or at at, a time of the walk's
    // own, from which the walk's clock goes on.
    void Record(const pc::KeyPress& press, std::optional<walks::Ticks> at = std::nullopt) {
        if (walks::EndsTheWalk(press)) beforeEnd_ = walk_;
        else beforeEnd_.reset();
        std::size_t from = walk_.LastLineStart();
        const double now = emscripten_get_now();
        if (clockStart_ < 0) clockStart_ = origin_ < 0 ? now : origin_;
        if (at) clockStart_ = std::min(clockStart_, now - static_cast<double>(*at) / 30);
        const double since = (now - clockStart_) * 30;
        walk_.Press(press, at ? *at : since <= 0 ? 0 : static_cast<walks::Ticks>(std::llround(since)));
        SendWalk(from);
    }

    void SendWalk(std::size_t from) {
        const std::string& text = walk_.Text();
        PageWalk(static_cast<int>(from), text.data() + from, static_cast<int>(text.size() - from),
                 static_cast<double>(walk_.WrittenTime()), clockStart_ < 0 ? origin_ : clockStart_);
    }

    // The screen as the page shows it: every index through the DAC, each
    // 6-bit component widened to 8 bits, opaque; the indices read four at a
    // time, one 32-bit store a pixel (WebAssembly is little-endian: red is
    // the lowest byte). Drawn again, the frame keeps its number.
    void Present(const pc::Screen& screen, bool again) {
        const std::array<std::uint32_t, 256> colour = pictures::PaletteColours(screen.dac, pictures::OpaqueRgbaBytes);
        const std::uint8_t* pixels = screen.pixels;
        std::uint32_t* to = rgba_;
        for (int i = 0; i < pc::ScreenWidth * pc::ScreenHeight; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, pixels + i, 4);
            to[i] = colour[four & 0xFF];
            to[i + 1] = colour[four >> 8 & 0xFF];
            to[i + 2] = colour[four >> 16 & 0xFF];
            to[i + 3] = colour[four >> 24];
        }
        int border = static_cast<int>((colour[0] & 0xFF) << 16 | (colour[0] & 0xFF00) | (colour[0] >> 16 & 0xFF));
        if (!again) ++frames_;
        PageCamera(CameraX, CameraY, CameraAngle);
        PageFrame(reinterpret_cast<const std::uint8_t*>(rgba_), FrameBytes, static_cast<double>(frames_ - 1), border);
    }

    std::uint64_t frames_ = 0;  // frames presented so far
    double origin_ = -1;        // when the first frame came, in the page's milliseconds
    std::optional<map::MapStyle> mapStyle_;
    bool texturesSent_ = false;
    std::string levelName_ = "built-in", levelDigest_;
    walks::WalkRecorder walk_;
    std::optional<walks::WalkRecorder> beforeEnd_;  // the walk before the key that ended the run, if one did
    std::optional<walks::WalkPlayer> player_;
    double rate_ = 0;                 // the walk played's (TakeWalkToPlay)
    walks::Ticks playedTime_ = 0;     // the walk's own time of the key played last
    std::optional<double> due_;
    double clockStart_ = -1;          // where the walk's clock starts, in the page's milliseconds
    std::string written_;
    static inline std::uint32_t rgba_[pc::ScreenWidth * pc::ScreenHeight];
};

}  // namespace

// The built-in level as pillars-level export writes it, for the page to
// work out the digest walk files name it by.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pillars_built_in_level() {
    static const std::string text = levels::BuiltInLevelText();
    return text.c_str();
}

namespace {

// The instance's one host: its walk goes on when the run is started again.
WebHost& Host() {
    static WebHost host;
    return host;
}

// Runs the program on a freshly started PC (again after each reset) and
// returns its exit code, with what a data file did to the run after it;
// -1 when the front end itself failed (after saying why on the console).
int RunAndExplain(WebHost& host) {
    try {
        int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
        const std::string lines =
            diagnosis::ExplanationLines(diagnosis::ExplainRun(code, host.Written(), "."), "", "");
        if (!lines.empty()) PageExplained(lines.data(), static_cast<int>(lines.size()));
        return code;
    } catch (const std::exception& e) {
        host.Output(std::string("pillars: ") + e.what() + "\r\n");
    } catch (...) {
        host.Output("pillars: the program stopped on an unexpected error\r\n");
    }
    return -1;
}

}  // namespace

// The instance's first run: its exit code, as RunAndExplain's. A level that
// cannot be read ends the run before the program starts, with its message
// on the console and exit code 1, as on every front end.
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_run() {
    WebHost& host = Host();
    try {
        std::string error;
        if (!host.TakeLevel(error)) {
            host.Output(error + "\r\n");
            return 1;
        }
        host.TakeWalkToPlay();
        host.StartWalk();
    } catch (const std::exception& e) {
        host.Output(std::string("pillars: ") + e.what() + "\r\n");
        return -1;
    }
    return RunAndExplain(host);
}

// After the run ended, the program started again in the same walk (a
// "restart" in it, StartAgain): its exit code, as RunAndExplain's; -2 when
// the walk had not begun (no frame), for the page to start afresh.
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_run_again() {
    WebHost& host = Host();
    if (!host.StartAgain()) return -2;
    return RunAndExplain(host);
}
