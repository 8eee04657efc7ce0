#include "map/geometry.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "app/camera.h"
#include "levels/give.h"
#include "platform/arith.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/given_level.h"
#include "world/level.h"

namespace map {

static_assert(MapColumns == ScreenWidth);

namespace {

// Even-odd test against the polygon of a ring's walls.
bool InsideRing(const std::vector<MapWall>& walls, const MapRing& ring, MapPoint p) {
    bool inside = false;
    for (int i : ring.walls) {
        double x1 = walls[i].from.x, y1 = walls[i].from.y;
        double x2 = walls[i].to.x, y2 = walls[i].to.y;
        if ((y1 > p.y) != (y2 > p.y) && p.x < x1 + (p.y - y1) * (x2 - x1) / (y2 - y1)) inside = !inside;
    }
    return inside;
}

MapWall WallOnMap(int w) {
    const Wall& wall = WorldWalls[w];
    MapWall m{};
    m.number = w;
    m.ring = -1;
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

// In a pillar, in a room, outside the rooms, or in the open where the
// level has none.
MapWhere FindWhere(const MapGeometry& map) {
    bool rooms = false;
    MapWhere where = {MapWhere::Outside, 0};
    for (const MapRing& ring : map.rings) {
        rooms = rooms || ring.room;
        if (ring.room && where.kind == MapWhere::Outside && InsideRing(map.walls, ring, map.eye))
            where = {MapWhere::Room, 0};
    }
    for (const MapRing& ring : map.rings)
        if (!ring.room && InsideRing(map.walls, ring, map.eye)) where = {MapWhere::Pillar, ring.pillar};
    if (where.kind == MapWhere::Outside && !rooms) where = {MapWhere::Open, 0};
    return where;
}

bool Same(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

using Point = std::pair<double, double>;

// The walls that begin, and those that end, at each point, in number order.
struct WallEnds {
    std::map<Point, std::vector<int>> from, to;

    explicit WallEnds(const std::vector<MapWall>& walls) {
        for (std::size_t j = 0; j < walls.size(); ++j) {
            from[{walls[j].from.x, walls[j].from.y}].push_back(static_cast<int>(j));
            to[{walls[j].to.x, walls[j].to.y}].push_back(static_cast<int>(j));
        }
    }
};

// The first wall of those at p that is not taken and not other; -1 if none.
int FirstUntaken(const std::map<Point, std::vector<int>>& at, MapPoint p, const std::vector<bool>& taken,
                 int other = -1) {
    auto found = at.find({p.x, p.y});
    if (found == at.end()) return -1;
    for (int j : found->second)
        if (!taken[j] && j != other) return j;
    return -1;
}

struct Chaining {
    const std::vector<MapWall>& walls;
    WallEnds ends;
    std::vector<bool> taken;

    explicit Chaining(const std::vector<MapWall>& w) : walls(w), ends(w), taken(w.size(), false) {}

    // The wall not yet taken that begins where wall i ends; -1 if none.
    int NextWall(std::size_t i) const { return FirstUntaken(ends.from, walls[i].to, taken); }
    // The wall not yet taken, other than i, that ends where wall i begins;
    // -1 if none.
    int PreviousWall(std::size_t i) const { return FirstUntaken(ends.to, walls[i].from, taken, static_cast<int>(i)); }
};

// Where the chain through wall first starts: back from it until no wall
// comes before, or the walls come round to one already passed.
std::size_t ChainStart(const Chaining& c, std::size_t first) {
    std::size_t start = first;
    std::set<std::size_t> seen{start};
    for (int p = c.PreviousWall(start); p >= 0 && !seen.count(static_cast<std::size_t>(p)); p = c.PreviousWall(start)) {
        start = static_cast<std::size_t>(p);
        seen.insert(start);
    }
    return start;
}

// The chain from wall start forward to its end, each wall taken on the way.
WallChain FollowChain(Chaining& c, std::size_t start) {
    WallChain chain;
    std::size_t at = start;
    c.taken[at] = true;
    chain.walls.push_back(static_cast<int>(at));
    for (int n = c.NextWall(at); n >= 0; n = c.NextWall(at)) {
        at = static_cast<std::size_t>(n);
        c.taken[at] = true;
        chain.walls.push_back(n);
    }
    chain.closed = chain.walls.size() > 1 && Same(c.walls[at].to, c.walls[start].from);
    return chain;
}

// Twice the area a closed chain encloses: negative when its walls run
// clockwise on the map.
double ChainArea(const std::vector<MapWall>& walls, const WallChain& chain) {
    double area = 0;
    for (int i : chain.walls) area += walls[i].from.x * walls[i].to.y - walls[i].to.x * walls[i].from.y;
    return area;
}

// Where the level given to the program is walked, its name; "the room" is
// the built-in level.
std::string LevelName() {
    if (GivenWallCount == 0) return "the room";
    const std::string& name = levels::GivenLevelName();
    return name.empty() ? "the level" : name;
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
    map.walls.reserve(static_cast<std::size_t>(WallCount));
    for (int w = 1; w <= WallCount; ++w) map.walls.push_back(WallOnMap(w));
    map.rings = FindRings(map.walls, WallChains(map));
    map.builtIn = GivenWallCount == 0;
    map.levelName = LevelName();
    PlaceEye(map);
    FindColumnOwners(map.owner);
    TraceColumns(map);
    map.where = FindWhere(map);
    return map;
}

std::string DescribeWhere(const MapGeometry& map) {
    switch (map.where.kind) {
        case MapWhere::Room: return "in the room";
        case MapWhere::Pillar:
            return "inside pillar " + std::to_string(map.where.pillar) + ": its walls show only their outer side";
        case MapWhere::Open: return "in the open: no room's walls around the eye";
        case MapWhere::Outside: break;
    }
    return "outside the room: its walls show only their inner side";
}

std::vector<WallChain> WallChains(const MapGeometry& map) {
    Chaining c(map.walls);
    std::vector<WallChain> chains;
    for (std::size_t first = 0; first < map.walls.size(); ++first)
        if (!c.taken[first]) chains.push_back(FollowChain(c, ChainStart(c, first)));
    return chains;
}

std::vector<MapRing> FindRings(std::vector<MapWall>& walls, const std::vector<WallChain>& chains) {
    std::vector<MapRing> rings;
    std::map<std::pair<Point, Point>, int> ringWalls;  // a ring wall's endpoints, and its ring
    int pillars = 0;
    for (const WallChain& chain : chains) {
        double area = chain.closed && chain.walls.size() >= 3 ? ChainArea(walls, chain) : 0;
        if (area == 0) continue;
        const int r = static_cast<int>(rings.size());
        rings.push_back(MapRing{chain.walls, area < 0, area < 0 ? 0 : ++pillars});
        for (int i : chain.walls) {
            walls[i].ring = r;
            ringWalls.emplace(std::pair{Point{walls[i].from.x, walls[i].from.y}, Point{walls[i].to.x, walls[i].to.y}}, r);
        }
    }
    for (MapWall& w : walls) {
        if (w.ring >= 0) continue;
        auto on = ringWalls.find({Point{w.from.x, w.from.y}, Point{w.to.x, w.to.y}});
        if (on != ringWalls.end()) w.ring = on->second;
    }
    return rings;
}


}  // namespace map
