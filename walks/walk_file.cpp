#include "walks/walk_file.h"

#include <algorithm>
#include <cmath>

namespace walks {

namespace {

// A carriage return counts as blank, so files with CRLF line ends read the same. The newline is
// absent because ParseWalk has split the lines by then.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::vector<ScriptedKey>> ParseWalk(std::string_view text, std::string& error) {
    // A byte-order mark, as some editors write one, is not a key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    KeysBuilder keys;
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
            keys.Add(*key);
            i = tokenEnd;
        }
    }
    return keys.Take();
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

// Each press takes an element, so up*1000000000 asks for a billion of them; WalkPlayer keeps the
// runs instead.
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

void WalkRecorder::Press(const pc::KeyPress& key, std::optional<Ticks> at) {
    if (at || timed_) {
        // Times never go back; a press without one on a timed walk comes at
        // once.
        lastAt_ = std::max(lastAt_, std::min(at.value_or(lastAt_), MaxWalkTime));
        timed_ = true;
    }
    auto one = [&](const pc::KeyPress& press) {
        if (timed_) PressTimed(press, lastAt_);
        else PressOne(press);
    };
    if (IsRestart(key)) {
        one(RestartPress);
    } else if (key.count == 1) {
        one(pc::KeyPress::Char(key.codes[0]));
    } else if (key.codes[0] == 0) {
        one(pc::KeyPress::Extended(key.codes[1]));
    } else {
        // Not an extended key: the program reads the same two codes from
        // two lone ones.
        one(pc::KeyPress::Char(key.codes[0]));
        one(pc::KeyPress::Char(key.codes[1]));
    }
}

// With an empty header, the presses up, up, left go like this: up is written, then cut back to
// offset 0 and written as up*2, then left starts a line at offset 5. A run that has reached
// MaxRepeat also gives way to a new line, since ParseKeyToken takes no larger count.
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

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The pace in [low, high] (ten-thousandths) with the fewest decimals,
// nearest to estimate among those.
std::int64_t ChoosePace(std::int64_t low, std::int64_t high, double estimate) {
    for (std::int64_t step : {100, 10, 1}) {
        const std::int64_t first = -FloorDiv(-low, step) * step, last = FloorDiv(high, step) * step;
        if (first > last) continue;
        const auto nearest = static_cast<std::int64_t>(std::llround(estimate / static_cast<double>(step))) * step;
        return std::clamp(nearest, first, last);
    }
    return low;
}

}  // namespace

Ticks WalkRecorder::WrittenTime() const {
    const TimedRun& r = timedRun_;
    if (r.count == 0) return r.before;
    return AddTicks(r.first, (r.count - 1) / r.group * r.pace);
}

void WalkRecorder::PressTimed(const pc::KeyPress& key, Ticks at) {
    TimedRun& r = timedRun_;
    const bool same = r.count > 0 && SameKey(key, r.key) && r.count < MaxRepeat;
    if (same && (JoinAsGroups(at) || JoinRun(at))) {
        WriteRun();
        return;
    }
    if (same && r.count == 2) {
        // The second press starts the run of repeats.
        const Ticks second = r.last;
        r.count = 1;
        WriteRun();
        EndLine();
        StartRun(key, second);
        if (JoinRun(at)) {
            WriteRun();
            return;
        }
    }
    if (r.count > 0) EndLine();
    StartRun(key, at);
    WriteRun();
}

// The last line stays as it is; the next press starts a new one.
void WalkRecorder::EndLine() {
    lineStart_ = text_.size();
    timedRun_.before = WrittenTime();
    timedRun_.count = 0;
}

void WalkRecorder::StartRun(const pc::KeyPress& key, Ticks at) {
    TimedRun& r = timedRun_;
    r.key = key;
    r.count = 1;
    r.first = AddTicks(r.before, ToHundredths(at > r.before ? at - r.before : 0) * TicksPerHundredth);
    r.pace = 0;
    r.group = 1;
    r.paceLow = 0;
    r.paceHigh = static_cast<std::int64_t>(MaxPace / TicksPerPaceStep);
    r.firstTaken = r.last = at;
}

