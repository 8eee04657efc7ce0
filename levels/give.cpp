/*
 * Copies a level's walls and start into the Given globals and keeps its name here; ChangeWalls
 * also has PlaceGivenWalls put the walls in at once.
 */
#include "levels/give.h"

#include <stdexcept>
#include <utility>

#include "world/given_level.h"

namespace levels {

namespace {

std::string Name;

}  // namespace

void GiveToProgram(const Level& level, std::string name) {
    // Checked before the first write, so a refused level leaves the one given earlier whole; 4096
    // also fits the i16 count.
    if (level.walls.empty() || level.walls.size() > static_cast<std::size_t>(MaxWalls))
        throw std::invalid_argument("a level has 1 to 4096 walls");
    for (std::size_t i = 0; i < level.walls.size(); ++i) GivenWalls[i + 1] = level.walls[i];
    GivenWallCount = static_cast<i16>(level.walls.size());
    GivenStartX = level.hasStart ? level.startX : 0.0f;
    GivenStartY = level.hasStart ? level.startY : 0.0f;
    GivenStartAngle = level.hasStart ? level.startHeading : 0;
    Name = std::move(name);
}

void ChangeWalls(const Level& level, std::string name) {
    GiveToProgram(level, std::move(name));
    PlaceGivenWalls();
}

void GiveNoLevel() {
    // No given level has 0 walls, so the count alone marks none; the old walls and start stay
    // behind.
    GivenWallCount = 0;
    Name.clear();
}

const std::string& GivenLevelName() { return Name; }

}  // namespace levels
