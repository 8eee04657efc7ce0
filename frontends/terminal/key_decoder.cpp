#include "frontends/terminal/key_decoder.h"

#include <algorithm>

namespace frontends::terminal {

namespace {

constexpr unsigned char Esc = 27;

pc::KeyPress Extended(std::uint8_t scan) { return pc::KeyPress::Extended(scan); }

// Function key n (1-12). F1, F2, F11 and F12 are the front end's.
Keystroke FunctionKey(int n) {
    if (n == 1) return FrontEndKey::Help;
    if (n == 2) return FrontEndKey::Map;
    if (n == 11) return FrontEndKey::Clip;
    if (n == 12) return FrontEndKey::Screenshot;
    return Extended(static_cast<std::uint8_t>(n <= 10 ? 58 + n : 133 + n - 11));  // F1 is 59, F11 133
}

// The cursor keys, Home, End and keypad 5 end both ESC [ and ESC O
// sequences with the same letter. Home is the front end's.
std::optional<Keystroke> CursorKey(char final) {
    switch (final) {
        case 'A': return Extended(72);
        case 'B': return Extended(80);
        case 'C': return Extended(77);
        case 'D': return Extended(75);
        case 'H': return FrontEndKey::Restart;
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
        case 1: case 7: return FrontEndKey::Restart;  // Home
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

// A control sequence's parameters and intermediates, and the byte ending it.
bool IsParameterByte(char c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
    // The bytes read so far go once they are half of what is kept, so that
    // each byte is moved a bounded number of times.
    if (head_ > 0 && head_ * 2 >= bytes_.size()) {
        bytes_.erase(0, head_);
        head_ = 0;
    }
    bytes_ += bytes;
}

std::optional<TerminalInput> KeyDecoder::NextInput(bool idle) {
    while (head_ < bytes_.size()) {
        if (dropping_ != Dropping::Nothing) {
            DropRest();
            continue;
        }
        std::size_t before = head_;
        if (auto input = DecodeOne(idle)) return input;
        if (head_ == before && dropping_ == Dropping::Nothing) return std::nullopt;  // waiting for the rest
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
    std::string_view s = Rest();
    if (static_cast<unsigned char>(s[0]) != Esc) return PlainByte();
    if (s.size() == 1) return LoneEscape(idle);
    char second = s[1];
    if (second == '[' || second == 'O') return ControlSequence(idle);
    if (IsStringIntroducer(second)) return ControlString(idle);
    if (second == Esc) {  // Escape, then whatever the second escape byte starts
        Take(1);
        return pc::EscapeKey;
    }
    // Alt with a key: no code for the program.
    Take(2);
    return std::nullopt;
}

std::optional<TerminalInput> KeyDecoder::PlainByte() {
    auto b = static_cast<unsigned char>(bytes_[head_]);
    Take(1);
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
    Take(1);
    return pc::EscapeKey;
}

// ESC [ or ESC O, parameters and intermediates, a final byte.
std::optional<TerminalInput> KeyDecoder::ControlSequence(bool idle) {
    std::string_view s = Rest();
    const bool csi = s[1] == '[';
    std::size_t i = 2;
    const bool linuxFunctionKey = csi && i < s.size() && s[i] == '[';  // ESC [ [ A..E
    if (linuxFunctionKey) ++i;
    // On from where the last look stopped, as far as a sequence may go.
    const std::size_t limit = std::min(s.size(), MaxSequenceLength);
    if (!linuxFunctionKey) {
        i = std::max(i, scanned_);
        while (i < limit && IsParameterByte(s[i])) ++i;
    }
    if (i == limit) {
        // No key or reply is this long: it goes, and the rest of it with it.
        if (limit == MaxSequenceLength) {
            Take(limit);
            dropping_ = Dropping::Sequence;
            return std::nullopt;
        }
        // What came is no complete sequence (yet).
        scanned_ = i;
        return LoneEscape(idle);
    }
    const char final = s[i];
    if (!IsFinalByte(final)) {
        Take(i);  // a broken sequence; its odd byte is read on its own
        return std::nullopt;
    }
    const std::string_view params = s.substr(2, i - 2);
    std::optional<TerminalInput> input;
    if (linuxFunctionKey) input = AsInput(LinuxFunctionKey(final));
    else if (!csi) input = AsInput(Ss3Key(final));
    else if (auto key = CsiKey(params, final)) input = AsInput(key);
    // A control sequence that is no key is the terminal's reply.
    else input = TerminalReply{'[', std::string(params), final};
    Take(i + 1);
    return input;
}

// A control string, ended by ST (ESC \) or BEL: a reply. An escape byte
// inside it that starts no ST cuts it off; an unfinished one is Alt with a
// key once no more comes.
std::optional<TerminalInput> KeyDecoder::ControlString(bool idle) {
    std::string_view s = Rest();
    const char introducer = s[1];
    const std::size_t limit = std::min(s.size(), MaxSequenceLength);
    std::size_t end = s.substr(0, limit).find_first_of("\x1b\a", std::max<std::size_t>(2, scanned_));
    if (end == std::string_view::npos) {
        // Far longer than any reply: it goes, and the rest of it as it comes.
        if (limit == MaxSequenceLength) {
            Take(limit);
            dropping_ = Dropping::String;
            return std::nullopt;
        }
        scanned_ = s.size();
    } else if (s[end] == '\a') {
        TerminalReply reply{introducer, std::string(s.substr(2, end - 2)), 0};
        Take(end + 1);
        return reply;
    } else if (end + 1 < s.size()) {
        if (s[end + 1] != '\\') {
            Take(end);
            return std::nullopt;
        }
        TerminalReply reply{introducer, std::string(s.substr(2, end - 2)), 0};
        Take(end + 2);
        return reply;
    } else {
        scanned_ = end;  // an escape byte last, which may start ST
    }
    if (!idle) return std::nullopt;
    Take(2);
    return std::nullopt;
}

// The rest of an overlong sequence as far as it has come: a control
// sequence's parameters and its final byte; a control string's text and the
// BEL ending it, or up to the escape byte that ends or cuts it off.
void KeyDecoder::DropRest() {
    std::string_view s = Rest();
    std::size_t i = 0;
    if (dropping_ == Dropping::Sequence) {
        while (i < s.size() && IsParameterByte(s[i])) ++i;
        if (i < s.size()) {
            if (IsFinalByte(s[i])) ++i;
            dropping_ = Dropping::Nothing;
        }
    } else {
        while (i < s.size() && s[i] != static_cast<char>(Esc) && s[i] != '\a') ++i;
        if (i < s.size()) {
            if (s[i] == '\a') ++i;
            dropping_ = Dropping::Nothing;
        }
    }
    Take(i);
}

}  // namespace frontends::terminal
