// What the desktop program does with walks beside showing the screen: it
// plays a walk file at a steady rate before the keyboard takes over
// (pillars --play), records the keys the program takes (--record), and can
// write the sum of every presented frame as pillars-snap --sums does
// (PILLARS_SUMS), for the window and the terminal view alike. The program
// runs on a WalkHost, which does all that and hands the screen and the
// waits for the keyboard on to the front end's own host.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output.h"
#include "walks/key_tokens.h"
#include "walks/walk_file.h"
#include "platform/host.h"

namespace frontend {

// A key that ends the program's loop when it reads it: Escape, or an
// extended key whose scan code is 27.
bool EndsTheWalk(const pc::KeyPress& key);

// The keys of a walk as --play plays them: without the keys that would end
// the program at its very end (a recorded walk ends with the Escape that
// ended it), so that the keyboard takes over where the walk stops.
std::vector<ScriptedKey> WithoutFinalEnd(std::vector<ScriptedKey> keys);

class WalkSession {
public:
    using Clock = std::chrono::steady_clock;

    WalkSession() = default;
    ~WalkSession();
    WalkSession(const WalkSession&) = delete;
    WalkSession& operator=(const WalkSession&) = delete;

    // Plays keys at rate keys per second (WithoutFinalEnd applies). name is
    // the walk's file, as the window's title shows it.
    void Play(std::vector<ScriptedKey> keys, double rate, std::string name);
    // Records every key the program takes into file.
    void Record(std::unique_ptr<WalkFile> file);
    // Writes "N CRC" for every presented frame to file, an open stream;
    // name is the file's as messages show it.
    void WriteSums(std::unique_ptr<output::StreamFile> file, std::string name);
    // Both files replace the ones at their names when the program presents
    // its first frame: it has read its data files and runs. Until then
    // they are written aside, and a run that presents no frame leaves the
    // old files exactly as they were.

    // A walk is being played.
    bool Playing() const { return player_ && !player_->Done(); }
    const std::string& PlayName() const { return playName_; }
    // When the next key of the walk is due; the first is due one period
    // after the first call. Nothing when no walk is being played.
    std::optional<Clock::time_point> NextDue(Clock::time_point now);
    // The next key of the walk if it is due by now; the one after it is due
    // a period later.
    std::optional<pc::KeyPress> TakeDue(Clock::time_point now);
    // The keyboard takes over: the rest of the walk is not played.
    void StopPlaying();

    // The program takes key: recorded, if a walk is recorded.
    void Taken(const pc::KeyPress& key);
    // The program presented a frame: its sum is written, if asked for.
    void Presented(const pc::Screen& screen);

    // Lines for standard error that came up since the last call (a walk
    // file or the sums that could not be written), each ending in "\n".
    std::string TakeNotes();
    // Writes what is left and closes the files (or, if no frame was
    // presented, removes what was written aside). False when anything
    // could not be written; then the lines that say so are in TakeNotes().
    bool Finish();

private:
    void Note(const std::string& line);
    void PutInPlace();

    std::optional<WalkPlayer> player_;
    std::string playName_;
    Clock::duration period_{};
    std::optional<Clock::time_point> due_;

    std::unique_ptr<WalkFile> record_;
    bool recordFailed_ = false;

    std::unique_ptr<output::StreamFile> sums_;
    std::string sumsName_;
    bool started_ = false;
    bool sumsFailed_ = false;
    std::uint64_t frames_ = 0;

    std::string notes_;
    bool failed_ = false;
};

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
        // once the screen is shown (the first key is due a period after the
        // first frame is), and again as the wait goes on. Nothing when no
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
    // a key from the keyboard is returned; or nothing, once the walk's next
    // key is due before the keyboard has one.
    virtual std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) = 0;
    // Waits for the keyboard alone.
    pc::KeyPress WaitKey(const pc::Screen& screen) override;
    // The walk is no longer played: its last key was taken, or the keyboard
    // took over.
    virtual void WalkStopped() {}
    // Lines for standard error, each ending in "\n": written at once,
    // unless the front end holds them back while it covers the terminal.
    virtual void Note(std::string_view lines);
};

// The host the program runs on when it may play, record or sum a walk:
// everything goes on to the front end's host, the session plays its walk
// through that host's waits for the keyboard (a key typed meanwhile takes
// over at once, and is the keyboard's first), and it gets every key the
// program takes and every frame presented. Its notes go to the front end.
class WalkHost : public pc::Host, private KeyboardHost::PlayingWalk {
public:
    WalkHost(KeyboardHost& screen, WalkSession& session) : screen_(screen), session_(session) {}

    void ScreenModeChanged(const pc::Screen& screen) override { screen_.ScreenModeChanged(screen); }
    void FramePresented(const pc::Screen& screen) override;
    pc::KeyPress WaitKey(const pc::Screen& screen) override;
    void Output(std::string_view bytes) override { screen_.Output(bytes); }

private:
    std::optional<KeyboardHost::Clock::time_point> Due() override;
    std::string_view Name() const override;
    void StopPlaying();
    void PassNotes();

    KeyboardHost& screen_;
    WalkSession& session_;
};

}  // namespace frontend
