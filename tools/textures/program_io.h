// The program itself, run on the stand-in PC: its own readers for the two
// data files, and its first frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/textures/texture_set.h"

namespace textures {

// Reads dir/texlib3.raw and dir/3.pal with the program's LoadTextureLibrary
// and LoadPalette, so whatever the program refuses is refused here, with
// the program's reason: error names the file ("dir/3.pal: ...").
std::optional<packing::TextureSet> ReadWithProgram(const std::string& dir, std::string& error);

// Runs the program headless in dir (which must hold texlib3.raw and 3.pal)
// and returns its first frame as a 640x480 RGB PNG.
std::optional<std::vector<std::uint8_t>> FirstFramePng(const std::string& dir, std::string& error);

}  // namespace textures
