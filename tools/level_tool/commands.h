// What pillars-level does: each command as a routine that writes to the
// streams it is given and returns the exit code.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "levels/level.h"

namespace level_tool {

// The built-in level in the file format, to out (no file) or to the file,
// which is replaced only with force.
int Export(const std::optional<std::string>& file, bool force, std::ostream& out, std::ostream& err);

// The file checked as the front ends read it: one summary line and 0, or
// its error and 1.
int Check(const std::string& file, std::ostream& out, std::ostream& err);

// The names of the levels in the folders' levels/ folders, one a line,
// sorted, each once.
int List(const std::vector<std::string>& folders, std::ostream& out);

// The wall lines of the ring that ring's arguments describe, under a
// comment line that says what they are; 2 with the reason when the
// arguments are not a ring.
int Ring(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// What check says of a level: "12 walls, textures 0 3, x -600 to 600,
// y -400 to 900, start (0, 0) heading 0".
std::string Summary(const levels::Level& level);

}  // namespace level_tool
