#include "platform/keyboard.h"

#include "platform/machine.h"

namespace pc {

std::uint8_t ReadKey() {
    Machine& m = CurrentMachine();
    // A frame was presented since the last read: the host learns of it even
    // when this read is answered without it.
    if (m.graphics && m.videoWritten) m.host->FramePresented(m.CurrentScreen());
    if (m.pendingScanCode >= 0) {
        auto code = static_cast<std::uint8_t>(m.pendingScanCode);
        m.pendingScanCode = -1;
        m.videoWritten = false;
        return code;
    }
    KeyPress key = m.host->WaitKey(m.CurrentScreen());
    m.videoWritten = false;
    ++m.keyReads;
    if (key.count >= 2) m.pendingScanCode = key.codes[1];
    return key.codes[0];
}

}  // namespace pc
