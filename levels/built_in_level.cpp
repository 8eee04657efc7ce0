/*
 * Runs BuildLevel on the program's own wall table, copies the result out as a Level and puts the
 * table back. BuiltInLevelText then writes that Level out statement by statement, the version
 * first because ReadLevel refuses any other statement before it. Until the restore the table holds
 * the built-in walls, so nothing else may use it meanwhile.
 */
#include "levels/built_in_level.h"

#include <algorithm>

#include "levels/write_level.h"

namespace levels {

Level BuiltInLevel() {
    // BuildLevel fills the program's own table: what it held is put back.
    Wall kept[BuiltInWallCount + 1];
    std::copy(WorldWalls, WorldWalls + BuiltInWallCount + 1, kept);
    const i16 keptCount = WallCount;
    BuildLevel();
    Level level;
    // Table slots count from 1, the vector from 0: wall 1 becomes walls[0]. This has to come
    // before the restore below.
    level.walls.assign(WorldWalls + 1, WorldWalls + BuiltInWallCount + 1);
    std::copy(kept, kept + BuiltInWallCount + 1, WorldWalls);
    WallCount = keptCount;
    level.hasStart = true;
    return level;
}

std::string BuiltInLevelText() {
    const Level level = BuiltInLevel();
    const char* ringNames[RingCount] = {
        "The room: an ellipse 4000 by 3000 units, its walls clockwise, seen from inside.",
        "Pillar 1, radius 60, its walls counter-clockwise, seen from outside.", "Pillar 2, radius 60.",
        "Pillar 3, radius 60.", "Pillar 4, radius 80, in 19 walls; wall 100 lies on wall 81 and never shows."};
    std::string text = "pillars-level " + std::to_string(FormatVersion) + "\n";
    text += "# The built-in level of pillars: a room with four round pillars.\n";
    text += StartLine(level.startX, level.startY, level.startHeading) + "\n";
    for (int r = 0; r < RingCount; ++r) {
        text += "\n# " + std::string(ringNames[r]) + "\n";
        // First and Last are wall numbers, both included, hence the i - 1.
        for (i16 i = LevelRings[r].First; i <= LevelRings[r].Last; ++i) text += WallLine(level.walls[i - 1]) + "\n";
    }
    return text;
}

}  // namespace levels
