// The video BIOS: interrupt 10h with the VBE functions the program uses.
#pragma once

#include <cstdint>

#include "platform/dpmi.h"

namespace pc {

inline constexpr std::uint16_t VesaMode640x480 = 0x0101;

// The real-mode interrupt 10h routine.
void VideoBiosInterrupt(RealModeRegisters& registers);

// Interrupt 10h issued in protected mode; the host reflects it to the
// real-mode routine with AX, BX and DX as given. Returns AX.
std::uint16_t ProtectedModeInt10(std::uint16_t ax, std::uint16_t bx, std::uint16_t dx);

}  // namespace pc
