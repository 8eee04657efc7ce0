// Held keys, buttons and sticks repeat their key as a held key on a
// keyboard does, on the front end's own clock: the first key at once, the
// next after a delay, then one every interval. Running (Shift, a gamepad
// shoulder) repeats three times as fast; a stick repeats faster the
// further it goes. No SDL here.
#pragma once

#include <chrono>
#include <map>
#include <optional>

#include "platform/host.h"

namespace frontends::window {

inline constexpr std::chrono::milliseconds RepeatDelay{250};
inline constexpr std::chrono::milliseconds RepeatInterval{60};
inline constexpr int RunFactor = 3;

class KeyRepeater {
public:
    using Clock = std::chrono::steady_clock;

    // source (a key, a button, a stick's axis) holds key from now on; its
    // first repeat is due after RepeatDelay (a stick's after an interval).
    // speed: 1 for a key; from just above 0 to 1 for a stick.
    void Hold(int source, pc::KeyPress key, Clock::time_point now, double speed = 1, bool stick = false);
    // A stick moved on along the same direction: its speed changes.
    void SetSpeed(int source, double speed);
    bool Holds(int source) const { return held_.count(source) != 0; }
    std::optional<pc::KeyPress> KeyOf(int source) const;
    void Release(int source) { held_.erase(source); }
    void ReleaseAll() { held_.clear(); }
    void SetRunning(bool running) { running_ = running; }
    bool Running() const { return running_; }

    // When the next repeat is due; nothing while nothing is held.
    std::optional<Clock::time_point> NextDue() const;
    // The key whose repeat is due by now, if any; its next one is due an
    // interval (shorter when running, longer for a stick held a little)
    // later.
    std::optional<pc::KeyPress> TakeDue(Clock::time_point now);

    // The time between repeats at speed, running or not.
    Clock::duration Interval(double speed) const;

private:
    struct Held {
        pc::KeyPress key;
        Clock::time_point due;
        double speed;
    };
    std::map<int, Held> held_;
    bool running_ = false;
};

// How far a stick's axis (-32768 to 32767) goes past the dead zone
// (percent of its travel), from 0 (inside it) to 1 (all the way), and
// which way: -1, 0 or 1.
struct StickReading {
    int direction;
    double speed;
};
StickReading ReadStick(int value, int deadZonePercent);

}  // namespace frontends::window
