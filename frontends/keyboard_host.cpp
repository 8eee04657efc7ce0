#include "frontends/keyboard_host.h"

#include <algorithm>
#include <cstdio>

namespace frontends {

std::optional<int> KeyboardHost::PlayingWalk::WaitMs() {
    std::optional<Clock::time_point> due = Due();
    if (!due) return -1;
    auto now = Clock::now();
    if (now >= *due) return std::nullopt;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 1, 1000));
}

namespace {

// No walk: a wait for the keyboard alone.
class NoWalk : public KeyboardHost::PlayingWalk {
public:
    std::optional<KeyboardHost::Clock::time_point> Due() override { return std::nullopt; }
    std::string_view Name() const override { return {}; }
};

}  // namespace

pc::KeyPress KeyboardHost::WaitKey(const pc::Screen& screen) {
    NoWalk none;
    std::optional<pc::KeyPress> key;
    while (!key) key = WaitKeyOrWalk(screen, none);
    if (walks::IsRestart(*key)) throw pc::ResetPressed{};
    return *key;
}

void KeyboardHost::WriteMessages(std::string_view lines) {
    if (lines.empty()) return;
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

void WalkHost::FramePresented(const pc::Screen& screen) {
    session_.Presented(screen);
    screen_.FramePresented(screen);
    PassMessages();
}

// The front end's wait for its keyboard, given up when the walk's key is
// due: then that key is the program's. A key from the keyboard ends the walk.
pc::KeyPress WalkHost::WaitKey(const pc::Screen& screen) {
    std::optional<pc::KeyPress> key;
    while (!key) {
        key = screen_.WaitKeyOrWalk(screen, *this);
        if (key) {
            StopPlaying();
        } else if ((key = session_.TakeDue(KeyboardHost::Clock::now())) && !session_.Playing()) {
            screen_.WalkStopped();
        }
    }
    if (walks::IsRestart(*key)) {
        // The walk's file and sums say so, and the PC is reset.
        session_.Restarted();
        PassMessages();
        throw pc::ResetPressed{};
    }
    session_.Taken(*key);
    PassMessages();
    return *key;
}

std::optional<KeyboardHost::Clock::time_point> WalkHost::Due() { return session_.NextDue(KeyboardHost::Clock::now()); }

std::string_view WalkHost::Name() const {
    if (!session_.Playing()) return {};
    return session_.PlayName();
}

void WalkHost::StopPlaying() {
    if (!session_.Playing()) return;
    session_.StopPlaying();
    screen_.WalkStopped();
}

void WalkHost::PassMessages() {
    std::string messages = session_.TakeMessages();
    if (!messages.empty()) screen_.WriteMessages(messages);
}

}  // namespace frontends
