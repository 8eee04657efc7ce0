// Key tokens, the keys of pillars-snap --keys and of walk files: parsed,
// written back, and handed out one key press at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace walks {

// Not a key: the walk starts again from the start here, as a new run of the
// program (the token "restart"). The program never reads it: a front end
// that meets it resets the PC (pc::ResetPressed).
inline constexpr pc::KeyPress RestartPress{0, {0, 0}};
bool IsRestart(const pc::KeyPress& key);

// A key press repeated some number of times.
struct ScriptedKey {
    pc::KeyPress key;
    std::uint64_t count;
};

// Reads text as a decimal number of at most 12 digits, no sign, no blanks,
// up to max; false (value unset or partial) otherwise. The numbers of key
// tokens and of pillars-snap's adapter settings are read so.
bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value);

// The largest repeat count a key token takes.
inline constexpr std::uint64_t MaxRepeat = 1'000'000'000;

// Parses one key token: up, down, left, right, esc, enter, space, code:N,
// ext:N, one printable character, or restart (RestartPress), optionally
// followed by *N. On a bad
// token returns nothing and says why in error, naming the token.
std::optional<ScriptedKey> ParseKeyToken(std::string_view token, std::string& error);

// The token that ParseKeyToken reads back as this one key press ("restart"
// for RestartPress). A press of two codes that is not an extended key
// (first code not 0) has no token of its own; its first code is given, as
// code:N.
std::string KeyToken(const pc::KeyPress& key);

// A token as error messages show it: in quotes, odd bytes as \xNN, cut
// after 40 characters.
std::string QuoteToken(std::string_view token);

// Parses blank-separated key tokens: up, down, left, right, esc, enter,
// space, code:N, ext:N or one printable character, each optionally followed
// by *N. On a bad token returns nothing and says why in error.
std::optional<std::vector<ScriptedKey>> ParseKeys(std::string_view text, std::string& error);

// Hands out the scripted keys in order, then Escape for ever.
class KeyFeed {
public:
    explicit KeyFeed(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}
    pc::KeyPress Next();

private:
    std::vector<ScriptedKey> keys_;
    std::size_t index_ = 0;
    std::uint64_t used_ = 0;
};

}  // namespace walks
