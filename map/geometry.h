// The overhead map: where the eye stands in the level and how the frame on
// the screen comes about. The geometry is read, after a frame, from the
// program's own tables (the walls in world and view coordinates, the depth
// buffer, the camera, the eye offset and the ray table); nothing in the
// frame loop changes for it. Pure computation, for every front end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/picture.h"

namespace map {

inline constexpr int MapWallCount = 100;
inline constexpr int MapColumns = 640;
inline constexpr int MapRingCount = 5;  // the room and the four pillars

// A point of the level in world units, x to the right (east), y upward
// (north): the picture's point type, in other units.
using MapPoint = drawing::Point;

struct MapWall {
    int number;           // 1 to 100
    int ring;             // the ring it belongs to: 0 the room, 1 to 4 the pillars
    MapPoint from, to;    // endpoint 1 and endpoint 2
    int texture;          // its texture number
    MapPoint front;       // unit normal pointing to the side it is seen from
    int columns;          // screen columns it owns in this frame
};

// Where the eye stands: in the room, inside a pillar, or outside the room.
struct MapWhere {
    enum Kind { Room, Pillar, Outside } kind;
    int pillar;  // 1 to 4 when inside a pillar
};

struct MapGeometry {
    std::array<MapWall, MapWallCount> walls;  // walls[i] is wall i + 1

    // The camera is where the keys move; the eye, the eye offset (554
    // units) south of it whatever the heading, is where the view is taken
    // from and what turning pivots about.
    MapPoint camera;
    MapPoint eye;
    std::int32_t heading;  // 0 to 2047, 0 faces north (+y), larger turns right
    MapPoint forward;      // unit direction the eye looks in
    // Unit directions of the rays of the first and last screen column: the
    // edges of the view cone.
    MapPoint coneLeft, coneRight;

    // Per screen column: the depth it holds (EmptyDepth: nothing drawn), the
    // wall that owns it (0: none), and the point it shows, at that depth
    // along its ray.
    std::array<std::int16_t, MapColumns> depth;
    std::array<std::int16_t, MapColumns> owner;
    std::array<MapPoint, MapColumns> seen;
    int drawnColumns;  // columns that show a wall
    int ownerWalls;    // walls that own at least one column

    MapWhere where;
};

// The map of the frame the program drew last. Call it after a frame is
// drawn and before the next one begins, as Host::FramePresented is called.
MapGeometry ComputeMapGeometry();

// Which wall owns each screen column of the frame drawn last: the wall whose
// column the frame shows. It walks every wall's columns as the wall pass
// does, with its own WalkWallColumns (the projection, the screen and
// back-face tests, the near test), applies the span tests without drawing,
// and takes for each column the lowest-numbered wall that reaches the
// column's final depth: a later wall at equal depth never draws over it.
void FindColumnOwners(std::array<std::int16_t, MapColumns>& owner);

// Walls joined end to start, as the level's rings are: a chain of wall
// numbers (indices into MapGeometry::walls), closed when the last one ends
// where the first begins.
struct WallChain {
    std::vector<int> walls;
    bool closed = false;
};

// The level's walls as chains, each wall in one.
std::vector<WallChain> WallChains(const MapGeometry& map);

// A line of text that says where the eye is, and why the screen may be
// dark: "inside the room", "outside the room: its walls face inward ...".
std::string DescribeWhere(const MapGeometry& map);

}  // namespace map
