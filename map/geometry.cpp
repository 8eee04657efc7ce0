#include "map/geometry.h"

#include <cmath>

#include "app/camera.h"
#include "platform/arith.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/level.h"

namespace map {

static_assert(MapWallCount == WallCount && MapColumns == ScreenWidth);
static_assert(MapRingCount == RingCount);

namespace {

// The ring a wall belongs to: 0 the room, 1 to 4 the pillars.
int RingOf(int w) {
    for (int r = 0; r < RingCount; ++r)
        if (w >= LevelRings[r].First && w <= LevelRings[r].Last) return r;
    return -1;
}

// The last wall of a ring's first turn round: 2*D walls from its first. The
// walls after it, as pillar 4's wall 100, lie on walls already counted.
int FirstTurnLast(const Ring& ring) { return ring.First + static_cast<int>(2 * ring.D) - 1; }

// Even-odd test against the polygon of a ring's walls, once round.
bool InsideRing(const Ring& ring, MapPoint p) {
    bool inside = false;
    for (int w = ring.First; w <= FirstTurnLast(ring); ++w) {
        double x1 = WorldWalls[w].X1, y1 = WorldWalls[w].Y1;
        double x2 = WorldWalls[w].X2, y2 = WorldWalls[w].Y2;
        if ((y1 > p.y) != (y2 > p.y) && p.x < x1 + (p.y - y1) * (x2 - x1) / (y2 - y1)) inside = !inside;
    }
    return inside;
}

MapWall WallOnMap(int w) {
    const Wall& wall = WorldWalls[w];
    MapWall m{};
    m.number = w;
    m.ring = RingOf(w);
    m.from = {double(wall.X1), double(wall.Y1)};
    m.to = {double(wall.X2), double(wall.Y2)};
    m.texture = wall.Texture;
    // A wall is drawn when endpoint 1 shows left of endpoint 2, that is
    // from the right-hand side of the way from endpoint 1 to 2.
    double dx = m.to.x - m.from.x, dy = m.to.y - m.from.y;
    double length = std::hypot(dx, dy);
    m.front = length > 0 ? MapPoint{dy / length, -dx / length} : MapPoint{0, 0};
    return m;
}

// The world direction of the view-space vector (a, b): a times the eye's
// right plus b times its forward.
MapPoint ViewToWorld(const MapGeometry& map, double a, double b) {
    MapPoint forward = map.forward;
    MapPoint right{forward.y, -forward.x};
    return {a * right.x + b * forward.x, a * right.y + b * forward.y};
}

MapPoint Unit(MapPoint p) {
    double l = std::hypot(p.x, p.y);
    return l > 0 ? MapPoint{p.x / l, p.y / l} : p;
}

// The camera, and the eye the view transform turns the world about: the
// truncated camera position moved by the eye offset.
void PlaceEye(MapGeometry& map) {
    map.camera = {double(CameraX), double(CameraY)};
    map.eye = {double(TruncToI32(CameraX)), double(Add32(TruncToI32(CameraY), EyeOffset))};
    map.heading = CameraAngle;
    double phi = 2 * PiDouble * CameraAngle / 2048;
    map.forward = {std::sin(phi), std::cos(phi)};
    const RayEntry& first = RayTable[0];
    const RayEntry& last = RayTable[ScreenWidth - 1];
    map.coneLeft = Unit(ViewToWorld(map, first.RaySin, first.RayCos));
    map.coneRight = Unit(ViewToWorld(map, last.RaySin, last.RayCos));
}

// Each column's depth and the point it shows, and what the frame shows in
// all: the columns and walls in view.
void TraceColumns(MapGeometry& map) {
    for (int x = 0; x < ScreenWidth; ++x) {
        i16 depth = ColumnDepth[x];
        map.depth[x] = depth;
        if (depth == EmptyDepth) {
            map.seen[x] = map.eye;
            continue;
        }
        ++map.drawnColumns;
        // The ray from the eye reaches view depth y = depth after s times
        // its direction.
        const RayEntry& ray = RayTable[x];
        double s = ray.RayCos != 0 ? (double(depth) - EyeOffset) / ray.RayCos : 0;
        MapPoint offset = ViewToWorld(map, s * ray.RaySin, s * ray.RayCos);
        map.seen[x] = {map.eye.x + offset.x, map.eye.y + offset.y};
        if (map.owner[x] > 0) ++map.walls[map.owner[x] - 1].columns;
    }
    for (const MapWall& w : map.walls)
        if (w.columns > 0) ++map.ownerWalls;
}

// In a pillar, in the room, or outside it.
MapWhere FindWhere(MapPoint eye) {
    MapWhere where = {MapWhere::Outside, 0};
    if (InsideRing(LevelRings[0], eye)) where = {MapWhere::Room, 0};
    for (int p = 1; p < RingCount; ++p)
        if (InsideRing(LevelRings[p], eye)) where = {MapWhere::Pillar, p};
    return where;
}

bool Same(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

using MapWalls = std::array<MapWall, MapWallCount>;

// The wall not yet taken that begins where wall i ends; -1 if none.
int NextWall(const MapWalls& walls, const std::vector<bool>& taken, std::size_t i) {
    for (std::size_t j = 0; j < walls.size(); ++j)
        if (!taken[j] && Same(walls[j].from, walls[i].to)) return static_cast<int>(j);
    return -1;
}

// The wall not yet taken, other than i, that ends where wall i begins; -1 if
// none.
int PreviousWall(const MapWalls& walls, const std::vector<bool>& taken, std::size_t i) {
    for (std::size_t j = 0; j < walls.size(); ++j)
        if (!taken[j] && j != i && Same(walls[j].to, walls[i].from)) return static_cast<int>(j);
    return -1;
}

// Where the chain through wall first starts: back from it until no wall
// comes before, or the walls come round to one already passed.
std::size_t ChainStart(const MapWalls& walls, const std::vector<bool>& taken, std::size_t first) {
    std::size_t start = first;
    std::vector<bool> seen(walls.size(), false);
    seen[start] = true;
    for (int p = PreviousWall(walls, taken, start); p >= 0 && !seen[p]; p = PreviousWall(walls, taken, start)) {
        start = static_cast<std::size_t>(p);
        seen[start] = true;
    }
    return start;
}

// The chain from wall start forward to its end, each wall taken on the way.
WallChain FollowChain(const MapWalls& walls, std::vector<bool>& taken, std::size_t start) {
    WallChain chain;
    std::size_t at = start;
    taken[at] = true;
    chain.walls.push_back(static_cast<int>(at));
    for (int n = NextWall(walls, taken, at); n >= 0; n = NextWall(walls, taken, at)) {
        at = static_cast<std::size_t>(n);
        taken[at] = true;
        chain.walls.push_back(n);
    }
    chain.closed = chain.walls.size() > 1 && Same(walls[at].to, walls[start].from);
    return chain;
}

}  // namespace

void FindColumnOwners(std::array<std::int16_t, MapColumns>& owner) {
    owner.fill(0);
    for (i16 w = 1; w <= WallCount; ++w) {
        // The wall pass's own walk over the wall's columns, but nothing is
        // drawn: a column that would show at the depth the column ended with
        // is one this wall drew last.
        WalkWallColumns(w, [&](i16 x, i16 top, i16 bottom, i16 depth) {
            bool onScreen = bottom >= 0 && top <= ScreenHeight - 1 && top <= bottom;
            if (owner[x] == 0 && onScreen && depth == ColumnDepth[x] && depth != EmptyDepth) owner[x] = w;
        });
    }
}

MapGeometry ComputeMapGeometry() {
    MapGeometry map{};
    for (int w = 1; w <= WallCount; ++w) map.walls[w - 1] = WallOnMap(w);
    PlaceEye(map);
    FindColumnOwners(map.owner);
    TraceColumns(map);
    map.where = FindWhere(map.eye);
    return map;
}

std::string DescribeWhere(const MapGeometry& map) {
    switch (map.where.kind) {
        case MapWhere::Room: return "in the room";
        case MapWhere::Pillar:
            return "inside pillar " + std::to_string(map.where.pillar) + ": its walls show only their outer side";
        case MapWhere::Outside: break;
    }
    return "outside the room: its walls show only their inner side";
}

std::vector<WallChain> WallChains(const MapGeometry& map) {
    std::vector<bool> taken(map.walls.size(), false);
    std::vector<WallChain> chains;
    for (std::size_t first = 0; first < map.walls.size(); ++first)
        if (!taken[first]) chains.push_back(FollowChain(map.walls, taken, ChainStart(map.walls, taken, first)));
    return chains;
}


}  // namespace map
