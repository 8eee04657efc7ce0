// The web page's front end: the stand-in PC in a browser tab.
//
// The page (web/pillars-page.js and web/page/) creates a fresh instance of
// this module for every run and calls pillars_run(). The program's blocking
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
#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "diagnosis/data_files.h"
#include "map/geometry.h"
#include "map/draw_map.h"
#include "pictures/colours.h"
#include "walks/walk_file.h"
#include "platform/host.h"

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

constexpr int FrameBytes = pc::ScreenWidth * pc::ScreenHeight * 4;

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
        Present(screen);
        if (first) SendWalk(walk_.LastLineStart());
        if (PageMapShown()) SendMap();
    }

    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        for (;;) {
            // A map panel opened while the program waits gets the map of
            // the frame on show, which the tables still hold.
            if (screen.graphics && frames_ > 0 && PageMapWanted()) SendMap();
            int key = PageTakeKey();
            if (key >= 0) {
                pc::KeyPress press{};
                press.count = static_cast<std::uint8_t>(key & 0xFF);
                press.codes[0] = static_cast<std::uint8_t>(key >> 8);
                press.codes[1] = static_cast<std::uint8_t>(key >> 16);
                if (press.count != 1 && press.count != 2) continue;  // the page never sends another count
                Record(press);
                return press;
            }
            PageKeyQueued();
        }
    }

    // The walk's first lines, before any key.
    void StartWalk() { SendWalk(0); }

    void Output(std::string_view bytes) override {
        written_.append(bytes);
        PageOutput(bytes.data(), static_cast<int>(bytes.size()));
    }

    // What the program wrote on the console.
    const std::string& Written() const { return written_; }

private:
    void SendMap() {
        if (!mapStyle_) mapStyle_ = map::DefaultMapStyle();
        map::MapGeometry map = map::ComputeMapGeometry();
        std::string json = drawing::ToJson(map::DrawMap(map, *mapStyle_));
        std::string where = map::DescribeWhere(map);
        PageMap(json.data(), static_cast<int>(json.size()), where.data(), static_cast<int>(where.size()));
    }

    // The press, taken now: when, in the walk's ticks (1/30000 s) from the
    // first frame.
    void Record(const pc::KeyPress& press) {
        std::size_t from = walk_.LastLineStart();
        const double since = origin_ < 0 ? 0 : (emscripten_get_now() - origin_) * 30;
        walk_.Press(press, since <= 0 ? 0 : static_cast<walks::Ticks>(std::llround(since)));
        SendWalk(from);
    }

    void SendWalk(std::size_t from) {
        const std::string& text = walk_.Text();
        PageWalk(static_cast<int>(from), text.data() + from, static_cast<int>(text.size() - from),
                 static_cast<double>(walk_.WrittenTime()), origin_);
    }

    // The screen as the page shows it: every index through the DAC, each
    // 6-bit component widened to 8 bits, opaque; the indices read four at a
    // time, one 32-bit store a pixel (WebAssembly is little-endian: red is
    // the lowest byte).
    void Present(const pc::Screen& screen) {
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
        PageFrame(reinterpret_cast<const std::uint8_t*>(rgba_), FrameBytes, static_cast<double>(frames_++), border);
    }

    std::uint64_t frames_ = 0;
    double origin_ = -1;  // when the first frame came, in the page's milliseconds
    std::optional<map::MapStyle> mapStyle_;
    walks::WalkRecorder walk_;
    std::string written_;
    static inline std::uint32_t rgba_[pc::ScreenWidth * pc::ScreenHeight];
};

}  // namespace

// Runs the program once on a freshly started PC and returns its exit code;
// -1 when the front end itself failed (after saying why on the console).
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_run() {
    WebHost host;
    host.StartWalk();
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
