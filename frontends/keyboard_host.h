// The hosts of the desktop front ends, the window and the terminal view,
// and the host that plays, records and sums a walk around either of them.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/host.h"
#include "walks/session.h"

namespace frontends {

// A front end's host that a walk can be played through: it shows the
// screen and reads its own keyboard as any host does, and can also give up
// a wait for the keyboard when the walk's next key is due.
class KeyboardHost : public pc::Host {
public:
    using Clock = std::chrono::steady_clock;

    // What a wait for the keyboard asks of the walk being played.
    class PlayingWalk {
    public:
        // When the walk's next key is due: the wait gives up then. Asked
        // once the screen is shown (the walk's times count from the first
        // frame on screen), and again as the wait goes on. Nothing when no
        // walk is being played.
        virtual std::optional<Clock::time_point> Due() = 0;
        // The name of the walk being played (the window's title shows it);
        // empty when none is.
        virtual std::string_view Name() const = 0;

        // How long the next step of the wait may take: nothing once the
        // walk's key is due, -1 without a walk, else the milliseconds until
        // it is due (at least 1, at most 1000; the wait asks again then).
        std::optional<int> WaitMs();

    protected:
        ~PlayingWalk() = default;
    };

    // The program waits for a key, as in WaitKey: the screen is shown, then
    // a key from the keyboard is returned (walks::RestartPress for Home,
    // which starts the walk again); or nothing, once the walk's next key is
    // due before the keyboard has one.
    virtual std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) = 0;
    // Waits for the keyboard alone; Home resets the PC (pc::ResetPressed).
    pc::KeyPress WaitKey(const pc::Screen& screen) override;
    // The walk is no longer played: its last key was taken, or the keyboard
    // took over.
    virtual void WalkStopped() {}
    // Messages: lines for standard error, each ending in "\n", written at
    // once unless the front end holds them back while it covers the
    // terminal.
    virtual void WriteMessages(std::string_view lines);
};

// The host the program runs on when it may play, record or sum a walk:
// everything goes on to the front end's host, the session plays its walk
// through that host's waits for the keyboard (a key typed meanwhile takes
// over at once, and is the keyboard's first), and it gets every key the
// program takes and every frame presented. Its messages (a file it could
// not write) go to the front end. Home on the keyboard, or a "restart" in
// the walk, starts the walk again: the session writes it down, and the PC
// is reset (pc::ResetPressed), the program starting afresh.
class WalkHost : public pc::Host, private KeyboardHost::PlayingWalk {
public:
    WalkHost(KeyboardHost& screen, walks::WalkSession& session) : screen_(screen), session_(session) {}

    void ScreenModeChanged(const pc::Screen& screen) override { screen_.ScreenModeChanged(screen); }
    void FramePresented(const pc::Screen& screen) override;
    pc::KeyPress WaitKey(const pc::Screen& screen) override;
    void Output(std::string_view bytes) override { screen_.Output(bytes); }
    void PcReset() override { screen_.PcReset(); }

private:
    std::optional<KeyboardHost::Clock::time_point> Due() override;
    std::string_view Name() const override;
    void StopPlaying();
    void PassMessages();

    KeyboardHost& screen_;
    walks::WalkSession& session_;
};

}  // namespace frontends
