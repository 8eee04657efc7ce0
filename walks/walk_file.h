// Walk files: the keys of a walk through the scene, in pillars-snap's key
// syntax, one run of a key per line, with # comments. Read by
// pillars-snap --keys-file, written while a person walks, played back.
//
//   # a walk
//   up*12        twelve steps forward
//   right*3
//   code:0 ext:59
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "walks/key_tokens.h"
#include "platform/host.h"

namespace output {
class StreamFile;
}  // namespace output

namespace walks {

// The keys of a walk file's text: the key tokens of ParseKeyToken,
// separated by blanks and line breaks; a # starts a comment that runs to the
// end of its line. On a bad token returns nothing, and error names its line
// (counted from 1) and the token: line 3: unknown key token "upp".
std::optional<std::vector<ScriptedKey>> ParseWalk(std::string_view text, std::string& error);

// The level a walk was walked in, as its walk file names it: a comment line
// (so that readers that know nothing of levels pass over it) with the
// level's name and the SHA-256 of its text,
//
//   # level hall sha256 4f0c...e1
struct WalkLevel {
    std::string name;
    std::string sha256;  // 64 lower-case hexadecimal digits
};

// The line for level, ending in a line feed (control characters of the
// name as "?").
std::string WalkLevelLine(const WalkLevel& level);
// The level the first such line of a walk file's text names, if any.
std::optional<WalkLevel> FindWalkLevel(std::string_view text);

// The longest walk file read: far beyond any walk a person records.
inline constexpr std::size_t MaxWalkFileSize = 64 << 20;

// ParseWalk on a file's contents; the error starts with the file's name (as
// output::PrintableName shows it). Only a regular file of at most
// MaxWalkFileSize bytes is read: a FIFO, a device or a folder is refused at
// once, never waited for. With level given, it is set to the level the
// file names (nothing when it names none). (Native builds.)
std::optional<std::vector<ScriptedKey>> ReadWalkFile(const std::string& path, std::string& error,
                                                     std::optional<WalkLevel>* level = nullptr);

// Two key presses the program cannot tell apart: the same codes.
bool SameKey(const pc::KeyPress& a, const pc::KeyPress& b);

// The keys a walk sends, one press at a time.
std::vector<pc::KeyPress> ExpandKeys(const std::vector<ScriptedKey>& keys);

// Builds a walk file's text as the keys are pressed: a comment line first,
// then one line per run of equal presses, "up*12" for twelve Up presses.
// Given the time of each press, it writes the times too: a wait before a
// run's first press, a pace on a run of two presses or more (a key held
// down), "wait:1.2 up*30@0.06", each press within a hundredth of a second
// of the time it was taken (see Press). Everything before the last line
// stays as it is; a press changes only the text from LastLineStart() on.
class WalkRecorder {
public:
    static constexpr const char* DefaultHeader =
        "# A walk through pillars, one key per line (*N: N times).\n"
        "# Replay it: pillars-snap --keys-file FILE\n";

    explicit WalkRecorder(std::string header = DefaultHeader);

    // Adds one key press as the program takes it. A press of two codes that
    // is not an extended key is recorded as its two codes. With at, the
    // time it was taken (from the first frame on screen; give every press
    // one or none): a press joins the run of its key while one pace keeps
    // every press of the run within a hundredth of its time (the fewest
    // decimals that do, up to four); otherwise it starts a run of its own,
    // its wait rounded to the hundredth from the written time of the press
    // before, so that a run's rounding never adds up. A held key's first
    // repeat comes later than the rest: a third press that a run of two
    // cannot take starts a run with the second. Presses that came within
    // two hundredths and then a pause are a group (Shift's three steps a
    // repeat, a frame drawn between each): the group's time moves to a
    // hundredth within a hundredth of each, and the run goes on a group at
    // a time, "up*60@0.04/3".
    void Press(const pc::KeyPress& key, std::optional<Ticks> at = std::nullopt);

    // The walk so far, a walk file that ParseWalk reads back as the presses.
    const std::string& Text() const { return text_; }
    // Where the last line starts in Text(): the only part Press may change.
    std::size_t LastLineStart() const { return lineStart_; }
    // When the last press comes in the walk as written (0 before any): a
    // wait from there is the walk's end.
    Ticks WrittenTime() const;
    // The comment lines before the keys become header (a level changed
    // while it was walked names itself); the keys stay as they are.
    void SetHeader(std::string header);

private:
    // The run of presses on the last line, when they have times.
    struct TimedRun {
        pc::KeyPress key{};
        std::uint64_t count = 0;
        Ticks before = 0;                        // the written time of the press before the run
        Ticks first = 0;                         // the written time of its first press
        Ticks pace = 0;                          // from group to group (count > 1)
        std::uint64_t group = 1;                 // presses at a time
        std::int64_t paceLow = 0, paceHigh = 0;  // the paces in ten-thousandths that keep it true
        Ticks firstTaken = 0, last = 0;          // when its first and last presses were taken
    };

