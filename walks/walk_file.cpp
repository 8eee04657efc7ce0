#include "walks/walk_file.h"

#include <algorithm>

namespace walks {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::vector<ScriptedKey>> ParseWalk(std::string_view text, std::string& error) {
    // A byte-order mark, as some editors write one, is not a key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<ScriptedKey> keys;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        std::size_t i = 0;
        while (i < line.size()) {
            if (IsBlank(line[i])) {
                ++i;
                continue;
            }
            std::size_t tokenEnd = i;
            while (tokenEnd < line.size() && !IsBlank(line[tokenEnd])) ++tokenEnd;
            auto key = ParseKeyToken(line.substr(i, tokenEnd - i), error);
            if (!key) {
                error = "line " + std::to_string(lineNumber) + ": " + error;
                return std::nullopt;
            }
            if (key->count > 0) keys.push_back(*key);
            i = tokenEnd;
        }
    }
    return keys;
}

std::string WalkLevelLine(const WalkLevel& level) {
    std::string line = "# level ";
    for (char c : level.name) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return line + " sha256 " + level.sha256 + "\n";
}

std::optional<WalkLevel> FindWalkLevel(std::string_view text) {
    constexpr std::string_view start = "# level ", digest = " sha256 ";
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t at = line.rfind(digest);
        if (line.substr(0, start.size()) != start || at == std::string_view::npos || at < start.size()) continue;
        std::string_view hex = line.substr(at + digest.size());
        if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) continue;
        return WalkLevel{std::string(line.substr(start.size(), at - start.size())), std::string(hex)};
    }
    return std::nullopt;
}

bool SameKey(const pc::KeyPress& a, const pc::KeyPress& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count && i < 2; ++i)
        if (a.codes[i] != b.codes[i]) return false;
    return true;
}

std::vector<pc::KeyPress> ExpandKeys(const std::vector<ScriptedKey>& keys) {
    std::vector<pc::KeyPress> presses;
    for (const ScriptedKey& k : keys) presses.insert(presses.end(), k.count, k.key);
    return presses;
}

WalkRecorder::WalkRecorder(std::string header) : text_(std::move(header)) {
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    headerSize_ = lineStart_ = text_.size();
}

void WalkRecorder::SetHeader(std::string header) {
    if (!header.empty() && header.back() != '\n') header += '\n';
    const std::size_t keys = lineStart_ - headerSize_;
    text_.replace(0, headerSize_, header);
    headerSize_ = header.size();
    lineStart_ = headerSize_ + keys;
}

void WalkRecorder::Press(const pc::KeyPress& key) {
    if (IsRestart(key)) {
        PressOne(RestartPress);
    } else if (key.count == 1) {
        PressOne(pc::KeyPress::Char(key.codes[0]));
    } else if (key.codes[0] == 0) {
        PressOne(pc::KeyPress::Extended(key.codes[1]));
    } else {
        // Not an extended key: the program reads the same two codes from
        // two lone ones.
        PressOne(pc::KeyPress::Char(key.codes[0]));
        PressOne(pc::KeyPress::Char(key.codes[1]));
    }
}

void WalkRecorder::PressOne(const pc::KeyPress& key) {
    if (run_ > 0 && SameKey(key, last_) && run_ < MaxRepeat) {
        ++run_;
    } else {
        if (run_ > 0) lineStart_ = text_.size();
        last_ = key;
        run_ = 1;
    }
    text_.resize(lineStart_);
    text_ += KeyToken(key);
    if (run_ > 1) {
        text_ += '*';
        text_ += std::to_string(run_);
    }
    text_ += '\n';
}

bool EndsTheWalk(const pc::KeyPress& key) {
    if (key.count == 1) return key.codes[0] == 27;
    return key.count == 2 && key.codes[0] == 0 && key.codes[1] == 27;
}

std::vector<ScriptedKey> WithoutFinalEnd(std::vector<ScriptedKey> keys) {
    while (!keys.empty() && (keys.back().count == 0 || EndsTheWalk(keys.back().key))) keys.pop_back();
    return keys;
}

WalkPlayer::WalkPlayer(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {
    for (const ScriptedKey& k : keys_) total_ += k.count;
}

std::optional<pc::KeyPress> WalkPlayer::Next() {
    while (index_ < keys_.size() && used_ == keys_[index_].count) {
        ++index_;
        used_ = 0;
    }
    if (index_ == keys_.size()) return std::nullopt;
    ++used_;
    ++played_;
    return keys_[index_].key;
}

bool WalkPlayer::Done() const { return played_ == total_; }

namespace {

// A decimal of digits with at most one point and at least one digit, as
// its whole part and its fraction: no leading zeros in the one, no trailing
// zeros in the other.
bool SplitDecimal(std::string_view text, std::string_view& whole, std::string_view& fraction) {
    const std::size_t point = text.find('.');
    whole = text.substr(0, point);
    fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return false;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    return true;
}

}  // namespace

std::optional<double> ParseRate(std::string_view text, std::string& error) {
    // Read by hand so that no locale changes what is accepted, and compared
    // with the bounds as written, however many digits it has.
    std::string_view whole, fraction;
    bool ok = SplitDecimal(text, whole, fraction);
    // From 0.1 (no whole part, a first decimal that is not 0) to 1000 (four
    // digits at most, and exactly 1000 with nothing after the point).
    if (ok && whole.empty()) ok = !fraction.empty() && fraction.front() != '0';
    if (ok) ok = whole.size() < 4 || (whole == "1000" && fraction.empty());
    if (!ok) {
        error = "bad rate " + QuoteToken(text) + " (keys per second, 0.1 to 1000)";
        return std::nullopt;
    }
    // Its digits as a whole number over a power of ten, both exact in a
    // double (fifteen digits at most: those past them change nothing a
    // rate does), so that the quotient is the nearest double.
    double digits = 0, divisor = 1;
    for (char c : whole) digits = digits * 10 + (c - '0');
    for (char c : fraction.substr(0, 15 - whole.size())) {
        digits = digits * 10 + (c - '0');
        divisor *= 10;
    }
    return digits / divisor;
}

}  // namespace walks