// The press taken at at joins the run if a pace keeps every press within
// a hundredth of the time it was taken: press j at first + j / group * pace.
bool WalkRecorder::JoinRun(Ticks at) {
    TimedRun& r = timedRun_;
    constexpr auto Step = static_cast<std::int64_t>(TicksPerPaceStep);
    constexpr auto Hundredth = static_cast<std::int64_t>(TicksPerHundredth);
    const auto q = static_cast<std::int64_t>(r.count / r.group);
    const std::int64_t since = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(r.first);
    if (q == 0) {
        // In the first group: with the first press.
        if (since >= Hundredth || since <= -Hundredth) return false;
        r.last = at;
        ++r.count;
        return true;
    }
    // q * pace * Step strictly within a hundredth of since.
    const std::int64_t low = std::max(r.paceLow, FloorDiv(since - Hundredth, q * Step) + 1);
    const std::int64_t high = std::min(r.paceHigh, -FloorDiv(-(since + Hundredth), q * Step) - 1);
    if (low > high || high < 0) return false;
    const std::int64_t pace =
        ChoosePace(std::max<std::int64_t>(low, 0), high, static_cast<double>(since) / static_cast<double>(q * Step));
    r.paceLow = std::max<std::int64_t>(low, 0);
    r.paceHigh = high;
    r.pace = static_cast<Ticks>(pace) * TicksPerPaceStep;
    r.last = at;
    ++r.count;
    return true;
}

// A run of presses that came within two hundredths, then this one a
// hundredth or more after the last: the presses so far are a group, at a
// written time on the hundredths from the press before the run that is
// within a hundredth of each (the nearest such to the run's first), and
// the run goes on a group at a time.
bool WalkRecorder::JoinAsGroups(Ticks at) {
    TimedRun& r = timedRun_;
    constexpr auto Hundredth = static_cast<std::int64_t>(TicksPerHundredth);
    const auto before = static_cast<std::int64_t>(r.before), first = static_cast<std::int64_t>(r.firstTaken),
               last = static_cast<std::int64_t>(r.last);
    if (r.count < 2 || r.group != 1 || last - first >= 2 * Hundredth ||
        static_cast<std::int64_t>(at) < last + Hundredth)
        return false;
    // Strictly within a hundredth of the first and the last press.
    const std::int64_t low = last - Hundredth, high = first + Hundredth;
    auto anchor = static_cast<std::int64_t>(r.first);
    if (anchor <= low || anchor >= high)
        anchor = std::max(before, before + (FloorDiv(low - before, Hundredth) + 1) * Hundredth);
    if (anchor <= low || anchor >= high) return false;
    const TimedRun was = r;
    r.first = static_cast<Ticks>(anchor);
    r.group = r.count;
    r.paceLow = 0;
    r.paceHigh = static_cast<std::int64_t>(MaxPace / TicksPerPaceStep);
    if (JoinRun(at)) return true;
    r = was;
    return false;
}

void WalkRecorder::WriteRun() {
    const TimedRun& r = timedRun_;
    text_.resize(lineStart_);
    const Ticks wait = r.first - r.before;
    // Appended piece by piece: g++ 12 at -O3 warns falsely of a sum of
    // strings that begins with a literal.
    if (r.count == 1 || wait != r.pace) {
        text_ += WaitTokens(wait);
        text_ += ' ';
    }
    text_ += KeyToken(r.key);
    if (r.count > 1) {
        text_ += '*';
        text_ += std::to_string(r.count);
        text_ += '@';
        text_ += SecondsText(r.pace, 4);
    }
    if (r.count > 1 && r.group > 1) {
        text_ += '/';
        text_ += std::to_string(r.group);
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

void WalkPlayer::Skip() {
    while (index_ < keys_.size() && used_ == keys_[index_].count) {
        ++index_;
        used_ = 0;
    }
}

std::optional<pc::KeyPress> WalkPlayer::Next() {
    Skip();
    if (index_ == keys_.size()) return std::nullopt;
    ++used_;
    ++played_;
    return keys_[index_].key;
}

std::optional<Ticks> WalkPlayer::NextDelay() const {
    std::size_t index = index_;
    std::uint64_t used = used_;
    while (index < keys_.size() && used == keys_[index].count) {
        ++index;
        used = 0;
    }
    if (index == keys_.size()) return std::nullopt;
    return PressDelay(keys_[index], used);
}

// True as soon as the last press is handed out, without a further Next; WalkHost::WaitKey relies
// on this to see the walk end.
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
