// The boundary between the stand-in PC and whatever shows it to a person.
//
// The program runs on a small virtual PC (a DPMI host, a video BIOS with
// VBE, the VGA DAC, a BIOS keyboard, DOS files). A front end implements Host
// to show the PC's screen, feed it key presses and carry its console output,
// then calls RunPc. Every front end runs the very same program this way.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 480;

// What the adapter scans out at a given moment.
struct Screen {
    bool graphics;                // in the 640x480, 256-colour mode; otherwise text mode
    const std::uint8_t* pixels;   // 640x480 palette indices, row by row (graphics mode)
    const std::uint8_t* dac;      // 256 entries of red, green, blue, 6-bit values
    bool fresh;                   // video memory was written since the last key read
};

// One key press as the BIOS keyboard hands it out: a character code, or 0
// followed by a scan code. A scripted front end may also send a lone code.
struct KeyPress {
    std::uint8_t count;
    std::uint8_t codes[2];

    static constexpr KeyPress Char(std::uint8_t c) { return {1, {c, 0}}; }
    static constexpr KeyPress Extended(std::uint8_t scan) { return {2, {0, scan}}; }
};

inline constexpr KeyPress EscapeKey = KeyPress::Char(27);

// 6-bit DAC value to 8-bit colour, as every front end shows it.
constexpr std::uint8_t DacTo8Bit(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

class Host {
public:
    virtual ~Host() = default;
    // The adapter switched between text mode and graphics mode.
    virtual void ScreenModeChanged(const Screen& screen) { (void)screen; }
    // The program presented a frame and now reads a key code. Called once for
    // every presented frame, before WaitKey; also when the keyboard answers
    // that read itself, from the scan code it holds back of an extended key,
    // and WaitKey is not called at all. Must not wait for a key.
    virtual void FramePresented(const Screen& screen) { (void)screen; }
    // The program waits for a key: show the screen as it stands, then block
    // until a key arrives.
    virtual KeyPress WaitKey(const Screen& screen) = 0;
    // Bytes the program writes to standard output (console lines end in CR LF).
    virtual void Output(std::string_view bytes);
    // The PC was reset (WaitKey threw ResetPressed): the program starts
    // again from the start on a fresh machine, as it does when RunPc starts
    // it. The screen the host shows is the last run's until the new run
    // sets its mode.
    virtual void PcReset() {}
};

// Thrown by a host's WaitKey to press the PC's reset button: the program's
// run ends where it stands (nothing more of it runs, and the files it holds
// are closed), then RunPc tells the host (PcReset) and runs it again from
// the start on a fresh machine. The program itself never sees it.
struct ResetPressed {};

struct AdapterConfig {
    std::uint16_t vbeVersion = 0x0300;  // BCD; 0 means no VBE BIOS
    std::uint16_t granularityKb = 64;   // bank window granularity
    bool refuseLinearBuffer = false;    // the host refuses to map the frame buffer
    bool refuseWindow = false;          // the host refuses to map the bank window
    bool refuseModeSet = false;         // the BIOS fails to set mode 0101h
    bool refuseDosMemory = false;       // the host refuses conventional memory
};

// Runs program() on a freshly started PC and returns its exit code; after
// a reset (ResetPressed) the exit code of the run that ended it all.
int RunPc(Host& host, const AdapterConfig& config, void (*program)());

}  // namespace pc
