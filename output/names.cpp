// Names: a name as a message shows it.
#include "output/internal.h"
#include "output/output.h"

namespace output {

std::string PrintableName(std::string_view name) {
    const bool separators = internal::BackslashSeparates();
    std::string shown;
    for (unsigned char c : name) {
        if (c == '\\' && !separators) shown += "\\\\";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (c == '\r') shown += "\\r";
        else if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace output
