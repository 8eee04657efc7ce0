// The settings file: good lines change what they name, bad lines are named
// with their line numbers and passed over, and the rest is used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "frontends/settings.h"

namespace {

using frontends::Settings;

struct GoodLine {
    const char* line;
    // Tells whether the parsed settings are as the line should leave them. Some also look at a
    // neighbouring setting that the line must not touch.
    std::function<bool(const Settings&)> holds;
};

TEST(ParseSettings, GoodLines) {
    // The key lines replace the default keys and don't add to them: after "up = i, KP8" the w no
    // longer moves up, and an empty "left =" leaves no key at all for left. Letters match in
    // either case, as i in the file answers to I.
    const GoodLine cases[] = {
        {"scale = 2", [](const Settings& s) { return s.scale == frontends::window::PictureScale{2}; }},
        {"scale=whole", [](const Settings& s) { return s.scale == frontends::window::AnyWholeScale; }},
        {"  scale = smooth  # the default", [](const Settings& s) { return s.scale == frontends::window::SmoothScale; }},
        {"fullscreen = yes", [](const Settings& s) { return s.fullScreen; }},
        {"map = on", [](const Settings& s) { return s.mapShown; }},
        {"terminal = yes", [](const Settings& s) { return s.terminal && !s.mapShown; }},
        {"hint = no", [](const Settings& s) { return !s.keyHint && !s.terminal; }},
        {"window = 1280x960", [](const Settings& s) { return s.window == frontends::window::Size{1280, 960}; }},
        {"mouse-step = 3", [](const Settings& s) { return s.mouseStep == 3; }},
        {"gamepad-dead-zone = 0", [](const Settings& s) { return s.deadZone == 0; }},
        {"up = i, KP8", [](const Settings& s) { return s.keys.ArrowForChar('I') == frontends::KeyBindings::Up &&
                                                        !s.keys.ArrowForChar('w') &&
                                                        s.keys.ArrowForKeypad(8) == frontends::KeyBindings::Up; }},
        {"left =", [](const Settings& s) { return !s.keys.ArrowForChar('a') && !s.keys.ArrowForKeypad(4); }},
        {"# only a comment", [](const Settings& s) { return s.mouseStep == 8 && !s.fullScreen; }},
        {"level = hall", [](const Settings& s) { return s.level == "hall"; }},
        {"level = my levels/a room.level  # spaces inside",
         [](const Settings& s) { return s.level == "my levels/a room.level"; }},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.line);
        // A new list for each case, so an error can't carry over to the next one.
        std::vector<std::string> errors;
        Settings settings = frontends::ParseSettings(c.line, errors);
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_TRUE(c.holds(settings));
    }
}

