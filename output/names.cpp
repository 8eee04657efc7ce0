// Names: a name as a message shows it.
#include <algorithm>

#include "output/internal.h"
#include "output/output.h"

namespace output {

namespace {

// The length of the UTF-8 character at the start of text, 0 when it starts
// with none (a stray or cut-off byte, an overlong form, a surrogate).
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                       : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length == 0 || text.size() < length) return 0;
    unsigned char low = 0x80, high = 0xbf;  // what the second byte may be
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    return length;
}

void Escaped(std::string& shown, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    shown += "\\x";
    shown += hex[c >> 4];
    shown += hex[c & 15];
}

}  // namespace

std::string PrintableName(std::string_view name) {
    const bool separators = internal::BackslashSeparates();
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            // UTF-8 as it is, but for the C1 controls (U+0080 to U+009F,
            // which some terminals act on); any other byte escaped.
            const std::size_t length = Utf8Length(name.substr(i));
            if (length == 0 || (c == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0)) {
                for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k)
                    Escaped(shown, static_cast<unsigned char>(name[i + k]));
                i += std::max<std::size_t>(length, 1);
            } else {
                shown.append(name.substr(i, length));
                i += length;
            }
            continue;
        }
        if (c == '\\' && !separators) shown += "\\\\";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (c == '\r') shown += "\\r";
        else if (c < 0x20 || c == 0x7f) Escaped(shown, c);
        else shown += static_cast<char>(c);
        ++i;
    }
    return shown;
}

}  // namespace output
