#include "map/geometry.h"

#include <cmath>

#include "app/camera.h"
#include "platform/arith.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/level.h"

namespace frontend {

static_assert(MapWallCount == WallCount && MapColumns == ScreenWidth);

namespace {

// The level's closed rings of walls, for telling where the eye is. Wall 100
// lies on wall 81 and would close pillar 4 twice.
struct Ring {
    int first, last;
};
constexpr Ring RoomRing = {1, 32};
constexpr Ring PillarRings[] = {{33, 48}, {49, 64}, {65, 80}, {81, 99}};

// Even-odd test against the polygon of a ring's first endpoints.
bool InsideRing(const Ring& ring, double x, double y) {
    bool inside = false;
    for (int w = ring.first; w <= ring.last; ++w) {
        double x1 = WorldWalls[w].X1, y1 = WorldWalls[w].Y1;
        double x2 = WorldWalls[w].X2, y2 = WorldWalls[w].Y2;
        if ((y1 > y) != (y2 > y) && x < x1 + (y - y1) * (x2 - x1) / (y2 - y1)) inside = !inside;
    }
    return inside;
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

    for (int w = 1; w <= WallCount; ++w) {
        const Wall& wall = WorldWalls[w];
        MapWall& m = map.walls[w - 1];
        m.number = w;
        m.from = {double(wall.X1), double(wall.Y1)};
        m.to = {double(wall.X2), double(wall.Y2)};
        m.texture = wall.Texture;
        // A wall is drawn when endpoint 1 shows left of endpoint 2, that is
        // from the right-hand side of the way from endpoint 1 to 2.
        double dx = m.to.x - m.from.x, dy = m.to.y - m.from.y;
        double length = std::hypot(dx, dy);
        m.front = length > 0 ? MapPoint{dy / length, -dx / length} : MapPoint{0, 0};
    }

    // The view transform moves the world by the truncated camera position
    // and turns it about the eye.
    map.camera = {double(CameraX), double(CameraY)};
    map.eye = {double(TruncToI32(CameraX)), double(Add32(TruncToI32(CameraY), EyeOffset))};
    map.heading = CameraAngle;
    double phi = 2 * 3.14159265358979323846 * CameraAngle / 2048;
    MapPoint forward{std::sin(phi), std::cos(phi)};
    MapPoint right{forward.y, -forward.x};
    map.forward = forward;
    // A view-space vector (a, b) points along a * right + b * forward.
    auto toWorld = [&](double a, double b) { return MapPoint{a * right.x + b * forward.x, a * right.y + b * forward.y}; };
    auto unit = [](MapPoint p) {
        double l = std::hypot(p.x, p.y);
        return l > 0 ? MapPoint{p.x / l, p.y / l} : p;
    };
    map.coneLeft = unit(toWorld(RayTable[0].RaySin, RayTable[0].RayCos));
    map.coneRight = unit(toWorld(RayTable[ScreenWidth - 1].RaySin, RayTable[ScreenWidth - 1].RayCos));

    FindColumnOwners(map.owner);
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
        MapPoint offset = toWorld(s * ray.RaySin, s * ray.RayCos);
        map.seen[x] = {map.eye.x + offset.x, map.eye.y + offset.y};
        if (map.owner[x] > 0) ++map.walls[map.owner[x] - 1].columns;
    }
    for (const MapWall& w : map.walls)
        if (w.columns > 0) ++map.ownerWalls;

    map.where = {MapWhere::Outside, 0};
    if (InsideRing(RoomRing, map.eye.x, map.eye.y)) map.where = {MapWhere::Room, 0};
    for (int p = 0; p < 4; ++p)
        if (InsideRing(PillarRings[p], map.eye.x, map.eye.y)) map.where = {MapWhere::Pillar, p + 1};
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

}  // namespace frontend
