// The desktop program's settings file: $XDG_CONFIG_HOME/pillars/pillars.conf
// (else ~/.config/pillars/pillars.conf), one "name = value" a line, "#"
// starting a comment. The command line wins over it. A bad line is named
// with its line number and passed over; the rest is used.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/window/layout.h"
#include "platform/host.h"

namespace frontends {

// The keys that stand for an arrow beside the arrow itself: a letter or a
// digit ("w", "7") as typed, or a keypad key ("kp8"), whatever NumLock.
struct KeyBindings {
    enum Arrow { Up, Down, Left, Right };
    std::array<std::vector<std::string>, 4> keys{{{"w", "kp8"}, {"s", "kp2"}, {"a", "kp4"}, {"d", "kp6"}}};

    // The arrow a typed character stands for, if any (letters either case).
    std::optional<Arrow> ArrowForChar(char c) const;
    // The arrow a keypad key ("kp0" to "kp9") stands for, if any.
    std::optional<Arrow> ArrowForKeypad(int digit) const;
    // A key typed as a character, or the arrow it stands for.
    pc::KeyPress Mapped(pc::KeyPress key) const;
    // The BIOS key of an arrow.
    static pc::KeyPress Key(Arrow arrow);
};

struct Settings {
    frontends::window::PictureScale scale = frontends::window::SmoothScale;  // scale = smooth | whole | N
    bool fullScreen = false;           // fullscreen = yes | no
    bool mapShown = false;             // map = yes | no
    bool terminal = false;             // terminal = yes | no: the terminal view also on a desktop
    bool keyHint = true;               // hint = yes | no: the keys' hint at start
    std::optional<frontends::window::Size> window;        // window = WIDTHxHEIGHT
    int mouseStep = 8;                 // mouse-step = pixels of motion a turn
    int deadZone = 25;                 // gamepad-dead-zone = percent of the stick's travel
    KeyBindings keys;                  // up, down, left, right = KEY...
    // level = FILE|NAME: the level to walk, as --level takes it; a relative
    // FILE is the settings file's folder's, ~/ the home folder's.
    std::optional<std::string> level;
};

// The largest scale N may be.
inline constexpr int MaxWholeScale = 16;

// Reads the settings in text over the defaults. Each bad line adds an error
// "LINE: WHAT" (LINE counting from 1) and is passed over.
Settings ParseSettings(std::string_view text, std::vector<std::string>& errors);

// Where the settings file is: on Windows %APPDATA%\pillars\pillars.conf;
// elsewhere from XDG_CONFIG_HOME, else HOME; empty when neither is set.
std::string SettingsPath();

// A level of the settings file at settingsPath as a path from here: a FILE
// relative to the file's folder, or to home for ~/; a NAME as it is.
std::string SettingsLevelPath(const std::string& level, const std::string& settingsPath, const std::string& home);

// The longest settings file read, and the most bad lines told of one.
inline constexpr std::size_t MaxSettingsFileSize = 1 << 20;
inline constexpr std::size_t MaxBadSettingsLinesTold = 20;

// The settings from the file at path; a missing file is the defaults. Bad
// lines are written to standard error as "pillars: PATH:LINE: WHAT" (the
// first MaxBadSettingsLinesTold, then how many more there were; control
// characters escaped as output::PrintableName has them). A file that is
// no regular file (a FIFO, a device), is larger than MaxSettingsFileSize or
// cannot be read is not waited for or read: a line says why, and the
// defaults are used.
Settings LoadSettings(const std::string& path);

// "smooth", "whole" or a whole number from 1 to MaxWholeScale, as --scale and
// the file take it.
std::optional<frontends::window::PictureScale> ParseScale(std::string_view text);

}  // namespace frontends