    void PressOne(const pc::KeyPress& key);
    void PressTimed(const pc::KeyPress& key, Ticks at);
    void StartRun(const pc::KeyPress& key, Ticks at);
    bool JoinRun(Ticks at);
    bool JoinAsGroups(Ticks at);
    void EndLine();
    void WriteRun();

    std::string text_;
    std::size_t headerSize_;  // the bytes of text_ before the first key's line
    std::size_t lineStart_;
    pc::KeyPress last_{};
    std::uint64_t run_ = 0;
    bool timed_ = false;
    TimedRun timedRun_;
    Ticks lastAt_ = 0;
};

// A walk written to a file as it is recorded (native builds only). The
// file is written aside at first, and replaces the one at the name (a
// symlink there is replaced, not followed) when PutInPlace or Close is
// called; abandoned before that, it leaves the old file exactly as it was.
// Once in place, every press reaches the file at once (flushed), the
// current run's line rewritten in place as it changes, so that a crash or a
// closed window keeps every key walked. A FIFO, a terminal or a pipe is
// written directly; where the file cannot be rewritten in place (a pipe),
// each line is written once a later press has ended it, and the last one
// when the file is closed.
class WalkFile {
public:
    // Opens the file aside (a pipe directly) with the header in it;
    // nothing on failure, error says why. Unless replace is true, a file
    // or a symlink at the name is refused ("exists already"), and one that
    // appears there meanwhile is kept.
    static std::unique_ptr<WalkFile> Create(const std::string& path, std::string& error,
                                            std::string header = WalkRecorder::DefaultHeader, bool replace = true);
    ~WalkFile();  // as Close
    WalkFile(const WalkFile&) = delete;
    WalkFile& operator=(const WalkFile&) = delete;

    // The walk so far replaces the file at the name; false with error if
    // it could not.
    bool PutInPlace(std::string& error);
    // Records one press (WalkRecorder::Press: at the time at, if given)
    // and writes it out; false with error on a write failure (the
    // recording goes on in memory).
    bool Press(const pc::KeyPress& key, std::optional<Ticks> at, std::string& error);
    bool Press(const pc::KeyPress& key, std::string& error) { return Press(key, std::nullopt, error); }
    // Writes what is left, puts the file in place and closes it; false
    // with error on failure (then the old file stays, unless it was put in
    // place already).
    bool Close(std::string& error);
    // Closes the file without putting it in place: what was written aside
    // is removed.
    void Abandon();

    const WalkRecorder& Recorder() const { return recorder_; }

private:
    WalkFile(std::unique_ptr<output::StreamFile> file, std::string path, bool seekable, std::string header);
    bool Write(std::size_t from, std::size_t to, std::string& error);

    std::unique_ptr<output::StreamFile> file_;
    std::string shown_;  // the name in messages
    bool seekable_;
    WalkRecorder recorder_;
    std::size_t written_ = 0;  // bytes of the text in the file, in append mode
    std::size_t extent_ = 0;   // the file's length, rewritten in place
};

// A key that ends the program's loop when it reads it: Escape, or an
// extended key whose scan code is 27.
bool EndsTheWalk(const pc::KeyPress& key);

// The keys of a walk as --play plays them: without the keys that would end
// the program at its very end (a recorded walk ends with the Escape that
// ended it), so that the keyboard takes over where the walk stops.
std::vector<ScriptedKey> WithoutFinalEnd(std::vector<ScriptedKey> keys);

// Hands out the presses of a walk one by one, then says it is done.
class WalkPlayer {
public:
    explicit WalkPlayer(std::vector<ScriptedKey> keys);
    // The next press, or nothing once the walk is over.
    std::optional<pc::KeyPress> Next();
    // How long after the press before (or the first frame) the next press
    // comes (PressDelay); nothing once the walk is over.
    std::optional<Ticks> NextDelay() const;
    bool Done() const;
    std::uint64_t Played() const { return played_; }
    std::uint64_t Total() const { return total_; }

private:
    void Skip();

    std::vector<ScriptedKey> keys_;
    std::size_t index_ = 0;
    std::uint64_t used_ = 0, played_ = 0, total_ = 0;
};

// Playback speed in keys per second of a walk without times, when none is
// given: a key every DefaultPace.
inline constexpr double DefaultPlayRate = 15;

// A playback rate: keys per second, a decimal number from 0.1 to 1000
// (2, 15, 0.5), with as many digits as it takes. On a bad value returns
// nothing and says why in error.
std::optional<double> ParseRate(std::string_view text, std::string& error);

}  // namespace walks
