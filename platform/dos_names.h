// File names on the stand-in PC's disk, which DOS takes without regard to
// case: "TEXLIB3.RAW" and "texlib3.raw" are one file to the program. The
// host's file system tells case apart, so a name is looked up part by part.
// Only the standard library and the file system: the front ends' data
// search and the English lines after a run find the files as the program
// does.
#pragma once

#include <string>

namespace pc {

// The path on the host's file system that a DOS name stands for: the name
// itself where it is there as written; else each part of it (folder by
// folder, then the file) that is not there as written but is in another
// case of its ASCII letters, taken as it is found there (of several, the
// first in byte order); from a part found in no case on, the rest as
// written, for the refusal to name.
std::string DosPath(const std::string& name);

}  // namespace pc
