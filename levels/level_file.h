// A level file as a front end takes it: its bytes, the level they give,
// and the name walk files and the map know it by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "levels/level.h"

namespace levels {

struct LevelFile {
    std::string name;  // the file's name, without its folder and a ".level" ending
    std::string text;  // the file's bytes, as read
    Level level;
};

// The name of the level in the file at path: "hall" for "levels/hall.level".
std::string LevelName(std::string_view path);

// Reads the level file at path (at most MaxFileSize bytes are read, and one
// more to tell that there are more; only a regular file, opened without
// waiting); nothing when it cannot be read or is no level file, with error
// set to "FILE: why" or "FILE:LINE: what is wrong", FILE shownAs where given
// (a front end's printable name for it), else path.
std::optional<LevelFile> LoadLevelFile(const std::string& path, std::string& error, std::string_view shownAs = {});

// The same from text already read (the page's "Open level..."), named as the
// file name is.
std::optional<LevelFile> LevelFromText(std::string text, const std::string& fileName, std::string& error);

}  // namespace levels
