// The terminal host's own keys and what they show: F12's picture and F11's
// clip, F2's word about the map, F1's keys over the picture, Home's note,
// and the status row on the terminal's last line that tells what they did.
#include <algorithm>
#include <cctype>
#include <chrono>

#include "frontends/guidance.h"
#include "frontends/save_result.h"
#include "frontends/screenshot.h"
#include "frontends/terminal/host.h"
#include "frontends/terminal/paint_support.h"

namespace frontends::terminal {

namespace {

constexpr std::string_view RecordingNote = "Recording clip";

// The colours of F1's keys over the picture, in the 16 colours every
// terminal has: light grey on black, the keys in bold yellow.
constexpr std::string_view HelpWords = "\x1b[0;37;40m";
constexpr std::string_view HelpKeys = "\x1b[0;1;33;40m";

}  // namespace

// The mode asked for cannot be had (a mode in pixels inside tmux): a line
// for when the terminal is given back, and the status row says it at once.
void TerminalHost::NoteRefusedMode(const std::string& refused) {
    if (refused.empty() || !options_.mode) return;
    const std::string mode = TerminalModeName(*options_.mode);
    heldMessages_ += "pillars: PILLARS_TERMINAL=" + mode + ": " + refused + "; drawing in symbols instead\n";
    std::string note = refused + "; symbols instead";
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    if (hintAsked_) note += ". F1 help";
    hintAsked_ = false;
    status_ = note;
    statusUntil_ = std::chrono::steady_clock::now() + KeyHintTime;
}

// F12, F11, F2 and F1 are the front end's keys: F12 saves the frame on
// screen and F11 starts and stops a clip (the status row tells what they
// did, and the line that says where the picture went is told once the
// terminal is given back); F2 shows the window's map, and there is none
// here: the status row says where it is; F1 shows the keys.
void TerminalHost::FrontEndCommand(FrontEndKey key, const pc::Screen& screen) {
    switch (key) {
        case FrontEndKey::Screenshot:
            SaveScreenshot(screen);
            break;
        case FrontEndKey::Clip:
            ToggleClip(screen);
            break;
        case FrontEndKey::Map:
            ShowStatus(NoMapHere(), std::chrono::steady_clock::now() + NoteTime);
            break;
        case FrontEndKey::Help:
            if (screen.graphics) ShowHelp();
            break;
        case FrontEndKey::Restart:
            break;  // the host's caller starts the walk again
    }
    // In text mode there is no picture to wait for: the line goes out now.
    WriteHeldMessages();
}

void TerminalHost::SaveScreenshot(const pc::Screen& screen) {
    const SaveResult saved = TakeScreenshot(screen);
    heldMessages_ += SavedMessage(saved);
    ShowStatus(SavedNote(saved, HomeFolder()), std::chrono::steady_clock::now() + SavedNoteTime(saved));
}

void TerminalHost::ToggleClip(const pc::Screen& screen) {
    if (clip_.Recording()) {
        const SaveResult saved = clip_.Stop();
        heldMessages_ += SavedMessage(saved);
        ShowStatus(SavedNote(saved, HomeFolder()), std::chrono::steady_clock::now() + SavedNoteTime(saved));
    } else if (screen.graphics) {
        clip_.Start(screen);
        ShowStatus(std::string(RecordingNote), std::nullopt);
    }
}

// F1's keys over the picture: in the middle of the picture's rows, in plain
// colours after the frame being sent (sixel and iTerm2 pictures give way
// to the words where they are written). Kitty, which keeps its images over
// the text, has its picture taken away first. The frame is drawn whole
// again once they go.
void TerminalHost::ShowHelp() {
    helpShown_ = true;
    if (!showing_ || ending_) return;
    kept_ = false;
    std::string bytes;
    const std::optional<TerminalMode> mode = Mode();
    if (mode && *mode == TerminalMode::Kitty) bytes += "\x1b_Ga=d,d=A,q=2\x1b\\\x1b[0;40m\x1b[2J";
    const TerminalGeometry geometry = Measure();
    bytes += HelpBytes(geometry);
    bytes += StatusBytes(geometry);
    statusGeometry_ = geometry;
    drawn_ = false;
    pending_ += bytes;
    Send();
}

void TerminalHost::HideHelp(const pc::Screen& screen) {
    helpShown_ = false;
    drawn_ = false;
    if (screen.graphics && showing_) Draw(screen);
}

// The keys as lines in a box in the middle of the picture's rows, cut to
// the terminal's size.
std::string TerminalHost::HelpBytes(const TerminalGeometry& geometry) const {
    const TerminalGeometry area = PictureArea(geometry);
    const std::vector<KeyHelp> keys = KeyList(FrontEnd::Terminal);
    std::size_t keysWidth = 0, whatWidth = 4;
    for (const KeyHelp& key : keys) {
        keysWidth = std::max(keysWidth, key.keys.size());
        whatWidth = std::max(whatWidth, key.what.size());
    }
    const int width = std::min<int>(static_cast<int>(keysWidth + whatWidth + 6), area.cols);
    // A blank line, the title, the keys and a blank line.
    const int lines = std::min<int>(static_cast<int>(keys.size()) + 3, area.rows);
    if (width <= 0 || lines <= 0) return {};
    const int left = (area.cols - width) / 2, top = (area.rows - lines) / 2;
    // Two blanks, the keys in a column of their own, then what they do.
    auto row = [&](int line, std::string_view keysText, std::string_view whatText) {
        std::string first = "  " + std::string(keysText), second(whatText);
        first.resize(keysWidth + 4, ' ');
        second.resize(whatWidth + 2, ' ');
        const std::size_t cut = static_cast<std::size_t>(width);
        std::string out;
        MoveTo(out, top + line, left);
        out += HelpKeys;
        out.append(first, 0, std::min(first.size(), cut));
        if (first.size() < cut) {
            out += HelpWords;
            out.append(second, 0, cut - first.size());
        }
        return out;
    };
    std::string out = "\x1b" "7";
    out += row(0, "", "");
    out += row(1, "Keys", "");
    for (int i = 0; i + 3 < lines && i < static_cast<int>(keys.size()); ++i)
        out += row(i + 2, keys[i].keys, keys[i].what);
    if (lines > 2) out += row(lines - 1, "", "");
    out += "\x1b[0m\x1b" "8";
    return out;
}

void TerminalHost::PcReset() {
    helpShown_ = false;
    ShowStatus(StartedAgain(), std::chrono::steady_clock::now() + NoteTime);
}

// The bytes that write the status row anew for a terminal of geometry:
// blank in plain attributes, then the note cut to the row's width. The
// cursor and the attributes the frames left are saved and put back.
// Nothing without a status row.
std::string TerminalHost::StatusBytes(const TerminalGeometry& geometry) const {
    if (!HasStatusRow(geometry)) return {};
    std::string out = "\x1b" "7";
    MoveTo(out, geometry.rows - 1, 0);
    out += "\x1b[0m\x1b[2K";
    out.append(status_, 0, std::min<std::size_t>(status_.size(), static_cast<std::size_t>(geometry.cols)));
    out += "\x1b" "8";
    return out;
}

// The note goes on the status row after the frame being sent, through the
// same queue, never inside it; in text mode it is only kept, for the next
// picture.
void TerminalHost::ShowStatus(std::string text, std::optional<std::chrono::steady_clock::time_point> until) {
    status_ = std::move(text);
    statusUntil_ = until;
    if (!showing_ || !drawn_ || ending_) return;
    TerminalGeometry geometry = Measure();
    std::string bytes = StatusBytes(geometry);
    statusGeometry_ = geometry;
    if (bytes.empty()) return;
    pending_ += bytes;
    Send();
}

// How long until the note on the status row goes (none: no note goes);
// a note whose time is up goes now, and the clip's note comes back while it
// records.
std::optional<int> TerminalHost::StatusWaitMs() {
    if (!statusUntil_) return std::nullopt;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*statusUntil_ - std::chrono::steady_clock::now());
    if (left.count() > 0) return static_cast<int>(std::min<long long>(left.count(), 60'000));
    ShowStatus(clip_.Recording() ? std::string(RecordingNote) : std::string(), std::nullopt);
    return std::nullopt;
}

}  // namespace frontends::terminal
