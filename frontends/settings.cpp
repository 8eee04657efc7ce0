/*
 * Turns the text of a settings file into a Settings value that starts as the defaults and is
 * overwritten line by line. LoadSettings reads the file and hands its text to ParseSettings, which
 * cuts it into lines and passes each name and value to ApplyLine. The small parsers under that
 * return nullopt for a bad value, which becomes an error string instead of a change. Errors travel
 * back in a vector, and LoadSettings prints them. The KeyBindings methods look typed keys up among
 * the lower-case names that KeyList stores.
 */
#include "frontends/settings.h"

#include <cctype>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "native/environment.h"
#include "native/paths.h"
#include "native/user_folders.h"
#include "output/output.h"
#include "reading/regular_file.h"

namespace frontends {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. Trimming also
// takes the '\r' off a line that ends in "\r\n".
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::optional<int> Number(std::string_view text, int low, int high) {
    int value = 0;
    // from_chars skips no blanks and takes no plus sign, and it reports overflow through ec.
    // Comparing end with the end of the text refuses trailing characters: "12px" stops at the 'p'
    // and gives nullopt.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// The match is exact and minds case, so "Yes" is refused.
std::optional<bool> YesNo(std::string_view text) {
    if (text == "yes" || text == "true" || text == "on" || text == "1") return true;
    if (text == "no" || text == "false" || text == "off" || text == "0") return false;
    return std::nullopt;
}

// A key name as bindings take it: a letter or digit, or kp0 to kp9.
bool KeyName(std::string_view name) {
    if (name.size() == 1) return std::isalnum(static_cast<unsigned char>(name[0]));
    return name.size() == 3 && name.substr(0, 2) == "kp" && std::isdigit(static_cast<unsigned char>(name[2]));
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The keys of a binding: names apart by blanks or commas; none at all is
// allowed (only the arrow then).
std::optional<std::vector<std::string>> KeyList(std::string_view text, std::string& bad) {
    std::vector<std::string> keys;
    std::string word;
    // Ends the current word. An empty word counts as success, so the comma and the blank in "w,
    // kp8" give two keys and no empty one between them.
    auto take = [&]() {
        if (word.empty()) return true;
        std::string key = Lowered(word);
        word.clear();
        if (!KeyName(key)) {
            bad = key;
            return false;
        }
        keys.push_back(key);
        return true;
    };
    for (char c : text) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            if (!take()) return std::nullopt;
        } else {
            word += c;
        }
    }
    // The last word has no separator after it to end it.
    if (!take()) return std::nullopt;
    return keys;
}

// One "name = value" line into settings; the error, if it is bad.
std::optional<std::string> ApplyLine(std::string_view name, std::string_view value, Settings& settings) {
    // Each branch below parses first and assigns only on success, so a bad line leaves the field
    // at its default or at what an earlier line set. Where a name comes twice, the last good line
    // wins.
    auto bad = [&](std::string_view what) { return std::string(name) + ": " + std::string(what); };
    if (name == "scale") {
        std::optional<frontends::window::PictureScale> scale = ParseScale(value);
        // The 16 here is written out, so it must change together with MaxWholeScale.
        if (!scale) return bad("\"" + std::string(value) + "\" is not smooth, whole or a number from 1 to 16");
        settings.scale = *scale;
    } else if (name == "fullscreen" || name == "map" || name == "terminal" || name == "hint") {
        std::optional<bool> on = YesNo(value);
        if (!on) return bad("\"" + std::string(value) + "\" is not yes or no");
        (name == "map" ? settings.mapShown : name == "terminal" ? settings.terminal
                         : name == "hint" ? settings.keyHint : settings.fullScreen) = *on;
    } else if (name == "window") {
        std::optional<frontends::window::Size> size = frontends::window::ParseWindowSize(std::string(value));
        if (!size) return bad("\"" + std::string(value) + "\" is not WIDTHxHEIGHT (from 160x120)");
        settings.window = size;
    } else if (name == "mouse-step") {
        std::optional<int> step = Number(value, 1, 1000);
        if (!step) return bad("\"" + std::string(value) + "\" is not a number of pixels from 1 to 1000");
        settings.mouseStep = *step;
    } else if (name == "gamepad-dead-zone") {
        std::optional<int> zone = Number(value, 0, 90);
        if (!zone) return bad("\"" + std::string(value) + "\" is not a percentage from 0 to 90");
        settings.deadZone = *zone;
    } else if (name == "level") {
        if (value.empty()) return bad("a level file or the name of an installed level is needed");
        settings.level = std::string(value);
    } else if (name == "up" || name == "down" || name == "left" || name == "right") {
        std::string badKey;
        std::optional<std::vector<std::string>> keys = KeyList(value, badKey);
        if (!keys) return bad("\"" + badKey + "\" is not a key (a letter, a digit, or kp0 to kp9)");
        // The enum value is the index into keys, so the order of Arrow and the layout of that
        // array belong together.
        const int arrow = name == "up" ? KeyBindings::Up : name == "down" ? KeyBindings::Down
                        : name == "left" ? KeyBindings::Left : KeyBindings::Right;
        // The line replaces the whole list: "up = i" drops the default w and kp8.
        settings.keys.keys[arrow] = std::move(*keys);
    } else {
        return "unknown setting \"" + std::string(name) + "\"";
    }
    return std::nullopt;
}

}  // namespace

