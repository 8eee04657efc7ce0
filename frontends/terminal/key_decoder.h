// The bytes a terminal sends, turned into keys and replies. All that comes
// from the terminal passes through here, so this is where a key is told
// apart from the rest: a key for the program (a BIOS key code), a key of the
// front end's own (which never becomes a BIOS key code, so the program can
// never receive it), or the terminal's reply to a query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/host.h"

namespace frontends::terminal {

// A lone escape byte is the Escape key when nothing follows it this soon
// (as long as vim's defaults wait), so that an arrow key's bytes that come
// apart over a slow link are still the arrow. Where the bytes of a sequence
// have come further apart, the terminal view waits twice the widest gap
// seen, up to MaxEscapeWaitMs (as long as ncurses waits).
inline constexpr int EscapeWaitMs = 100;
inline constexpr int MaxEscapeWaitMs = 1000;

// The front end's own keys: F12 saves the frame on screen; F11 starts and
// stops a clip of the frames shown; F2 shows the window's map, and there is
// none in the terminal; F1 shows the keys; Home starts the walk again.
enum class FrontEndKey { Screenshot, Map, Clip, Help, Restart };

// A key typed on the terminal: one for the program, or one for the front end.
using Keystroke = std::variant<pc::KeyPress, FrontEndKey>;

// A report the terminal sends in answer to a query, as the key decoder
// finds it among the keys: a control sequence (introducer '[', its
// parameters and intermediates in body, then final), or a control string
// (introducer '_' APC, 'P' DCS, ']' OSC, '^' PM or 'X' SOS, its text in
// body).
struct TerminalReply {
    char introducer = '[';
    std::string body;
    char final = 0;
    bool operator==(const TerminalReply&) const = default;
};

// What the terminal sends: a key for the program, a key for the front end,
// or a reply to a query.
using TerminalInput = std::variant<pc::KeyPress, FrontEndKey, TerminalReply>;

// The key an input is; nothing for a reply.
std::optional<Keystroke> KeystrokeOf(const TerminalInput& input);

// The longest escape sequence or control string from the terminal that is
// waited for: no key or reply comes near it. One that grows longer is
// dropped, and so is the rest of it as it comes.
inline constexpr std::size_t MaxSequenceLength = 1 << 16;

class KeyDecoder {
public:
    void Feed(std::string_view bytes);

    // The next key or reply in the bytes fed so far. Bytes that may be the
    // start of a longer sequence wait for more, unless idle says no more
    // came in time: then an escape byte on its own is the Escape key. Each
    // byte is looked at once however many reads a sequence takes, so a
    // terminal sending garbage costs no more than its bytes.
    std::optional<TerminalInput> NextInput(bool idle);

    // The next key, passing over replies.
    std::optional<Keystroke> Next(bool idle);

    // Bytes are waiting for the rest of a sequence.
    bool Waiting() const { return head_ < bytes_.size(); }

private:
    // What is dropped of an overlong sequence until its end comes.
    enum class Dropping { Nothing, Sequence, String };

    // Each step reads what the bytes start with: it takes the bytes of a
    // key or reply and hands that out, takes bytes that stand for nothing,
    // or takes nothing while they may be the start of something longer.
    std::optional<TerminalInput> DecodeOne(bool idle);
    std::optional<TerminalInput> PlainByte();
    std::optional<TerminalInput> LoneEscape(bool idle);
    std::optional<TerminalInput> ControlSequence(bool idle);
    std::optional<TerminalInput> ControlString(bool idle);
    void DropRest();

    // The bytes not yet read, and taking n of them.
    std::string_view Rest() const { return std::string_view(bytes_).substr(head_); }
    void Take(std::size_t n) {
        head_ += n;
        scanned_ = 0;
    }

    std::string bytes_;         // bytes_[head_...] are still to be read
    std::size_t head_ = 0;
    std::size_t scanned_ = 0;   // of the sequence at head_, the bytes looked through for its end
    Dropping dropping_ = Dropping::Nothing;
};

}  // namespace frontends::terminal
