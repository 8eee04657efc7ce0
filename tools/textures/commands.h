// The two commands of pillars-textures as calls: what the command line
// asks for, done all or nothing.
#pragma once

#include <string>
#include <vector>

#include "tools/textures/texture_set.h"

namespace textures {

struct PackJob {
    std::vector<std::string> pictures;  // four or five files
    std::string outDir = ".";
    std::string preview;  // a PNG file for the first frame, or empty
    bool force = false;
    packing::PackOptions options;
};

struct UnpackJob {
    std::string dir = ".";
    std::string outDir = ".";
    bool force = false;
};

// Each returns true when every output file is in place; otherwise false
// with error naming the file and the problem, and no output file created
// or changed.
bool Pack(const PackJob& job, std::string& error);
bool Unpack(const UnpackJob& job, std::string& error);

}  // namespace textures
