#include "walks/walk_file.h"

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

WalkRecorder::WalkRecorder(std::string header) : text_(std::move(header)), lineStart_(text_.size()) {
    if (!text_.empty() && text_.back() != '\n') {
        text_ += '\n';
        lineStart_ = text_.size();
    }
}

void WalkRecorder::Press(const pc::KeyPress& key) {
    if (key.count == 0) return;
    if (key.count == 1) {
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

std::optional<double> ParseRate(std::string_view text, std::string& error) {
    // Digits with at most one decimal point, read by hand so that no locale
    // changes what is accepted.
    double whole = 0, divisor = 1;
    bool point = false, digits = false, ok = !text.empty() && text.size() <= 16;
    for (char c : text) {
        if (!ok) break;
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) divisor *= 10;
            whole = whole * 10 + (c - '0');
        } else {
            ok = false;
        }
    }
    double rate = whole / divisor;
    if (!ok || !digits || rate < 0.1 || rate > 1000) {
        error = "bad rate " + QuoteToken(text) + " (keys per second, 0.1 to 1000)";
        return std::nullopt;
    }
    return rate;
}

}  // namespace walks
