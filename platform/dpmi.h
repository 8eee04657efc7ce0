// The DPMI host's services, as the program calls them. Each returns true
// where the host clears the carry flag (success).
#pragma once

#include <cstdint>

namespace pc {

#pragma pack(push, 1)
// The real-mode call structure of DPMI function 0300h (50 bytes).
struct RealModeRegisters {
    std::uint32_t EDI, ESI, EBP, Reserved, EBX, EDX, ECX, EAX;
    std::uint16_t Flags, ES, DS, FS, GS, IP, CS, SP, SS;
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegisters) == 50);

// 0100h: a block of conventional memory, zero-filled; its real-mode segment
// and a selector for it.
bool DpmiAllocateDosMemory(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& selector);
// 0101h
bool DpmiFreeDosMemory(std::uint16_t selector);
// 0300h: runs a real-mode interrupt with the given registers, on a stack of
// the host's own when SS and SP are 0, and writes the registers back.
bool DpmiSimulateRealModeInterrupt(std::uint8_t interrupt, RealModeRegisters& registers);
// 0800h: makes physical memory reachable; the linear address it is at.
bool DpmiMapPhysicalAddress(std::uint32_t physical, std::uint32_t size, std::uint32_t& linear);
// 0000h: count descriptors; the first selector, or 0 when refused.
std::uint16_t DpmiAllocateDescriptors(std::uint16_t count);
// 0001h, 0007h, 0008h
bool DpmiFreeDescriptor(std::uint16_t selector);
bool DpmiSetSegmentBase(std::uint16_t selector, std::uint32_t base);
bool DpmiSetSegmentLimit(std::uint16_t selector, std::uint32_t limit);

// Reads linear memory (the first megabyte is at its physical address).
void CopyFromLinear(std::uint32_t linear, void* destination, std::uint32_t size);
// Writes through a selector, from the given offset. Going past the
// selector's limit, or through a selector that does not exist, is a general
// protection fault, which ends the program with runtime error 216.
void WriteSelector(std::uint16_t selector, std::uint32_t offset, const void* source, std::uint32_t size);

}  // namespace pc
