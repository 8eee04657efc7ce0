// Fuzzes the frame loop: the input picks an adapter and the key presses the
// program gets. An input stands for a few hundred keys at most, so that the
// fuzzer runs many inputs a second; long walks are scripts/random-walk's.
//
// Input: the first byte picks one of the adapters below; each further byte
// is a key:
//   00-3F  an arrow key (the low two bits: up, down, left, right)
//   40-5F  the single code 0-31 (0 starts an extended key, 27 is Escape)
//   60-7F  the single code 96-127
//   80-EF  an extended key: 0, then the scan code 0-111
//   F0-FF  the previous key again 2^(byte-F0) times
// at most MaxKeys keys in all; then Escape for ever.
//
// Checks: the program ends with code 0 on a working adapter and 1 on a
// failing one; on a working one it prints nothing, the host hears of every
// presented frame before the key read that follows it (also where the
// keyboard answers that read with a held-back scan code), every wait after a
// frame finds it fresh on the screen and a wait without one finds none, it
// waits exactly as often as the keys say, and it leaves the screen in text
// mode. A banked adapter whose granularity divides 64 KB shows the same
// frames as the linear frame buffer.
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "fuzz_support.h"
#include "platform/machine.h"

namespace {

constexpr std::size_t MaxKeys = 200;

struct Adapter {
    pc::AdapterConfig config;
    bool works;
    bool sameAsLinear;  // its frames are the linear frame buffer's
};

pc::AdapterConfig Config(std::uint16_t vbe, std::uint16_t gran, bool noLfb = false, bool noWindow = false,
                         bool noModeSet = false, bool noDosMemory = false) {
    pc::AdapterConfig c;
    c.vbeVersion = vbe;
    c.granularityKb = gran;
    c.refuseLinearBuffer = noLfb;
    c.refuseWindow = noWindow;
    c.refuseModeSet = noModeSet;
    c.refuseDosMemory = noDosMemory;
    return c;
}

const Adapter Adapters[] = {
    {Config(0x0300, 64), true, true},
    {Config(0x0300, 64, true), true, true},
    {Config(0x0300, 4, true), true, true},
    {Config(0x0102, 16), true, true},
    {Config(0x0200, 1, true), true, true},
    {Config(0x0200, 64), true, true},
    {Config(0x0300, 3, true), true, false},  // windows 63 KB apart: a torn picture
    {Config(0, 64), false, false},
    {Config(0x0300, 64, true, true), false, false},
    {Config(0x0300, 64, false, false, true), false, false},
    {Config(0x0300, 0, true), false, false},
    {Config(0x0300, 128, true), false, false},
    {Config(0x0300, 64, false, false, false, true), false, false},
};

std::vector<pc::KeyPress> DecodeKeys(const std::uint8_t* data, std::size_t size) {
    std::vector<pc::KeyPress> keys;
    for (std::size_t i = 0; i < size && keys.size() < MaxKeys; ++i) {
        std::uint8_t b = data[i];
        if (b < 0x40) {
            static const std::uint8_t arrows[4] = {72, 80, 75, 77};
            keys.push_back(pc::KeyPress::Extended(arrows[b & 3]));
        } else if (b < 0x60) {
            keys.push_back(pc::KeyPress::Char(static_cast<std::uint8_t>(b - 0x40)));
        } else if (b < 0x80) {
            keys.push_back(pc::KeyPress::Char(b));
        } else if (b < 0xF0) {
            keys.push_back(pc::KeyPress::Extended(static_cast<std::uint8_t>(b - 0x80)));
        } else if (!keys.empty()) {
            std::size_t n = std::size_t{1} << (b - 0xF0);
            pc::KeyPress last = keys.back();
            while (n-- > 0 && keys.size() < MaxKeys) keys.push_back(last);
        }
    }
    return keys;
}

pc::KeyPress KeyAt(const std::vector<pc::KeyPress>& keys, std::size_t i) {
    return i < keys.size() ? keys[i] : pc::EscapeKey;
}

// What the host sees, in order: F for a presented frame, W for a wait for a
// key with a fresh frame on the screen, w for one without.
using Events = std::string;

// The events, worked out from the frame loop's and the BIOS keyboard's rules.
Events ExpectedEvents(const std::vector<pc::KeyPress>& keys) {
    Events events;
    std::size_t next = 0;
    int pending = -1;
    bool drawn = false;
    auto read = [&]() -> std::uint8_t {
        bool fresh = drawn;
        if (drawn) events += 'F';
        drawn = false;
        if (pending >= 0) {
            auto c = static_cast<std::uint8_t>(pending);
            pending = -1;
            return c;
        }
        events += fresh ? 'W' : 'w';
        pc::KeyPress k = KeyAt(keys, next++);
        if (k.count >= 2) pending = k.codes[1];
        return k.codes[0];
    };
    for (;;) {
        drawn = true;
        std::uint8_t c = read();
        if (c == 0) c = read();
        if (c == 27) break;
    }
    return events;
}

class KeyHost : public pc::Host {
public:
    explicit KeyHost(const std::vector<pc::KeyPress>& keys, bool keep) : keys_(keys), keep_(keep) {}

