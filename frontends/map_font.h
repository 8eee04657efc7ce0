// The font of the map and the window's notes, for the painter: found where
// the front end looks for it (FontFolder in data_folder.h) and read once,
// before the first picture.
#pragma once

#include <string>

#include "frontends/data_folder.h"

namespace frontends {

// Finds the font files and hands them to the painter. "" when they are
// read; else the line for standard error that says what is missing or
// wrong, and that the pictures' text is drawn in cairo's plainer built-in
// font instead.
std::string LoadMapFont(const DataSearch& search);

}  // namespace frontends
