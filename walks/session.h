// What the desktop program does with walks beside showing the screen: it
// plays a walk file at its own pace, or at a steady rate, before the
// keyboard takes over (pillars --play), records the keys the program takes
// and when it took them (--record), and can
// write the sum of every presented frame as pillars-snap --sums does
// (PILLARS_SUMS), for the window and the terminal view alike. The program
// runs on a WalkHost (frontends/keyboard_host.h), which does all that and
// hands the screen and the waits for the keyboard on to the front end's own
// host.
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

namespace walks {

class WalkSession {
public:
    using Clock = std::chrono::steady_clock;

    WalkSession() = default;
    ~WalkSession();
    WalkSession(const WalkSession&) = delete;
    WalkSession& operator=(const WalkSession&) = delete;

    // Plays keys (WithoutFinalEnd applies) at their own times (PressDelay:
    // a walk without times at DefaultPlayRate), or with rate at rate keys
    // per second. name is the walk's file, as the window's title shows it.
    void Play(std::vector<ScriptedKey> keys, std::optional<double> rate, std::string name);
    // Records every key the program takes into file, with the time it was
    // taken from the first frame on screen.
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
    // When the next key of the walk is due; nothing when no walk is being
    // played. The front end asks once the first frame is on screen: the
    // walk's times, played and recorded, count from the first call, and
    // the first key is due its time after it.
    std::optional<Clock::time_point> NextDue(Clock::time_point now);
    // The next key of the walk if it is due by now. The one after it is due
    // its time after this one was: after the time this one was due, or,
    // when it was handed out more than a hundredth of a second late (a
    // slow frame), after now, so that a slow frame delays the rest of the
    // walk rather than letting keys pile up behind it.
    std::optional<pc::KeyPress> TakeDue(Clock::time_point now);
    // The keyboard takes over: the rest of the walk is not played.
    void StopPlaying();

    // The program takes key at at: recorded, if a walk is recorded.
    void Taken(const pc::KeyPress& key, Clock::time_point at = Clock::now());
    // The walk starts again from the start, as a new run of the program
    // (Home, or a walk's "restart"), at at: the walk file gets "restart"
    // with its time (the walk's times go on counting), the sums the line
    // "restart" (their frames numbered on from where they were).
    void Restarted(Clock::time_point at = Clock::now());
    // The program presented a frame: its sum is written, if asked for.
    void Presented(const pc::Screen& screen);

    // Lines for standard error that came up since the last call (a walk
    // file or the sums that could not be written), each ending in "\n".
    std::string TakeMessages();
    // Writes what is left and closes the files (or, if no frame was
    // presented, removes what was written aside). False when anything
    // could not be written; then the lines that say so are in TakeMessages().
    bool Finish();

private:
    void Say(const std::string& line);
    void PutInPlace();

    void Shown(Clock::time_point now);
    std::optional<Clock::duration> NextDelay() const;

    std::optional<WalkPlayer> player_;
    std::string playName_;
    std::optional<Clock::duration> period_;  // --rate's, else the walk's own times
    std::optional<Clock::time_point> due_;
    std::optional<Clock::time_point> shown_;  // the first frame on screen

    std::unique_ptr<WalkFile> record_;
    bool recordFailed_ = false;

    std::unique_ptr<output::StreamFile> sums_;
    std::string sumsName_;
    bool started_ = false;
    bool sumsFailed_ = false;
    std::uint64_t frames_ = 0;

    std::string messages_;
    bool failed_ = false;
};

}  // namespace walks
