// The VGA's I/O ports; only the DAC's are wired up.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr std::uint16_t DacWriteIndexPort = 0x3C8;
inline constexpr std::uint16_t DacDataPort = 0x3C9;

void PortWrite(std::uint16_t port, std::uint8_t value);

}  // namespace pc
