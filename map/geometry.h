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

inline constexpr int MapColumns = 640;

// A point of the level in world units, x to the right (east), y upward
// (north): the picture's point type, in other units.
using MapPoint = drawing::Point;

struct MapWall {
    int number;           // 1 to the level's wall count
    int ring;             // the ring it belongs to (an index of MapGeometry::rings), -1 for none
    MapPoint from, to;    // endpoint 1 and endpoint 2
    int texture;          // its texture number
    MapPoint front;       // unit normal pointing to the side it is seen from
    int columns;          // screen columns it owns in this frame
};

// A closed ring of walls, each ending where the next begins: a room, whose
// walls run clockwise on the map and are seen from inside, or a pillar,
// counter-clockwise and seen from outside. The built-in level has the room
// and four pillars; a level file any number of them, and walls in no ring.
struct MapRing {
    std::vector<int> walls;  // indices of MapGeometry::walls, once round
    bool room;               // seen from inside
    int pillar;              // a pillar's number, from 1 in the order of their first walls; 0 for a room
};

// Where the eye stands: in a room, inside a pillar, outside every room, or
// in the open of a level that has no room.
struct MapWhere {
    enum Kind { Room, Pillar, Outside, Open } kind;
    int pillar;  // the pillar's number when inside one
};

struct MapGeometry {
    std::vector<MapWall> walls;  // walls[i] is wall i + 1
    std::vector<MapRing> rings;  // in the order of their first walls
    // Whether the level is the built-in one (or one given to the program),
    // and what the map calls it when it is small: "the room" for the
    // built-in level, the name of a level given to the program.
    bool builtIn = true;
    std::string levelName;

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

// The closed rings among the chains, each wall of them once round (a wall
// that lies on a ring's wall, as wall 100 of the built-in level on wall
// 81, belongs to that ring too): the map's walls get their ring numbers.
std::vector<MapRing> FindRings(std::vector<MapWall>& walls, const std::vector<WallChain>& chains);

// A line of text that says where the eye is, and why the screen may be
// dark: "inside the room", "outside the room: its walls face inward ...".
std::string DescribeWhere(const MapGeometry& map);

}  // namespace map
