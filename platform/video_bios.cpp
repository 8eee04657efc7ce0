/*
 * Answers interrupt 10h by dispatching on AX and acting on the current Machine. The information
 * calls build a 256-byte block locally and copy it to the caller's ES:DI through physical memory.
 * The mode and window calls change the graphics state, video memory and window position that later
 * physical accesses and screens depend on. Results return in the caller's register structure, and
 * protected-mode calls take the same path with a register set of their own.
 */
#include "platform/video_bios.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace pc {

namespace {

// AL 4Fh says the function is supported; AH holds the status, 0 for success and 1 for failure.
constexpr std::uint16_t VbeSuccess = 0x004F;
constexpr std::uint16_t VbeFailed = 0x014F;

// Stores the low byte first whatever the host's byte order: 1234h becomes 34h, 12h.
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, static_cast<std::uint16_t>(v));
    Put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint16_t Low(std::uint32_t r) { return static_cast<std::uint16_t>(r); }
// Keeps the upper half of the 32-bit register: 12344F00h set to 004Fh gives 1234004Fh.
void SetLow(std::uint32_t& r, std::uint16_t v) { r = (r & 0xFFFF0000u) | v; }

// The 256-byte controller information block.
void ControllerInfo(Machine& m, std::uint8_t* block, std::uint16_t segment, std::uint16_t offset) {
    std::memset(block, 0, 256);
    std::memcpy(block, "VESA", 4);
    Put16(block + 0x04, m.config.vbeVersion);
    // The mode list sits in the block's reserved area: 0101h, then FFFFh.
    constexpr std::uint16_t modeList = 0xF0;
    // A real-mode far pointer, offset before segment, back into the caller's own buffer, so the
    // list lasts only as long as that buffer does.
    Put16(block + 0x0E, static_cast<std::uint16_t>(offset + modeList));
    Put16(block + 0x10, segment);
    // Counted in 64 KB units: 1 MB gives 16.
    Put16(block + 0x12, VideoMemorySize / 0x10000);
    Put16(block + modeList, VesaMode640x480);
    Put16(block + modeList + 2, 0xFFFF);
}

// The 256-byte mode information block of mode 0101h.
void ModeInfo(Machine& m, std::uint8_t* block) {
    std::memset(block, 0, 256);
    bool vbe2 = m.config.vbeVersion >= 0x0200;
    // Bit 7 announces the linear frame buffer, so it must be set under the same condition as the
    // address at 28h.
    Put16(block + 0x00, static_cast<std::uint16_t>(0x001B | (vbe2 ? 0x0080 : 0)));  // supported colour graphics
    block[0x02] = 0x07;                                   // window A: exists, readable, writable
    Put16(block + 0x04, m.config.granularityKb);
    Put16(block + 0x06, BankWindowSize / 1024);
    Put16(block + 0x08, BankWindowBase >> 4);
    Put16(block + 0x10, ScreenWidth);                     // bytes per scan line
    Put16(block + 0x12, ScreenWidth);
    Put16(block + 0x14, ScreenHeight);
    block[0x16] = 8;
    block[0x17] = 16;
    block[0x18] = 1;                                      // planes
    block[0x19] = 8;                                      // bits per pixel
    block[0x1A] = 1;                                      // banks
    block[0x1B] = 4;                                      // packed pixel
    // Image pages beyond the first: 1048576 / 307200 rounds down to 3, less 1 is 2.
    block[0x1D] = static_cast<std::uint8_t>(VideoMemorySize / (ScreenWidth * ScreenHeight) - 1);
    block[0x1E] = 1;
    if (vbe2) Put32(block + 0x28, LinearBufferBase);
}

void WriteBlock(Machine& m, std::uint16_t segment, std::uint16_t offset, const std::uint8_t* block) {
    m.WritePhysical(segment * 16u + offset, block, 256);
}

}  // namespace

void VideoBiosInterrupt(RealModeRegisters& r) {
    Machine& m = CurrentMachine();
    std::uint16_t ax = Low(r.EAX);
    // Recorded before any dispatch, so ignored and failing calls are logged too.
    Machine::Record(m.biosCalls, ax);
    std::uint8_t ah = static_cast<std::uint8_t>(ax >> 8);

    if (ah == 0x00) {  // set video mode
        std::uint8_t mode = static_cast<std::uint8_t>(ax & 0x7F);
        if (mode == 0x03) m.SetGraphics(false);
        return;
    }
    // Without a VBE BIOS the 4Fxx functions are unknown: nothing changes.
    if (ah != 0x4F || m.config.vbeVersion == 0) return;

    std::uint8_t block[256];
    switch (ax) {
        case 0x4F00:
            ControllerInfo(m, block, r.ES, Low(r.EDI));
            WriteBlock(m, r.ES, Low(r.EDI), block);
            SetLow(r.EAX, VbeSuccess);
            break;
        case 0x4F01:
            if (Low(r.ECX) != VesaMode640x480) {
                SetLow(r.EAX, VbeFailed);
                break;
            }
            ModeInfo(m, block);
            WriteBlock(m, r.ES, Low(r.EDI), block);
            SetLow(r.EAX, VbeSuccess);
            break;
        case 0x4F02: {
            std::uint16_t bx = Low(r.EBX);
            // Tested before anything changes, so a failed call leaves the machine as it was. 0101h
            // and 8101h pass; 4101h fails on bit 14.
            if ((bx & 0x3FFF) != VesaMode640x480 || m.config.refuseModeSet || (bx & 0x4000)) {
                SetLow(r.EAX, VbeFailed);
                break;
            }
            // Bit 15 clear: display memory is cleared.
            if (!(bx & 0x8000)) ClearMemory(m.video);
            m.windowPosition = 0;
            // Comes after the clearing, because a switch from text mode hands the host a screen
            // that points into video memory.
            m.SetGraphics(true);
            SetLow(r.EAX, VbeSuccess);
            break;
        }
        case 0x4F05: {
            std::uint8_t bh = static_cast<std::uint8_t>(Low(r.EBX) >> 8);
            std::uint8_t bl = static_cast<std::uint8_t>(Low(r.EBX));
            if (bl != 0) {  // only window A exists
                SetLow(r.EAX, VbeFailed);
                break;
            }
            if (bh == 0) {
                // Counted in granules: with 64 KB granularity, DX = 1 starts the window at byte
                // 65536. A position past the end of video memory is accepted; writes there are
                // dropped and reads give FFh.
                m.windowPosition = Low(r.EDX);
                Machine::Record(m.windowPositions, m.windowPosition);
            } else {
                SetLow(r.EDX, m.windowPosition);
            }
            SetLow(r.EAX, VbeSuccess);
            break;
        }
        default:
            SetLow(r.EAX, VbeFailed);
            break;
    }
}

std::uint16_t ProtectedModeInt10(std::uint16_t ax, std::uint16_t bx, std::uint16_t dx) {
    RealModeRegisters r{};
    r.EAX = ax;
    r.EBX = bx;
    r.EDX = dx;
    VideoBiosInterrupt(r);
    return static_cast<std::uint16_t>(r.EAX);
}

}  // namespace pc
