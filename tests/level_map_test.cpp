// The overhead map of a level given to the program: its rings found from
// its walls whatever their number, rooms told from pillars, where the eye
// is, the legend's names, and the level fitted into the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/camera.h"
#include "app/program.h"
#include "assets/palette.h"
#include "levels/give.h"
#include "levels/ring.h"
#include "map/draw_map.h"
#include "map/geometry.h"
#include "render/ray_table.h"
#include "world/given_level.h"
#include "world/level.h"
#include "world/rotation.h"

namespace {

using map::MapGeometry;
using map::MapWhere;

std::vector<Wall> Ring(int cx, int cy, int r, int sides, int texture, bool inside) {
    std::string error;
    auto walls = levels::MakeRing(levels::RingShape{cx, cy, r, r, sides, texture, inside, {}, {}}, error);
    EXPECT_TRUE(walls) << error;
    return walls.value_or(std::vector<Wall>{});
}

// Two rooms side by side, three pillars in the first, one in the second, a
// free-standing two-sided wall (a wall and its reverse) and a wall lying
// on one of the first room's.
std::vector<Wall> TwoRooms() {
    std::vector<Wall> walls;
    auto add = [&](const std::vector<Wall>& more) { walls.insert(walls.end(), more.begin(), more.end()); };
    add(Ring(-3000, 0, 2500, 24, 0, true));
    add(Ring(-3500, 800, 200, 12, 1, false));
    add(Ring(-2000, -900, 150, 8, 2, false));
    walls.push_back(Wall{-4000, -1500, -4000, -500, 0, 127, 4});
    walls.push_back(Wall{-4000, -500, -4000, -1500, 0, 127, 4});
    add(Ring(-2500, 1200, 150, 10, 3, false));
    add(Ring(3000, 0, 1500, 20, 4, true));
    add(Ring(3000, 300, 300, 16, 1, false));
    walls.push_back(walls[5]);
    return walls;
}

// The program's tables as the frame loop leaves them, with the level
// given and the camera put at (x, y).
MapGeometry MapOf(const std::vector<Wall>& walls, float x, float y, std::string name = "rooms") {
    InitRotationModule();
    BuildRayTable();
    levels::Level level;
    level.walls = walls;
    levels::GiveToProgram(level, std::move(name));
    BuildLevel();
    PlaceGivenLevel();
    CameraX = x;
    CameraY = y;
    DrawFrame();
    MapGeometry map = map::ComputeMapGeometry();
    levels::GiveNoLevel();
    return map;
}

TEST(LevelMap, RoomsPillarsAndLooseWalls) {
    const std::vector<Wall> walls = TwoRooms();
    MapGeometry map = MapOf(walls, -3000, 0);
    ASSERT_EQ(map.walls.size(), walls.size());
    ASSERT_EQ(map.rings.size(), 6u);
    const bool rooms[] = {true, false, false, false, true, false};
    const int pillars[] = {0, 1, 2, 3, 0, 4};
    const std::size_t sizes[] = {24, 12, 8, 10, 20, 16};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(map.rings[r].room, rooms[r]) << r;
        EXPECT_EQ(map.rings[r].pillar, pillars[r]) << r;
        EXPECT_EQ(map.rings[r].walls.size(), sizes[r]) << r;
    }
    // The two-sided wall is in no ring; the wall that lies on the first
    // room's sixth wall is in the room.
    EXPECT_EQ(map.walls[44].ring, -1);
    EXPECT_EQ(map.walls[45].ring, -1);
    EXPECT_EQ(map.walls.back().ring, 0);
    EXPECT_EQ(map.levelName, "rooms");
}

