/*
 * Translates between key token text and ScriptedKey entries, and plays the entries out with their
 * times in whole ticks. ParseKeys splits text at blanks, ParseKeyToken reads each piece, and
 * KeysBuilder folds waits into the key that follows. KeyFeed then steps through the list one press
 * at a time, adding each PressDelay to its clock. KeyToken, SecondsText and WaitTokens write the
 * text form back. AddTicks caps the sums, so long walks stop at MaxWalkTime instead of wrapping.
 */
#include "walks/key_tokens.h"

#include <algorithm>
#include <charconv>

namespace walks {

bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    // Twelve digits fit easily in 64 bits, so max is the only range that matters. Leading zeros
    // count towards the twelve.
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value <= max;
}

Ticks AddTicks(Ticks a, Ticks b) {
    // Testing a first keeps MaxWalkTime - a from wrapping, and comparing b with the remainder
    // avoids forming a sum that could overflow.
    if (a >= MaxWalkTime || b >= MaxWalkTime - a) return MaxWalkTime;
    return a + b;
}

// A hundredth is 300 ticks: 449 ticks give (449 + 150) / 300 = 1, while 450 give 2.
std::uint64_t ToHundredths(Ticks t) { return (t + TicksPerHundredth / 2) / TicksPerHundredth; }

// A wait replaces the pace for the first press only. With a group of 3, presses 0, 3 and 6 come a
// pace after the one before and the others at the same moment as it. The max keeps a group of 0
// from dividing by zero.
Ticks PressDelay(const ScriptedKey& key, std::uint64_t index) {
    if (index == 0 && key.wait) return *key.wait;
    if (!key.pace) return DefaultPace;
    return index % std::max<std::uint64_t>(key.group, 1) == 0 ? *key.pace : 0;
}

bool IsTimed(const std::vector<ScriptedKey>& keys) {
    for (const ScriptedKey& k : keys)
        if (k.wait || k.pace) return true;
    return false;
}

namespace {

// Powers of ten up to the ten-thousandth a pace is given to.
constexpr Ticks Tens[] = {1, 10, 100, 1000, 10000};

// Seconds as a wait or a pace gives them: up to five digits, then up to
// decimals more after a point; false otherwise or past max.
bool ParseSeconds(std::string_view text, int decimals, Ticks max, Ticks& value) {
    // Without a point, substr up to npos takes the whole text as the seconds.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    std::uint64_t seconds = 0, part = 0;
    // ParseNumber would let leading zeros through, so the length is tested too: "000001" is
    // refused.
    if (!ParseNumber(whole, 99999, seconds) || whole.size() > 5) return false;
    if (point != std::string_view::npos) {
        // A point must have digits after it, so "3." is refused.
        if (fraction.empty() || fraction.size() > static_cast<std::size_t>(decimals) ||
            !ParseNumber(fraction, 9999, part))
            return false;
        // Scales the fraction to ten-thousandths: "25" becomes 25 * 100 = 2500, which is 7500
        // ticks. This needs decimals to be at most 4.
        part *= Tens[4 - fraction.size()];
    }
    value = seconds * TicksPerSecond + part * TicksPerPaceStep;
    return value <= max;
}

struct Named {
    std::string_view name;
    pc::KeyPress key;
};
// Used for both reading and writing tokens, so a name written by KeyToken is one ParseKey knows.
constexpr Named NamedKeys[] = {
    {"up", pc::KeyPress::Extended(72)},   {"down", pc::KeyPress::Extended(80)},
    {"left", pc::KeyPress::Extended(75)}, {"right", pc::KeyPress::Extended(77)},
    {"esc", pc::KeyPress::Char(27)},      {"enter", pc::KeyPress::Char(13)},
    {"space", pc::KeyPress::Char(32)},
};

constexpr std::string_view RestartToken = "restart";

std::optional<pc::KeyPress> ParseKey(std::string_view t) {
    for (const Named& n : NamedKeys)
        if (t == n.name) return n.key;
    if (t == RestartToken) return RestartPress;
    std::uint64_t n;
    if (t.substr(0, 5) == "code:" && ParseNumber(t.substr(5), 255, n))
        return pc::KeyPress{1, {static_cast<std::uint8_t>(n), 0}};
    if (t.substr(0, 4) == "ext:" && ParseNumber(t.substr(4), 255, n))
        return pc::KeyPress::Extended(static_cast<std::uint8_t>(n));
    if (t.size() == 1 && t[0] > ' ' && t[0] < 127) return pc::KeyPress::Char(static_cast<std::uint8_t>(t[0]));
    return std::nullopt;
}

}  // namespace

