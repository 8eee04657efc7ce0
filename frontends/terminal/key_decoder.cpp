#include "frontends/terminal/key_decoder.h"

namespace frontend {

namespace {

// The longest control string from the terminal that is waited for.
constexpr std::size_t MaxStringLength = 1 << 16;

constexpr unsigned char Esc = 27;

pc::KeyPress Extended(std::uint8_t scan) { return pc::KeyPress::Extended(scan); }

// Function key n (1-12). F2, F11 and F12 are the front end's.
Keystroke FunctionKey(int n) {
    if (n == 2) return FrontEndKey::Map;
    if (n == 11) return FrontEndKey::Clip;
    if (n == 12) return FrontEndKey::Screenshot;
    return Extended(static_cast<std::uint8_t>(n <= 10 ? 58 + n : 133 + n - 11));  // F1 is 59, F11 133
}

// The cursor keys, Home, End and keypad 5 end both ESC [ and ESC O
// sequences with the same letter.
std::optional<Keystroke> CursorKey(char final) {
    switch (final) {
        case 'A': return Extended(72);
        case 'B': return Extended(80);
        case 'C': return Extended(77);
        case 'D': return Extended(75);
        case 'H': return Extended(71);
        case 'F': return Extended(79);
        case 'E': return Extended(76);  // keypad 5
        default: return std::nullopt;
    }
}

// The number a parameter string starts with; nothing without a digit.
std::optional<int> LeadingNumber(std::string_view params) {
    int n = 0;
    std::size_t i = 0;
    for (; i < params.size() && params[i] >= '0' && params[i] <= '9' && n < 1000; ++i) n = n * 10 + (params[i] - '0');
    if (i == 0) return std::nullopt;
    return n;
}

// The key of ESC [ n ~.
std::optional<Keystroke> VtKey(int n) {
    switch (n) {
        case 1: case 7: return Extended(71);  // Home
        case 2: return Extended(82);          // Insert
        case 3: return Extended(83);          // Delete
        case 4: case 8: return Extended(79);  // End
        case 5: return Extended(73);          // Page Up
        case 6: return Extended(81);          // Page Down
        case 23: return FunctionKey(11);
        case 24: return FunctionKey(12);
        default: break;
    }
    if (n >= 11 && n <= 15) return FunctionKey(n - 10);  // F1-F5
    if (n >= 17 && n <= 21) return FunctionKey(n - 11);  // F6-F10
    return std::nullopt;
}

// The key of a control sequence ESC [ params final.
std::optional<Keystroke> CsiKey(std::string_view params, char final) {
    if (auto key = CursorKey(final)) return key;
    if (final == 'Z') return Extended(15);  // Shift+Tab
    if (final != '~') return std::nullopt;
    auto n = LeadingNumber(params);
    return n ? VtKey(*n) : std::nullopt;
}

// The key of ESC O final: cursor keys and the keypad in application mode,
// F1-F4.
std::optional<Keystroke> Ss3Key(char final) {
    if (auto key = CursorKey(final)) return key;
    switch (final) {
        case 'P': case 'Q': case 'R': case 'S': return FunctionKey(1 + final - 'P');
        case 'M': return pc::KeyPress::Char(13);
        case 'j': return pc::KeyPress::Char('*');
        case 'k': return pc::KeyPress::Char('+');
        case 'l': return pc::KeyPress::Char(',');
        case 'm': return pc::KeyPress::Char('-');
        case 'n': return pc::KeyPress::Char('.');
        case 'o': return pc::KeyPress::Char('/');
        default: break;
    }
    if (final >= 'p' && final <= 'y') return pc::KeyPress::Char(static_cast<std::uint8_t>('0' + final - 'p'));
    return std::nullopt;
}

// The key of ESC [ [ final, the Linux console's F1-F5.
std::optional<Keystroke> LinuxFunctionKey(char final) {
    if (final >= 'A' && final <= 'E') return FunctionKey(1 + final - 'A');
    return std::nullopt;
}

std::optional<TerminalInput> AsInput(const std::optional<Keystroke>& key) {
    if (!key) return std::nullopt;
    return std::visit([](auto k) { return TerminalInput(k); }, *key);
}

bool IsStringIntroducer(char c) { return c == '_' || c == 'P' || c == ']' || c == '^' || c == 'X'; }

}  // namespace

std::optional<TerminalInput> KeyDecoder::NextInput(bool idle) {
    while (!bytes_.empty()) {
        std::size_t before = bytes_.size();
        if (auto input = DecodeOne(idle)) return input;
        if (bytes_.size() == before) return std::nullopt;  // waiting for the rest
    }
    return std::nullopt;
}

std::optional<Keystroke> KeystrokeOf(const TerminalInput& input) {
    if (auto* key = std::get_if<pc::KeyPress>(&input)) return *key;
    if (auto* key = std::get_if<FrontEndKey>(&input)) return *key;
    return std::nullopt;
}

std::optional<Keystroke> KeyDecoder::Next(bool idle) {
    while (auto input = NextInput(idle))
        if (auto key = KeystrokeOf(*input)) return key;
    return std::nullopt;
}

std::optional<TerminalInput> KeyDecoder::DecodeOne(bool idle) {
    if (static_cast<unsigned char>(bytes_[0]) != Esc) return PlainByte();
    if (bytes_.size() == 1) return LoneEscape(idle);
    char second = bytes_[1];
    if (second == '[' || second == 'O') return ControlSequence(idle);
    if (IsStringIntroducer(second)) return ControlString(idle);
    if (second == Esc) {  // Escape, then whatever the second escape byte starts
        bytes_.erase(0, 1);
        return pc::EscapeKey;
    }
    // Alt with a key: no code for the program.
    bytes_.erase(0, 2);
    return std::nullopt;
}

std::optional<TerminalInput> KeyDecoder::PlainByte() {
    auto b = static_cast<unsigned char>(bytes_[0]);
    bytes_.erase(0, 1);
    if (b == 127) return pc::KeyPress::Char(8);  // the Backspace key sends DEL
    // Ctrl-@ would read as the start of an extended key, and bytes of other
    // characters than ASCII have no code of their own.
    if (b == 0 || b >= 128) return std::nullopt;
    return pc::KeyPress::Char(b);
}

// An escape byte that nothing complete follows: the Escape key once no
// more comes.
std::optional<TerminalInput> KeyDecoder::LoneEscape(bool idle) {
    if (!idle) return std::nullopt;
    bytes_.erase(0, 1);
    return pc::EscapeKey;
}

// ESC [ or ESC O, parameters and intermediates, a final byte.
std::optional<TerminalInput> KeyDecoder::ControlSequence(bool idle) {
    const bool csi = bytes_[1] == '[';
    std::size_t i = 2;
    const bool linuxFunctionKey = csi && i < bytes_.size() && bytes_[i] == '[';  // ESC [ [ A..E
    if (linuxFunctionKey) ++i;
    while (!linuxFunctionKey && i < bytes_.size() && bytes_[i] >= 0x20 && bytes_[i] <= 0x3F) ++i;
    // What came is no complete sequence (yet).
    if (i == bytes_.size()) return LoneEscape(idle);
    const char final = bytes_[i];
    if (final < 0x40 || final > 0x7E) {
        bytes_.erase(0, i);  // a broken sequence; its odd byte is read on its own
        return std::nullopt;
    }
    const std::string params = bytes_.substr(2, i - 2);
    bytes_.erase(0, i + 1);
    if (linuxFunctionKey) return AsInput(LinuxFunctionKey(final));
    if (!csi) return AsInput(Ss3Key(final));
    if (auto key = CsiKey(params, final)) return AsInput(key);
    // A control sequence that is no key is the terminal's reply.
    return TerminalReply{'[', params, final};
}

// A control string, ended by ST (ESC \) or BEL: a reply. An escape byte
// inside it that starts no ST cuts it off; an unfinished one is Alt with a
// key once no more comes.
std::optional<TerminalInput> KeyDecoder::ControlString(bool idle) {
    const char introducer = bytes_[1];
    std::size_t end = bytes_.find_first_of("\x1b\a", 2);
    if (end != std::string::npos && bytes_[end] == '\a') {
        TerminalReply reply{introducer, bytes_.substr(2, end - 2), 0};
        bytes_.erase(0, end + 1);
        return reply;
    }
    if (end != std::string::npos && end + 1 < bytes_.size()) {
        if (bytes_[end + 1] != '\\') {
            bytes_.erase(0, end);
            return std::nullopt;
        }
        TerminalReply reply{introducer, bytes_.substr(2, end - 2), 0};
        bytes_.erase(0, end + 2);
        return reply;
    }
    if (!idle && bytes_.size() < MaxStringLength) return std::nullopt;
    bytes_.erase(0, 2);
    return std::nullopt;
}

}  // namespace frontend
