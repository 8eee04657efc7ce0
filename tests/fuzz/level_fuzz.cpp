// Fuzzes the level file reader: the input is a level file.
//
// Checks: a file is read or refused with one message, "f.level:LINE: what
// is wrong", the line within the file, the message printable UTF-8; a
// level read has 1 to 4096 walls of lengths above zero within the bound,
// and written again reads back as the same level; the program draws its
// first frame from the level's start, and for small levels the wall pass
// draws what the plain routines draw.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/camera.h"
#include "app/program.h"
#include "fuzz_support.h"
#include "levels/give.h"
#include "levels/read_level.h"
#include "levels/write_level.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/given_level.h"
#include "world/rotation.h"
#include "../plain_wall_pass.h"

namespace {

void CheckRefusal(std::string_view text, const std::string& error) {
    constexpr std::string_view prefix = "f.level:";
    fuzzing::Check(error.compare(0, prefix.size(), prefix) == 0, "a refusal names the file");
    std::size_t line = std::strtoul(error.c_str() + prefix.size(), nullptr, 10);
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    fuzzing::Check(line >= 1 && line <= lines, "the line named is in the file");
    fuzzing::Check(error.find(": ", prefix.size()) != std::string::npos, "a refusal says what is wrong");
    for (char c : error) fuzzing::Check(static_cast<unsigned char>(c) >= ' ' && c != 0x7F, "the message is printable");
    fuzzing::Check(levels::CheckUtf8(error).ok, "the message is UTF-8");
}

void CheckLevel(const levels::Level& level) {
    fuzzing::Check(!level.walls.empty() && level.walls.size() <= 4096, "1 to 4096 walls");
    for (const Wall& w : level.walls) {
        for (i32 v : {w.X1, w.Y1, w.X2, w.Y2})
            fuzzing::Check(v >= -levels::CoordinateBound && v <= levels::CoordinateBound, "within the bound");
        fuzzing::Check(w.X1 != w.X2 || w.Y1 != w.Y2, "no wall of zero length");
        fuzzing::Check(w.Texture <= 4, "a texture of the library");
    }
    fuzzing::Check(level.startHeading >= 0 && level.startHeading < 2048, "a heading");
    fuzzing::Check(std::abs(level.startX) <= levels::CoordinateBound && std::abs(level.startY) <= levels::CoordinateBound,
                   "a start within the bound");
    std::string error;
    auto back = levels::ReadLevel(levels::WriteLevel(level), "back", error);
    fuzzing::Check(back.has_value(), "a level written reads back");
    fuzzing::Check(back->walls.size() == level.walls.size(), "as many walls");
    for (std::size_t i = 0; i < level.walls.size(); ++i)
        fuzzing::Check(std::memcmp(&back->walls[i], &level.walls[i], sizeof(Wall)) == 0, "the same walls");
    fuzzing::Check(back->startX == level.startX && back->startY == level.startY &&
                       back->startHeading == level.startHeading && back->hasStart == level.hasStart,
                   "the same start");
}

// The level's first frame, drawn by the wall pass and, for a few walls, by
// the plain routines too.
void DrawFirstFrame(const levels::Level& level) {
    InitRotationModule();
    BuildRayTable();
    levels::GiveToProgram(level);
    BuildLevel();
    PlaceGivenLevel();
    levels::GiveNoLevel();
    DrawFrame();
    if (level.walls.size() > 64) return;
    static std::vector<u8> frame(FrameSize);
    std::copy(BackBuffer, BackBuffer + FrameSize, frame.begin());
    std::memset(BackBuffer, 0, FrameSize);
    ClearColumnDepth();
    for (i16 w = 1; w <= WallCount; ++w) DrawWallColumnByColumn(w);
    fuzzing::Check(std::memcmp(BackBuffer, frame.data(), FrameSize) == 0, "the wall pass draws as the plain routines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto level = levels::ReadLevel(text, "f.level", error);
    if (!level) {
        CheckRefusal(text, error);
        return 0;
    }
    CheckLevel(*level);
    DrawFirstFrame(*level);
    return 0;
}