std::string QuoteToken(std::string_view token) {
    // Shown as typed, except bytes that a terminal would act on or garble;
    // a very long token is cut.
    constexpr std::size_t Shown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < token.size() && i < Shown; ++i) {
        // The unsigned type keeps bytes of 128 and up from turning negative, which would break
        // both the range test and the hex lookup.
        auto c = static_cast<unsigned char>(token[i]);
        if (c >= ' ' && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (token.size() > Shown) out += "...";
    return out + "\"";
}

std::optional<ScriptedKey> ParseKeyToken(std::string_view token, std::string& error) {
    if (token.substr(0, 5) == "wait:") {
        Ticks wait = 0;
        if (!ParseSeconds(token.substr(5), 2, MaxWait, wait)) {
            error = "bad wait in key token " + QuoteToken(token) + " (seconds to the hundredth, up to 99999.99)";
            return std::nullopt;
        }
        // The zero count marks this as a pure wait; EscapeKey only fills the field and is not
        // pressed.
        return ScriptedKey{pc::EscapeKey, 0, wait};
    }
    std::string_view name = token;
    std::uint64_t count = 1;
    std::optional<Ticks> pace;
    std::uint64_t group = 1;
    // A trailing @S or @S/G paces the presses, then a trailing *N repeats
    // the key; a lone "@" or "*" is the character itself.
    auto at = name.rfind('@');
    // Requiring a position past 0 leaves a first "@" as the key, so "@@1" is the character @ paced
    // at one second.
    if (at != std::string_view::npos && at > 0) {
        const std::string_view text = name.substr(at + 1), seconds = text.substr(0, text.find('/'));
        Ticks every = 0;
        if (!ParseSeconds(seconds, 4, MaxPace, every) ||
            (seconds.size() < text.size() &&
             (!ParseNumber(text.substr(seconds.size() + 1), MaxRepeat, group) || group == 0))) {
            error = "bad pace in key token " + QuoteToken(token) +
                    " (S or S/N: every S seconds, to the ten-thousandth up to 99999.9999, N at a time)";
            return std::nullopt;
        }
        pace = every;
        name = name.substr(0, at);
    }
    auto star = name.rfind('*');
    if (star != std::string_view::npos && star > 0) {
        // A count of 0 is accepted here; KeysBuilder::Add drops such a key.
        if (!ParseNumber(name.substr(star + 1), MaxRepeat, count)) {
            error = "bad repeat count in key token " + QuoteToken(token);
            return std::nullopt;
        }
        name = name.substr(0, star);
    }
    auto key = ParseKey(name);
    if (!key) {
        error = "unknown key token " + QuoteToken(token);
        return std::nullopt;
    }
    return ScriptedKey{*key, count, std::nullopt, pace, group};
}

std::string SecondsText(Ticks t, int decimals) {
    // For 2 decimals a step is 300 ticks, so t = 31500 gives n = 105, split into "1" and "5";
    // padding makes that "1.05" rather than "1.5". decimals must be from 0 to 4.
    const Ticks step = TicksPerSecond / Tens[decimals];
    const Ticks n = (t + step / 2) / step;
    std::string text = std::to_string(n / Tens[decimals]);
    std::string fraction = std::to_string(n % Tens[decimals]);
    // Whole seconds leave here, so the loop that strips zeros always meets another digit to stop
    // at.
    if (fraction == "0") return text;
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    return text + "." + fraction;
}

std::string WaitTokens(Ticks t) {
    std::uint64_t hundredths = ToHundredths(t);
    constexpr std::uint64_t Longest = MaxWait / TicksPerHundredth;
    std::string tokens;
    // A wait of exactly the longest length stays one token, since the loop needs more than that. A
    // wait of zero still gives "wait:0".
    for (; hundredths > Longest; hundredths -= Longest) {
        tokens += "wait:";
        tokens += SecondsText(MaxWait, 2);
        tokens += ' ';
    }
    tokens += "wait:";
    tokens += SecondsText(hundredths * TicksPerHundredth, 2);
    return tokens;
}

void KeysBuilder::Add(const ScriptedKey& token) {
    if (token.count == 0) {
        if (token.wait) wait_ = AddTicks(wait_.value_or(0), *token.wait);
        return;
    }
    ScriptedKey key = token;
    // Pending waits are added to the key's own: "wait:1 wait:0.5 a" leaves a with a wait of 1.5
    // seconds. Clearing wait_ afterwards keeps the next key from getting it again.
    if (wait_) key.wait = AddTicks(*wait_, key.wait.value_or(0));
    wait_.reset();
    keys_.push_back(key);
}

// Moves the list out, so a builder serves for one walk.
std::vector<ScriptedKey> KeysBuilder::Take() {
    if (wait_) keys_.push_back(ScriptedKey{pc::EscapeKey, 0, *wait_});
    wait_.reset();
    return std::move(keys_);
}

bool IsRestart(const pc::KeyPress& key) { return key.count == 0; }

std::string KeyToken(const pc::KeyPress& key) {
    if (IsRestart(key)) return std::string(RestartToken);
    // A leading code of 0 with a second code marks an extended key. A single code 0 falls through
    // and is written "code:0".
    if (key.count >= 2 && key.codes[0] == 0) {
        for (const Named& n : NamedKeys)
            if (n.key.count == 2 && n.key.codes[1] == key.codes[1]) return std::string(n.name);
        return "ext:" + std::to_string(key.codes[1]);
    }
    std::uint8_t c = key.codes[0];
    for (const Named& n : NamedKeys)
        if (n.key.count == 1 && n.key.codes[0] == c) return std::string(n.name);
    // '#' starts a comment in a walk file, so it is written by its code.
    if (key.count == 1 && c > ' ' && c < 127 && c != '#') return std::string(1, static_cast<char>(c));
    return "code:" + std::to_string(c);
}

std::optional<std::vector<ScriptedKey>> ParseKeys(std::string_view text, std::string& error) {
    KeysBuilder keys;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r')
            ++end;
        auto key = ParseKeyToken(text.substr(i, end - i), error);
        if (!key) return std::nullopt;
        i = end;
        keys.Add(*key);
    }
    return keys.Take();
}

pc::KeyPress KeyFeed::Next() {
    // Passes over used-up entries and also those with count 0, as used_ is 0 there. The closing
    // wait is therefore never pressed; its time is read from keys_.back() below.
    while (index_ < keys_.size() && used_ == keys_[index_].count) {
        ++index_;
        used_ = 0;
    }
    if (index_ == keys_.size()) {
        Ticks delay = DefaultPace;
        // ended_ lets the closing wait count once, for the first Escape only.
        if (!ended_ && !keys_.empty() && keys_.back().count == 0 && keys_.back().wait) delay = *keys_.back().wait;
        ended_ = true;
        now_ = AddTicks(now_, delay);
        return pc::EscapeKey;
    }
    // used_ is the index of this press, so it is advanced only after the delay is worked out. For
    // "a*2" the clock reads 2000 and 4000, then 6000 at the first Escape.
    now_ = AddTicks(now_, PressDelay(keys_[index_], used_));
    ++used_;
    return keys_[index_].key;
}

}  // namespace walks
