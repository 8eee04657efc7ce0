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

// Times in a walk, in ticks of 1/30000 s: a hundredth (a wait's step), a
// ten-thousandth (a pace's) and a fifteenth of a second (the pace of a key
// with no time of its own) are each a whole number of them.
using Ticks = std::uint64_t;
inline constexpr Ticks TicksPerSecond = 30000;
inline constexpr Ticks TicksPerHundredth = TicksPerSecond / 100;
inline constexpr Ticks TicksPerPaceStep = TicksPerSecond / 10000;
// A key with no time of its own comes a fifteenth of a second after the one
// before: 15 keys a second, as pillars --play plays a walk without times.
inline constexpr Ticks DefaultPace = TicksPerSecond / 15;
// The longest wait token (99999.99 s) and the longest pace (99999.9999 s).
inline constexpr Ticks MaxWait = 9'999'999 * TicksPerHundredth;
inline constexpr Ticks MaxPace = 999'999'999 * TicksPerPaceStep;
// The longest time a walk counts (about a year): sums of times stop there,
// so that no time overflows and no frame of a clip lasts longer.
inline constexpr Ticks MaxWalkTime = Ticks{1} << 40;

// a + b, held at MaxWalkTime.
Ticks AddTicks(Ticks a, Ticks b);
// Ticks to hundredths of a second, to the nearest (a half up).
std::uint64_t ToHundredths(Ticks t);

// A key press repeated some number of times, and when the presses come in
// a timed walk: the first wait after the press before (or after the first
// frame), the others group at a time, each group pace after the one before
// (a key held down: one press a repeat, or three with Shift in the
// window); without a wait the first comes a pace after too, and without a
// pace every press DefaultPace after the one before. An entry with no
// press (count 0) at the end of a walk holds the wait after its last key,
// until the walk ends.
struct ScriptedKey {
    pc::KeyPress key;
    std::uint64_t count;
    std::optional<Ticks> wait = std::nullopt;
    std::optional<Ticks> pace = std::nullopt;
    std::uint64_t group = 1;
};

// The time press number index (from 0) of key comes after the press before.
Ticks PressDelay(const ScriptedKey& key, std::uint64_t index);
// Whether any key of the walk has a time of its own (a wait or a pace).
bool IsTimed(const std::vector<ScriptedKey>& keys);

// Reads text as a decimal number of at most 12 digits, no sign, no blanks,
// up to max; false (value unset or partial) otherwise. The numbers of key
// tokens and of pillars-snap's adapter settings are read so.
bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value);

// The largest repeat count a key token takes.
inline constexpr std::uint64_t MaxRepeat = 1'000'000'000;

// Parses one key token: up, down, left, right, esc, enter, space, code:N,
// ext:N, one printable character or restart (RestartPress), optionally
// followed by *N and by @S (a pace of S seconds, to the ten-thousandth) or
// @S/G (G presses at a time, every S seconds); or wait:S, a wait of S
// seconds (to the hundredth), given as an entry with no press (count 0). On
// a bad token returns nothing and says why in error, naming the token.
std::optional<ScriptedKey> ParseKeyToken(std::string_view token, std::string& error);

// Seconds as walk files write them: the fewest decimals that say t exactly,
// up to decimals (2 for a wait, 4 for a pace), t rounded to that step.
std::string SecondsText(Ticks t, int decimals);
// The wait tokens for a wait of t (rounded to the hundredth): "wait:1.25",
// several of them ("wait:99999.99 wait:0.01") past the longest one.
std::string WaitTokens(Ticks t);

// Gathers parsed tokens into a walk's keys: waits add up and go to the next
// key with a press; one left at the end stays as the walk's end; keys
// without presses go.
class KeysBuilder {
public:
    void Add(const ScriptedKey& token);
    std::vector<ScriptedKey> Take();

private:
    std::vector<ScriptedKey> keys_;
    std::optional<Ticks> wait_;
};

// The token that ParseKeyToken reads back as this one key press ("restart"
// for RestartPress). A press of two codes that is not an extended key
// (first code not 0) has no token of its own; its first code is given, as
// code:N.
std::string KeyToken(const pc::KeyPress& key);

// A token as error messages show it: in quotes, odd bytes as \xNN, cut
// after 40 characters.
std::string QuoteToken(std::string_view token);

// Parses blank-separated key tokens (ParseKeyToken's) into a walk's keys
// (KeysBuilder's). On a bad token returns nothing and says why in error.
std::optional<std::vector<ScriptedKey>> ParseKeys(std::string_view text, std::string& error);

// Hands out the scripted keys in order, then Escape for ever, and keeps the
// walk's time: each press comes its PressDelay after the one before, the
// first Escape after the walk's end wait (else DefaultPace), every later
// one DefaultPace after the one before.
class KeyFeed {
public:
    explicit KeyFeed(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}
    pc::KeyPress Next();
    // When the press Next() handed out last comes: the sum of the delays so
    // far, from the first frame (0 before any press).
    Ticks Now() const { return now_; }

private:
    std::vector<ScriptedKey> keys_;
    std::size_t index_ = 0;
    std::uint64_t used_ = 0;
    Ticks now_ = 0;
    bool ended_ = false;
};

}  // namespace walks
