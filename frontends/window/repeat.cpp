/*
 * Keeps for each held source its key and the time its next repeat is due: NextDue tells when that
 * is, and TakeDue gives one key a call and moves its source's time on. ReadStick makes a stick's
 * position into a speed for Interval.
 */
#include "frontends/window/repeat.h"

#include <algorithm>
#include <cmath>

namespace frontends::window {

void KeyRepeater::Hold(int source, pc::KeyPress key, Clock::time_point now, double speed, bool stick) {
    Held held{key, now, speed};
    held.due = now + (stick ? Interval(speed) : Clock::duration(RepeatDelay));
    held_[source] = held;
}

// The due time already set stays; the new speed counts from the repeat after it.
void KeyRepeater::SetSpeed(int source, double speed) {
    auto it = held_.find(source);
    if (it != held_.end()) it->second.speed = speed;
}

std::optional<pc::KeyPress> KeyRepeater::KeyOf(int source) const {
    auto it = held_.find(source);
    if (it == held_.end()) return std::nullopt;
    return it->second.key;
}

// Speed 0.5 gives 120 ms, or 40 running; the floor of 0.05 keeps speed 0 from dividing by zero.
KeyRepeater::Clock::duration KeyRepeater::Interval(double speed) const {
    const double ms = std::chrono::duration<double, std::milli>(RepeatInterval).count() /
                      std::max(speed, 0.05) / (running_ ? RunFactor : 1);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

std::optional<KeyRepeater::Clock::time_point> KeyRepeater::NextDue() const {
    std::optional<Clock::time_point> next;
    for (const auto& [source, held] : held_)
        if (!next || held.due < *next) next = held.due;
    return next;
}

std::optional<pc::KeyPress> KeyRepeater::TakeDue(Clock::time_point now) {
    auto first = held_.end();
    for (auto it = held_.begin(); it != held_.end(); ++it)
        if (it->second.due <= now && (first == held_.end() || it->second.due < first->second.due)) first = it;
    if (first == held_.end()) return std::nullopt;
    Held& held = first->second;
    // A wait that ran late does not bunch the repeats up behind it.
    held.due += Interval(held.speed);
    // Due at 100 ms but taken at 400, the next would be 160, already past, so it becomes 460.
    if (held.due <= now) held.due = now + Interval(held.speed);
    return held.key;
}

StickReading ReadStick(int value, int deadZonePercent) {
    // -32768 is cut to 32767, so travel ends at 1.
    const double travel = std::min(std::abs(value), 32767) / 32767.0;
    const double zone = std::clamp(deadZonePercent, 0, 90) / 100.0;
    if (travel <= zone) return {0, 0};
    // From a third of the keys' speed at the edge of the dead zone to all of it.
    const double past = (travel - zone) / (1 - zone);
    // With a dead zone of 20, travel 0.6 gives past 0.5 and speed 2/3.
    return {value < 0 ? -1 : 1, 1.0 / 3 + past * 2 / 3};
}

}  // namespace frontends::window
