// The bytes a terminal sends, turned into keys and replies. All that comes
// from the terminal passes through here, so this is where a key is told
// apart from the rest: a key for the program (a BIOS key code), a key of the
// front end's own (which never becomes a BIOS key code, so the program can
// never receive it), or the terminal's reply to a query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/host.h"

namespace frontend {

// A lone escape byte is the Escape key when nothing follows it this soon.
inline constexpr int EscapeWaitMs = 50;

// The front end's own keys: F12 saves the frame on screen; F11 starts and
// stops a clip of the frames shown; F2 shows the window's map, and there is
// none in the terminal.
enum class FrontEndKey { Screenshot, Map, Clip };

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

class KeyDecoder {
public:
    void Feed(std::string_view bytes) { bytes_ += bytes; }

    // The next key or reply in the bytes fed so far. Bytes that may be the
    // start of a longer sequence wait for more, unless idle says no more
    // came in time: then an escape byte on its own is the Escape key.
    std::optional<TerminalInput> NextInput(bool idle);

    // The next key, passing over replies.
    std::optional<Keystroke> Next(bool idle);

    // Bytes are waiting for the rest of a sequence.
    bool Waiting() const { return !bytes_.empty(); }

private:
    // Each step reads what the bytes start with: it takes the bytes of a
    // key or reply and hands that out, takes bytes that stand for nothing,
    // or takes nothing while they may be the start of something longer.
    std::optional<TerminalInput> DecodeOne(bool idle);
    std::optional<TerminalInput> PlainByte();
    std::optional<TerminalInput> LoneEscape(bool idle);
    std::optional<TerminalInput> ControlSequence(bool idle);
    std::optional<TerminalInput> ControlString(bool idle);

    std::string bytes_;
};

}  // namespace frontend