    Events events;
    std::vector<bool> graphicsAtWait;   // in graphics mode at each wait
    std::vector<std::string> frames;  // the presented frames, when asked for
    std::string output;

    void FramePresented(const pc::Screen& screen) override {
        events += 'F';
        // Copied whole: a byte loop here would run under the fuzzer's
        // instrumentation and cost more than drawing the frame.
        if (keep_) frames.emplace_back(reinterpret_cast<const char*>(screen.pixels), pc::ScreenWidth * pc::ScreenHeight);
    }
    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        events += screen.fresh ? 'W' : 'w';
        graphicsAtWait.push_back(screen.graphics);
        return KeyAt(keys_, next_++);
    }
    void Output(std::string_view bytes) override { output += bytes; }

private:
    const std::vector<pc::KeyPress>& keys_;
    bool keep_;
    std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::EnterPrivateFolder();
    std::string textures = fuzzing::PatternTextures(), palette = fuzzing::PatternPalette();
    fuzzing::WriteBytes("texlib3.raw", textures.data(), textures.size());
    fuzzing::WriteBytes("3.pal", palette.data(), palette.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Adapter& adapter = Adapters[data[0] % std::size(Adapters)];
    std::vector<pc::KeyPress> keys = DecodeKeys(data + 1, size - 1);
    // Frames are compared between adapters for short walks only.
    bool compare = adapter.works && adapter.sameAsLinear && &adapter != &Adapters[0] && keys.size() <= 32;

    KeyHost host(keys, compare);
    int code = pc::RunPc(host, adapter.config, &StartProgram);
    if (!adapter.works) {
        fuzzing::Check(code == 1, "a failing adapter ends the program with code 1");
        fuzzing::Check(!pc::CurrentMachine().graphics, "a failing adapter leaves the screen in text mode");
        return 0;
    }
    fuzzing::Check(code == 0, "the walk ends with code 0");
    fuzzing::Check(host.output.empty(), "the walk prints nothing");
    fuzzing::Check(!pc::CurrentMachine().graphics, "the walk ends in text mode");
    fuzzing::Check(host.events == ExpectedEvents(keys),
                   "every presented frame reaches the host, and each wait finds a frame exactly when one was drawn");
    for (bool graphics : host.graphicsAtWait) fuzzing::Check(graphics, "the loop waits in graphics mode");

    if (compare) {
        KeyHost linear(keys, true);
        fuzzing::Check(pc::RunPc(linear, Adapters[0].config, &StartProgram) == 0, "the linear walk ends with 0");
        fuzzing::Check(linear.frames == host.frames, "the banked frames are the linear frames");
    }
    return 0;
}