// Names are compared whole, so a one-character name can't match "kp8". A key bound to two arrows
// gives the first in the order up, down, left, right.
std::optional<KeyBindings::Arrow> KeyBindings::ArrowForChar(char c) const {
    const std::string name(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (int arrow = 0; arrow < 4; ++arrow)
        for (const std::string& key : keys[arrow])
            if (key == name) return static_cast<Arrow>(arrow);
    return std::nullopt;
}

std::optional<KeyBindings::Arrow> KeyBindings::ArrowForKeypad(int digit) const {
    const std::string name = "kp" + std::to_string(digit);
    for (int arrow = 0; arrow < 4; ++arrow)
        for (const std::string& key : keys[arrow])
            if (key == name) return static_cast<Arrow>(arrow);
    return std::nullopt;
}

pc::KeyPress KeyBindings::Key(Arrow arrow) {
    // Indexed by Arrow, so the order must follow the enum.
    constexpr std::uint8_t scans[] = {72, 80, 75, 77};  // up, down, left, right
    return pc::KeyPress::Extended(scans[arrow]);
}

pc::KeyPress KeyBindings::Mapped(pc::KeyPress key) const {
    // Blanks, punctuation and keys of more than one code go through unchanged. With the default
    // bindings 'W' is lowered to "w", found under Up, and becomes the extended key 72.
    if (key.count != 1 || !std::isalnum(key.codes[0])) return key;
    if (std::optional<Arrow> arrow = ArrowForChar(static_cast<char>(key.codes[0]))) return Key(*arrow);
    return key;
}

std::optional<frontends::window::PictureScale> ParseScale(std::string_view text) {
    if (text == "smooth") return frontends::window::SmoothScale;
    if (text == "whole") return frontends::window::AnyWholeScale;
    if (std::optional<int> n = Number(text, 1, MaxWholeScale)) return frontends::window::PictureScale{*n};
    return std::nullopt;
}

Settings ParseSettings(std::string_view text, std::vector<std::string>& errors) {
    Settings settings;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Steps over the newline. When the last line has none, start ends up past the size and the
        // loop stops; a final newline adds no extra line.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the file.
        ++number;
        // There is no quoting: a '#' inside a value cuts it off too, so a level's name can't
        // contain one.
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trimmed(line);
        if (line.empty()) continue;
        // The first '=' splits the line; later ones stay in the value.
        const std::size_t equals = line.find('=');
        std::optional<std::string> error;
        if (equals == std::string_view::npos)
            error = "\"" + std::string(line) + "\" is not name = value";
        else
            error = ApplyLine(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), settings);
        if (error) errors.push_back(std::to_string(number) + ": " + *error);
    }
    return settings;
}

std::string SettingsPath() {
    // Where the system keeps programs' settings itself (Windows:
    // %APPDATA%\pillars); elsewhere the XDG rules.
    if (auto system = native::SystemFolder(native::UserFolder::Settings)) {
        const char separator = native::Separator();
        return *system + separator + "pillars" + separator + "pillars.conf";
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried next.
    if (config && *config == '/') return std::string(config) + "/pillars/pillars.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/pillars/pillars.conf";
    // LoadSettings takes the empty path as no file and returns the defaults.
    return {};
}

std::string SettingsLevelPath(const std::string& level, const std::string& settingsPath, const std::string& home) {
    // Without a separator it is a NAME and stays as it is, so a file beside the settings file has
    // to be written "./a.level".
    if (native::LastSeparator(level) == std::string::npos || native::IsAbsolute(level)) return level;
    // Dropping just the '~' keeps the separator: "~/a.level" with home "/h" becomes "/h/a.level".
    if (level.size() >= 2 && level[0] == '~' && native::IsSeparator(level[1]))
        return home.empty() ? level : home + level.substr(1);
    std::size_t slash = native::LastSeparator(settingsPath);
    // The cut keeps the separator: "sub/a.level" from "/c/pillars.conf" becomes "/c/sub/a.level".
    return slash == std::string::npos ? level : settingsPath.substr(0, slash + 1) + level;
}

Settings LoadSettings(const std::string& path) {
    if (path.empty()) return {};
    // For messages only; the file is opened by the path as given.
    const std::string shown = output::PrintableName(path);
    std::string text;
    reading::Refusal refusal;
    if (!reading::ReadRegularFile(path, MaxSettingsFileSize, text, refusal)) {
        // No file is no settings; one that cannot be used is said to be.
        if (refusal.kind != reading::Refusal::Missing) {
            std::fprintf(stderr, "pillars: %s: %s; its settings are not used\n", shown.c_str(),
                         refusal.Reason(MaxSettingsFileSize).c_str());
            std::fflush(stderr);
        }
        return {};
    }
    std::vector<std::string> errors;
    Settings settings = ParseSettings(text, errors);
    for (std::size_t i = 0; i < errors.size() && i < MaxBadSettingsLinesTold; ++i)
        std::fprintf(stderr, "pillars: %s:%s\n", shown.c_str(), output::PrintableName(errors[i]).c_str());
    // With 23 bad lines, the first 20 are printed and this line says 3 more.
    if (errors.size() > MaxBadSettingsLinesTold)
        std::fprintf(stderr, "pillars: %s: %zu more bad lines passed over\n", shown.c_str(),
                     errors.size() - MaxBadSettingsLinesTold);
    std::fflush(stderr);
    // The home folder: $HOME, else the system's own.
    const std::string home = native::Environment("HOME").value_or(
        native::SystemFolder(native::UserFolder::Home).value_or(""));
    // Done here because ParseSettings sees only the text and doesn't know which folder it came
    // from.
    if (settings.level) settings.level = SettingsLevelPath(*settings.level, path, home);
    return settings;
}

}  // namespace frontends