TEST(LevelMap, WhereTheEyeIs) {
    const std::vector<Wall> walls = TwoRooms();
    struct Case {
        float eyeX, eyeY;
        MapWhere::Kind kind;
        int pillar;
        const char* said;
    } cases[] = {
        {-3000, 0, MapWhere::Room, 0, "in the room"},
        {3500, 0, MapWhere::Room, 0, "in the room"},
        {-2000, -900, MapWhere::Pillar, 2, "inside pillar 2: its walls show only their outer side"},
        {3000, 300, MapWhere::Pillar, 4, "inside pillar 4"},
        {0, 0, MapWhere::Outside, 0, "outside the room"},
        {-3000, 5000, MapWhere::Outside, 0, "outside the room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eyeX << ", " << c.eyeY);
        MapGeometry map = MapOf(walls, c.eyeX, c.eyeY + 554);
        EXPECT_EQ(map.where.kind, c.kind);
        EXPECT_EQ(map.where.pillar, c.pillar);
        EXPECT_NE(map::DescribeWhere(map).find(c.said), std::string::npos) << map::DescribeWhere(map);
    }
    // A level of pillars alone has no room to be outside of.
    MapGeometry open = MapOf(Ring(0, 3000, 400, 9, 2, false), 0, 0);
    EXPECT_EQ(open.where.kind, MapWhere::Open);
    EXPECT_EQ(map::DescribeWhere(open), "in the open: no room's walls around the eye");
}

map::MapStyle Style() {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) Palette[i][c] = static_cast<u8>((i * (c + 1)) % 64);
    return map::DefaultMapStyle();
}

std::string AllText(const map::MapPicture& pic) {
    std::string text;
    for (const auto& s : pic.shapes)
        if (s.kind == drawing::Shape::Text) text += s.text + "\n";
    return text;
}

TEST(LevelMap, TheLegendNamesWhatCarriesEachTexture) {
    // All five textures: each named in a fifth of the row, more shortly.
    std::string text = AllText(map::DrawMap(MapOf(TwoRooms(), -3000, 0), Style()));
    for (const char* name : {"rooms (0)\n", "pillars 1, 4 (1)\n", "pillar 2 (2)\n", "pillar 3 (3)\n", "rooms, walls (4)\n"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " in " << text;

    std::vector<Wall> hall = Ring(0, 0, 5000, 40, 0, true);
    for (int i = 0; i < 6; ++i) {
        std::vector<Wall> column = Ring(-2500 + 1000 * i, 1000, 120, 8, 2, false);
        hall.insert(hall.end(), column.begin(), column.end());
    }
    hall.push_back(Wall{-1000, -2000, 1000, -2000, 0, 127, 2});
    text = AllText(map::DrawMap(MapOf(hall, 0, 0), Style()));
    EXPECT_NE(text.find("room (texture 0)"), std::string::npos) << text;
    EXPECT_NE(text.find("6 pillars, walls (texture 2)"), std::string::npos) << text;
}

TEST(LevelMap, TheLevelFillsTheMapAtItsOwnScale) {
    map::MapStyle style = Style();
    for (int r : {1000, 3000, 10000}) {
        SCOPED_TRACE(r);
        std::vector<Wall> room = Ring(0, 0, r, 16, 1, true);
        map::MapPicture pic = map::DrawMap(MapOf(room, 0, 554), style);
        // The ring's height, with the eye and the camera inside it, takes most
        // of the map's.
        double top = pic.ToPixel({0, double(r)}).y, bottom = pic.ToPixel({0, double(-r)}).y;
        EXPECT_GE(top, pic.areaTop + 10);
        EXPECT_LE(bottom, pic.areaBottom - 10);
        EXPECT_GT(bottom - top, (pic.areaBottom - pic.areaTop) * 0.8);
    }
    // Far from a small level, the level is named beside it.
    std::string text = AllText(map::DrawMap(MapOf(Ring(0, 0, 300, 16, 1, true), 0, -9000, "cell"), style));
    EXPECT_NE(text.find("cell\n"), std::string::npos) << text;
}

TEST(LevelMap, FourThousandWallsAreWalkedAndChained) {
    // A room of 4096 walls: one ring, its walls in order, every one on the
    // map.
    MapGeometry map = MapOf(Ring(0, 0, 9000, 4096, 3, true), 0, 0);
    ASSERT_EQ(map.walls.size(), 4096u);
    ASSERT_EQ(map.rings.size(), 1u);
    EXPECT_EQ(map.rings[0].walls.size(), 4096u);
    EXPECT_EQ(map.where.kind, MapWhere::Room);
    EXPECT_EQ(map.drawnColumns, 640);
}

}  // namespace