// An empty text changes nothing, so what comes back is the defaults. The cases above and below
// rely on some of them, such as a mouse step of 8 and a hidden map.
TEST(ParseSettings, TheDefaults) {
    std::vector<std::string> errors;
    Settings s = frontends::ParseSettings("", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(s.scale, frontends::window::SmoothScale);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_FALSE(s.mapShown);
    EXPECT_FALSE(s.terminal);
    EXPECT_TRUE(s.keyHint);
    EXPECT_FALSE(s.window);
    EXPECT_EQ(s.mouseStep, 8);
    EXPECT_EQ(s.deadZone, 25);
    using enum frontends::KeyBindings::Arrow;
    EXPECT_EQ(s.keys.ArrowForChar('w'), Up);
    EXPECT_EQ(s.keys.ArrowForChar('S'), Down);
    EXPECT_EQ(s.keys.ArrowForChar('a'), Left);
    EXPECT_EQ(s.keys.ArrowForChar('d'), Right);
    EXPECT_EQ(s.keys.ArrowForKeypad(8), Up);
    EXPECT_EQ(s.keys.ArrowForKeypad(2), Down);
    EXPECT_EQ(s.keys.ArrowForKeypad(4), Left);
    EXPECT_EQ(s.keys.ArrowForKeypad(6), Right);
    // Keypad 5 lies between the four arrows and stands for none of them.
    EXPECT_FALSE(s.keys.ArrowForKeypad(5));
    EXPECT_FALSE(s.keys.ArrowForChar('x'));
    EXPECT_FALSE(s.level);
}

struct BadLine {
    const char* line;
    // The message without the line number, which the loop puts in front.
    const char* error;
};

TEST(ParseSettings, BadLinesAreNamedAndPassedOver) {
    // Several values lie just outside their range, such as 0 and 17 for a scale from 1 to 16, so a
    // limit that is off by one would be noticed.
    const BadLine cases[] = {
        {"scale = 0", "scale: \"0\" is not smooth, whole or a number from 1 to 16"},
        {"scale = 17", "scale: \"17\" is not smooth, whole or a number from 1 to 16"},
        {"fullscreen = maybe", "fullscreen: \"maybe\" is not yes or no"},
        {"terminal = sixel", "terminal: \"sixel\" is not yes or no"},
        {"hint = later", "hint: \"later\" is not yes or no"},
        {"window = 100x100", "window: \"100x100\" is not WIDTHxHEIGHT (from 160x120)"},
        {"mouse-step = 0", "mouse-step: \"0\" is not a number of pixels from 1 to 1000"},
        {"mouse-step = 3px", "mouse-step: \"3px\" is not a number of pixels from 1 to 1000"},
        {"gamepad-dead-zone = 95", "gamepad-dead-zone: \"95\" is not a percentage from 0 to 90"},
        {"up = w, shift", "up: \"shift\" is not a key (a letter, a digit, or kp0 to kp9)"},
        {"jump = space", "unknown setting \"jump\""},
        {"level =", "level: a level file or the name of an installed level is needed"},
        {"fullscreen", "\"fullscreen\" is not name = value"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line third, between good ones: both of those still count.
        std::vector<std::string> errors;
        Settings s = frontends::ParseSettings(std::string("mouse-step = 5\n\n") + c.line + "\nmap = yes\n", errors);
        // Stops here if there is no error, since the next line reads the first one.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::string("3: ") + c.error);
        EXPECT_EQ(s.mouseStep, 5);
        EXPECT_TRUE(s.mapShown);
    }
}

// A level named in the settings file: a name as it is, a file from the
// settings file's folder, or from the home folder after ~/.
TEST(SettingsLevelPath, NamesStayFilesAreTheSettingsFilesFolders) {
    // Only the folder part of this path matters to the cases, and no such file has to exist.
    const std::string settings = "/home/u/.config/pillars/pillars.conf";
    struct Case {
        const char* level;
        const char* path;
    } cases[] = {
        {"hall", "hall"},
        {"hall.level", "hall.level"},
        {"/srv/levels/x.level", "/srv/levels/x.level"},
        {"levels/x.level", "/home/u/.config/pillars/levels/x.level"},
        {"./x.level", "/home/u/.config/pillars/./x.level"},
        {"~/rooms/x.level", "/home/u/rooms/x.level"},
    };
    for (const Case& c : cases) EXPECT_EQ(frontends::SettingsLevelPath(c.level, settings, "/home/u"), c.path) << c.level;
    // With no home folder known, ~/ is left as it stands.
    EXPECT_EQ(frontends::SettingsLevelPath("~/x.level", settings, ""), "~/x.level");
    // A settings file named without a folder gives nothing to put in front, so the path stays
    // relative.
    EXPECT_EQ(frontends::SettingsLevelPath("a/x.level", "pillars.conf", "/home/u"), "a/x.level");
}

TEST(SettingsPath, FromXdgConfigHomeElseHome) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // The values are copied before the first setenv, which may overwrite the strings getenv
    // pointed to. After that the two pointers serve only to tell whether a variable was set at
    // all, which an empty copy couldn't show.
    std::string savedConfig = config ? config : "", savedHome = home ? home : "";
    setenv("XDG_CONFIG_HOME", "/c", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(frontends::SettingsPath(), "/c/pillars/pillars.conf");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: passed over
    EXPECT_EQ(frontends::SettingsPath(), "/h/.config/pillars/pillars.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(frontends::SettingsPath(), "/h/.config/pillars/pillars.conf");
    // Needs no else, unlike HOME below: XDG_CONFIG_HOME was just unset, so if it wasn't set
    // before, it is already as it was.
    if (config) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (home) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
