// Rings of walls, as the built-in level builds its room and pillars: a
// closed polygon of SIDES walls round an ellipse, seen from inside (a room,
// its walls clockwise) or from outside (a pillar, counter-clockwise), for
// writing rooms and pillars into a level by hand (pillars-level ring).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "levels/level.h"

namespace levels {

struct RingShape {
    std::int32_t cx = 0, cy = 0;  // centre
    std::int32_t rx = 0, ry = 0;  // radii along x and y
    int sides = 0;                // walls once round, 3 to MaxWalls
    int texture = 0;              // 0 to 4
    bool inside = true;           // seen from inside (a room) or from outside (a pillar)
    // The texture: each wall shows the whole of it (0 to 127), or, with a
    // step, it runs on round the ring: wall k takes USTEP*k at its corner
    // k and USTEP*k + USPAN at corner k + 1 (as the pillars of the built-in
    // level do, with 8 and 7).
    std::optional<int> ustep, uspan;
};

// The corner k of the ring (k from 0, straight north of the centre, going
// clockwise): (round(RX sin(2 pi k / SIDES)) + CX, round(RY cos(2 pi k /
// SIDES)) + CY), rounded to nearest with ties to even as BuildLevel rounds.
void RingCorner(const RingShape& ring, int k, std::int32_t& x, std::int32_t& y);

// The ring's walls; nothing, with the reason in error, when they would not
// make a level's walls (a corner beyond the bound, two corners at one
// point, texture columns past 255).
std::optional<std::vector<Wall>> MakeRing(const RingShape& ring, std::string& error);

// The ring of pillars-level ring's arguments, CX CY RX RY SIDES TEXTURE
// inside|outside [USTEP USPAN]; nothing, with the reason in error, when
// they are not that.
std::optional<RingShape> ParseRing(const std::vector<std::string>& args, std::string& error);

}  // namespace levels
