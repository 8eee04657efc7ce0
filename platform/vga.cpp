#include "platform/vga.h"

#include "platform/machine.h"

namespace pc {

void PortWrite(std::uint16_t port, std::uint8_t value) {
    Machine& m = CurrentMachine();
    Machine::Record(m.portWrites, std::make_pair(port, value));
    if (port == DacWriteIndexPort) {
        m.dacIndex = value;
        m.dacComponent = 0;
    } else if (port == DacDataPort) {
        // The DAC keeps 6 bits and moves to the next entry after blue.
        m.dac[m.dacIndex * 3 + m.dacComponent] = value & 63;
        if (++m.dacComponent == 3) {
            m.dacComponent = 0;
            ++m.dacIndex;
        }
    }
}

}  // namespace pc
