// The level a run walks: the built-in one, or the level file that --level
// FILE|NAME (or the settings file's "level =") names. A NAME (no slash)
// is NAME.level in the levels/ folder of each place the data files are
// looked for: the folder the run goes to, then the installed places.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontends/data_folder.h"
#include "levels/level_file.h"
#include "walks/walk_file.h"

namespace frontends {

// The folders whose levels/ folders hold the levels a NAME finds, in
// order: folder's (or the current one when it names none), then the
// installed places.
std::vector<std::string> LevelFolders(const DataSearch& search, const DataFolder& folder);

// The file that given names: given itself when it has a slash; else
// NAME.level (given itself if it ends in .level) in the first of the
// folders' levels/ that has it, or, when none has it, a file of that name
// in the current folder. Nothing, with the reason in error, when there is
// none.
std::optional<std::string> FindLevel(const std::string& given, const std::vector<std::string>& folders,
                                     std::string& error);

// The level given names, read; nothing with error "FILE:LINE: what is
// wrong" (or why it cannot be read or found).
std::optional<levels::LevelFile> LoadLevel(const std::string& given, const std::vector<std::string>& folders,
                                           std::string& error);

// What walk files call the level a run walks: its name and the SHA-256 of
// its text; for the built-in level (null), "built-in" and the digest of
// the text pillars-level export writes.
walks::WalkLevel WalkLevelOf(const levels::LevelFile* level);

// The line for standard error when a walk played was walked in another
// level than the run's: "PROGRAM: WALK was walked in ...", or "" when it was
// walked in this one or names none.
std::string OtherLevelLine(const std::string& program, const std::string& walkName,
                           const std::optional<walks::WalkLevel>& walked, const walks::WalkLevel& here);

}  // namespace frontends
