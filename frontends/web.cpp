// The web page's front end: the stand-in PC in a browser tab.
//
// The page (web/pillars-page.js) creates a fresh instance of this module for
// every run and calls pillars_run(). The program's blocking key read waits
// on the page's key queue with Asyncify: while the queue is empty the whole
// call stack is put aside, the browser handles its events (and queues the
// keys), and the read carries on where it stopped. The screen goes to the
// page's canvas as RGBA, the console lines to the page's console area.
#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "app/program.h"
#include "platform/host.h"

namespace {

// The page's side of the boundary: Module.pillarsPage, given by the page
// when it creates the module.
EM_JS(void, PageScreenMode, (int graphics), { Module.pillarsPage.screenMode(graphics != 0); });
// The border around the picture shows palette colour 0, as a monitor's
// does: `border` is its 0xRRGGBB.
EM_JS(void, PagePresent, (const std::uint8_t* rgba, int size, int fresh, int border), {
    Module.pillarsPage.present(HEAPU8.subarray(rgba, rgba + size), fresh != 0, border);
});
// The next queued key: its code count in bits 0-7, its first code in bits
// 8-15, its second in bits 16-23; -1 while the queue is empty.
EM_JS(int, PageTakeKey, (), { return Module.pillarsPage.takeKey(); });
EM_JS(void, PageOutput, (const char* bytes, int size), {
    Module.pillarsPage.output(HEAPU8.slice(bytes, bytes + size));
});

// How long the key read sleeps between looks at the queue.
constexpr int KeyPollMs = 10;

constexpr int FrameBytes = pc::ScreenWidth * pc::ScreenHeight * 4;

class WebHost : public pc::Host {
public:
    void ScreenModeChanged(const pc::Screen& screen) override { PageScreenMode(screen.graphics); }

    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        if (screen.graphics) Present(screen);
        for (;;) {
            int key = PageTakeKey();
            if (key >= 0) {
                pc::KeyPress press{};
                press.count = static_cast<std::uint8_t>(key & 0xFF);
                press.codes[0] = static_cast<std::uint8_t>(key >> 8);
                press.codes[1] = static_cast<std::uint8_t>(key >> 16);
                if (press.count == 1 || press.count == 2) return press;
                continue;  // the page never sends another count
            }
            emscripten_sleep(KeyPollMs);
        }
    }

    void Output(std::string_view bytes) override { PageOutput(bytes.data(), static_cast<int>(bytes.size())); }

private:
    // The screen as the page shows it: every index through the DAC, each
    // 6-bit component widened to 8 bits, opaque.
    void Present(const pc::Screen& screen) {
        std::uint8_t colour[256][4];
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) colour[i][c] = pc::DacTo8Bit(screen.dac[i * 3 + c]);
            colour[i][3] = 255;
        }
        for (int i = 0; i < pc::ScreenWidth * pc::ScreenHeight; ++i) {
            const std::uint8_t* from = colour[screen.pixels[i]];
            std::uint8_t* to = &rgba_[i * 4];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = from[3];
        }
        PagePresent(rgba_, FrameBytes, screen.fresh, colour[0][0] << 16 | colour[0][1] << 8 | colour[0][2]);
    }

    static inline std::uint8_t rgba_[FrameBytes];
};

}  // namespace

// Runs the program once on a freshly started PC and returns its exit code;
// -1 when the front end itself failed (after saying why on the console).
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_run() {
    WebHost host;
    try {
        return pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    } catch (const std::exception& e) {
        host.Output(std::string("pillars: ") + e.what() + "\r\n");
    } catch (...) {
        host.Output("pillars: the program stopped on an unexpected error\r\n");
    }
    return -1;
}
