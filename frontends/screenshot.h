// Screenshots: the frame on screen saved as a PNG in the user's pictures
// folder, for the window and the terminal view alike (F12).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/save_result.h"
#include "platform/host.h"

namespace frontends {

// Looks up an environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// The XDG_PICTURES_DIR that a user-dirs.dirs file sets (the last assignment
// counts), with $HOME replaced by home; nothing when the file sets none or
// sets it to something that is neither absolute nor under $HOME.
std::optional<std::string> PicturesDirFromUserDirs(std::string_view text, const std::string& home);

// The user's home folder: $HOME when it is absolute, else the user's entry
// in the password database; empty when neither is known.
std::string HomeFolder(const EnvLookup& env);
std::string HomeFolder();

// The longest user-dirs.dirs read.
inline constexpr std::size_t MaxUserDirsSize = 64 << 10;

// Where screenshots go: XDG_PICTURES_DIR from the environment, else from
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), as long as
// that folder exists; else the home folder. Empty when there is no home.
// A user-dirs.dirs that is no regular file (a FIFO, a device), is larger
// than MaxUserDirsSize or cannot be read is neither waited for nor read:
// a line saying so goes into note, when given.
std::string PicturesFolder(const EnvLookup& env, std::string* note = nullptr);
std::string PicturesFolder(std::string* note = nullptr);

// The names of screenshots and clips: pillars-NNNN<suffix> (".png",
// ".gif"), NNNN the number in at least four digits; and the number of the
// next one in folder, one more than the highest there (from 1).
std::string PictureName(long long number, std::string_view suffix);
long long NextPictureNumber(const std::string& folder, std::string_view suffix);

// Saves bytes in folder as pillars-NNNN<suffix> (".png", ".gif"), NNNN one
// more than the highest number of such a name already there (from 0001):
// written aside and given the first free name, never over a file, never
// left half-written under it. what names the file in messages ("picture").
// Returns the path of the new file, or nothing with the reason in error.
std::optional<std::string> SaveNumbered(const std::vector<std::uint8_t>& bytes, std::string_view suffix,
                                        const std::string& folder, std::string_view what, std::string& error);

// Saves the screen (graphics mode) in folder as pillars-NNNN.png, NNNN one
// more than the highest number already there (from 0001), as the same
// 640x480 RGB picture pillars-snap --png writes. An existing file is never
// overwritten, and no half-written picture is ever left under that name.
// Returns the path of the new file, or nothing with the reason in error.
std::optional<std::string> SaveScreenshot(const pc::Screen& screen, const std::string& folder, std::string& error);

// Saves the screen in the pictures folder: where it went, or why it could
// not be saved (SavedMessage and SavedNote tell it).
SaveResult TakeScreenshot(const pc::Screen& screen);

}  // namespace frontends
