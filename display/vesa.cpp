#include "display/vesa.h"

#include <cstring>

#include "platform/console.h"
#include "platform/dpmi.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

using namespace pc;

u8 VbeInfo[256];
u8 UseLinearBuffer;
u16 ScreenSelector;
u32 WindowGranularity;

namespace {

constexpr u32 FrameBytes = 307200;
constexpr u32 WindowBytes = 65536;
constexpr u16 VesaMode = 0x0101;

u16 ReadU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 ReadU32(const u8* p) { return ReadU16(p) | static_cast<u32>(ReadU16(p + 2)) << 16; }

// Runs one VBE query through a 256-byte block of conventional memory.
u16 VbeQuery(u8* block, u16 function, u16 mode) {
    u16 segment, selector;
    if (!DpmiAllocateDosMemory(256 / 16, segment, selector)) {
        ConsoleWriteLine("Error while allocating real mode memory, halting");
        ExitProgram(1);  // a failure, not a normal end
    }
    RealModeRegisters regs{};
    regs.EAX = function;
    regs.ECX = mode;
    regs.ES = segment;
    regs.EDI = 0;
    DpmiSimulateRealModeInterrupt(0x10, regs);
    CopyFromLinear(segment * 16u, block, 256);
    DpmiFreeDosMemory(selector);
    return static_cast<u16>(regs.EAX);
}

void CallVideoBios(u32 eax, u32 ebx, RealModeRegisters& regs) {
    regs = RealModeRegisters{};
    regs.EAX = eax;
    regs.EBX = ebx;
    DpmiSimulateRealModeInterrupt(0x10, regs);
}

void SetTextMode() {
    RealModeRegisters regs;
    CallVideoBios(0x0003, 0, regs);
}

[[noreturn]] void ModeSetFailed() {
    SetTextMode();
    ConsoleWriteLine("FATAL ERROR : Hiba a VESA mod beallitasa kozben");
    WaitKeyPress();
    ExitProgram(1);
}

void SetWindow(u32 position) { ProtectedModeInt10(0x4F05, 0, static_cast<u16>(position)); }

}  // namespace

void InitDisplayModule() {
    VbeInfo[4] = VbeInfo[5] = 0;  // the version word reads 0 without VBE
    GetVbeInfo(VbeInfo);
}

u16 GetVbeInfo(u8* block) { return VbeQuery(block, 0x4F00, 0); }

u16 GetVbeModeInfo(u8* block, u16 mode) { return VbeQuery(block, 0x4F01, mode); }

u16 MakeScreenSelector(u32 base, u32 limit) {
    u16 selector = DpmiAllocateDescriptors(1);
    DpmiSetSegmentBase(selector, base);
    DpmiSetSegmentLimit(selector, limit);
    return selector;
}

void InitVesaDisplay() {
    u16 version = ReadU16(VbeInfo + 4);
    if (version == 0) ExitProgram(1);
    UseLinearBuffer = 0;
    u8 modeInfo[256];
    GetVbeModeInfo(modeInfo, VesaMode);

    if (version >> 8 >= 2) {
        // VBE 2.0 and later: the linear frame buffer if the host maps it,
        // the bank window otherwise.
        u32 linear;
        if (DpmiMapPhysicalAddress(ReadU32(modeInfo + 0x28), FrameBytes, linear)) {
            UseLinearBuffer = 1;
            ScreenSelector = MakeScreenSelector(linear, FrameBytes);
        }
    }
    if (UseLinearBuffer == 0) {
        u32 window = ReadU16(modeInfo + 0x08) * 16u;
        u32 linear;
        if (!DpmiMapPhysicalAddress(window, 0xFFFF, linear)) {
            ConsoleWriteLine("FATAL ERROR : Nem latom a kepernyomemoriat");
            WaitKeyPress();
            ExitProgram(1);
        }
        // The first megabyte is reachable at its physical address.
        ScreenSelector = MakeScreenSelector(window, 0xFFFF);
        WindowGranularity = ReadU16(modeInfo + 0x04);
        // A window position counts in granularity units; without a unit
        // between 1 and 64 KB the frame cannot be laid out in 64 KB steps.
        if (WindowGranularity == 0 || WindowGranularity > 64) ModeSetFailed();
    }

    RealModeRegisters regs;
    CallVideoBios(0x4F02, VesaMode, regs);
    if ((regs.EAX >> 8 & 0xFF) != 0) ModeSetFailed();
}

void ClearFrame(u8* frame, u32 value) {
    const u8 pattern[8] = {static_cast<u8>(value),       static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                           static_cast<u8>(value >> 24), static_cast<u8>(value),      static_cast<u8>(value >> 8),
                           static_cast<u8>(value >> 16), static_cast<u8>(value >> 24)};
    // Four equal bytes (as the frame loop's 0) fill the frame as one run;
    // any other pattern goes eight bytes at a time.
    if (value == pattern[0] * 0x01010101u) {
        std::memset(frame, pattern[0], FrameBytes);
        return;
    }
    for (u32 i = 0; i < FrameBytes; i += 8) std::memcpy(frame + i, pattern, 8);
}

void PresentFrame(const u8* frame) {
    if (UseLinearBuffer) {
        WriteSelector(ScreenSelector, 0, frame, FrameBytes);
        return;
    }
    // Four whole 64 KB windows, then the remaining 45056 bytes.
    u32 step = 64 / WindowGranularity;
    for (u32 k = 0; k < 4; ++k) {
        SetWindow(k * step);
        WriteSelector(ScreenSelector, 0, frame + k * WindowBytes, WindowBytes);
    }
    SetWindow(4 * step);
    WriteSelector(ScreenSelector, 0, frame + 4 * WindowBytes, FrameBytes - 4 * WindowBytes);
}

void SetPalette(const u8* palette) {
    PortWrite(DacWriteIndexPort, 0);
    for (int i = 0; i < 768; ++i) PortWrite(DacDataPort, palette[i]);
}

void RestoreTextMode() {
    DpmiFreeDescriptor(ScreenSelector);
    SetTextMode();
}
