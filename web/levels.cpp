// The page's level files, away from any run of the program: a level read by
// the reader every front end reads them with (its walls, the lines they
// stand on, its start, or the message that refuses it), the built-in level
// as a level file, the wall lines of a ring, and a start line. The page
// (web/page/level-tool.js) reads a file with it before a run is given it,
// and the map's editor makes and checks every step with it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "levels/built_in_level.h"
#include "levels/read_level.h"
#include "levels/ring.h"
#include "levels/write_level.h"

namespace {

std::string g_error;
std::string g_text;                 // the last text handed out
std::vector<std::int32_t> g_walls;  // X1 Y1 X2 Y2 USTART UEND TEXTURE LINE for each wall
float g_start[2];
std::int32_t g_heading = -1;

// The first field of a line, as the reader splits it: what stands before
// any # and the first blank or tab.
std::string_view FirstField(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos) return {};
    line.remove_prefix(at);
    return line.substr(0, line.find_first_of(" \t"));
}

// The number of the line (from 1) of each wall statement of a text the
// reader took.
std::vector<std::int32_t> WallLines(std::string_view text) {
    std::vector<std::int32_t> lines;
    std::int32_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        if (FirstField(text.substr(0, end)) == "wall") lines.push_back(number);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

}  // namespace

// Reads size bytes at bytes as a level file called fileName: the number of
// its walls, each in pillars_levels_walls() and its start in
// pillars_levels_start(); -1 when it is no level file, with the message in
// pillars_levels_error() ("FILE:LINE: what is wrong").
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_levels_read(const char* bytes, int size, const char* fileName) {
    const std::string_view text(bytes, static_cast<std::size_t>(size));
    g_error.clear();
    g_walls.clear();
    g_heading = -1;
    std::optional<levels::Level> level = levels::ReadLevel(text, fileName, g_error);
    if (!level) return -1;
    const std::vector<std::int32_t> lines = WallLines(text);
    for (std::size_t i = 0; i < level->walls.size(); ++i) {
        const Wall& w = level->walls[i];
        g_walls.insert(g_walls.end(), {w.X1, w.Y1, w.X2, w.Y2, w.UStart, w.UEnd, w.Texture,
                                       i < lines.size() ? lines[i] : 0});
    }
    if (level->hasStart) {
        g_start[0] = level->startX;
        g_start[1] = level->startY;
        g_heading = level->startHeading;
    }
    return static_cast<int>(level->walls.size());
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* pillars_levels_error() { return g_error.c_str(); }
extern "C" EMSCRIPTEN_KEEPALIVE const std::int32_t* pillars_levels_walls() { return g_walls.data(); }
// The start's X and Y, as the program holds them; its heading in
// pillars_levels_heading(), -1 when the level has no start.
extern "C" EMSCRIPTEN_KEEPALIVE const float* pillars_levels_start() { return g_start; }
extern "C" EMSCRIPTEN_KEEPALIVE int pillars_levels_heading() { return g_heading; }

// The built-in level as pillars-level export writes it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pillars_levels_built_in() {
    g_text = levels::BuiltInLevelText();
    return g_text.c_str();
}

// The wall lines of a ring, as pillars-level ring prints them (under its
// comment line); USTEP below 0 for a ring whose every wall shows the whole
// texture. Null when the ring makes no walls, as pillars_levels_error() says.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pillars_levels_ring(int cx, int cy, int rx, int ry, int sides, int texture,
                                                                int inside, int ustep, int uspan) {
    levels::RingShape ring{cx, cy, rx, ry, sides, texture, inside != 0, std::nullopt, std::nullopt};
    if (ustep >= 0) {
        ring.ustep = ustep;
        ring.uspan = uspan;
    }
    g_error.clear();
    std::optional<std::vector<Wall>> walls = levels::MakeRing(ring, g_error);
    if (!walls) return nullptr;
    g_text = "# ring " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(rx) + " " +
             std::to_string(ry) + " " + std::to_string(sides) + " " + std::to_string(texture) +
             (inside ? " inside" : " outside");
    if (ustep >= 0) g_text += " " + std::to_string(ustep) + " " + std::to_string(uspan);
    g_text += ": " + std::to_string(walls->size()) + " walls seen from " + (inside ? "inside" : "outside") + "\n";
    for (const Wall& w : *walls) g_text += levels::WallLine(w) + "\n";
    return g_text.c_str();
}

// "start X Y HEADING" for a camera the program holds at (x, y).
extern "C" EMSCRIPTEN_KEEPALIVE const char* pillars_levels_start_line(float x, float y, int heading) {
    g_text = levels::StartLine(x, y, heading);
    return g_text.c_str();
}
