// The overhead map: its geometry at known camera states, the walls it finds
// in view against the walls the frame shows, and its layout and picture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "app/camera.h"
#include "app/program.h"
#include "assets/palette.h"
#include "assets/texture_library.h"
#include "map/geometry.h"
#include "drawing/cairo_painter.h"
#include "map/draw_map.h"
#include "platform/host.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/level.h"
#include "world/rotation.h"

using map::MapGeometry;
using map::MapPoint;
using map::MapWhere;

namespace {

constexpr double Degrees = 180 / 3.14159265358979323846;
const pc::KeyPress Up = pc::KeyPress::Extended(72), Down = pc::KeyPress::Extended(80),
                   Left = pc::KeyPress::Extended(75), Right = pc::KeyPress::Extended(77);

// Texels that differ by texture, row and column, so that the pixels of a
// column tell which wall drew it.
void FillPatternTextures() {
    for (std::size_t i = 0; i < sizeof TextureLibrary; ++i) {
        std::size_t t = i / 16384, r = (i / 128) % 128, u = i % 128;
        TextureLibrary[i] = static_cast<u8>((t * 37 + r * 3 + u * 5) % 256);
    }
}

void StartProgramTables() {
    InitRotationModule();
    BuildRayTable();
    BuildLevel();
    FillPatternTextures();
    CameraAngle = 0;
    CameraX = CameraY = 0;
}

// The program's keys, as the frame loop applies them.
void Press(pc::KeyPress key, int times = 1) {
    for (int i = 0; i < times; ++i) ApplyExtendedKey(key.codes[1]);
}

MapGeometry MapAfter(std::initializer_list<std::pair<pc::KeyPress, int>> keys) {
    StartProgramTables();
    for (auto [key, times] : keys) Press(key, times);
    DrawFrame();
    return map::ComputeMapGeometry();
}

double AngleFromNorth(MapPoint d) { return std::atan2(d.x, d.y) * Degrees; }

double Distance(MapPoint a, MapPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b.
double SegmentDistance(MapPoint p, MapPoint a, MapPoint b) {
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return Distance(p, {a.x + t * dx, a.y + t * dy});
}

std::set<int> InView(const MapGeometry& map) {
    std::set<int> walls;
    for (const auto& w : map.walls)
        if (w.columns > 0) walls.insert(w.number);
    return walls;
}

// What holds for the map of any frame: each column's seen point lies at its
// depth along its ray, between the cone's edges, near the wall that owns
// it; a column has an owner exactly when it holds a depth; the counts add up.
void ExpectConsistent(const MapGeometry& map) {
    int drawn = 0, owned = 0;
    for (int x = 0; x < 640; ++x) {
        SCOPED_TRACE(x);
        ASSERT_EQ(map.depth[x], ColumnDepth[x]);
        ASSERT_EQ(map.owner[x] != 0, map.depth[x] != 32767);
        if (map.depth[x] == 32767) continue;
        ++drawn;
        MapPoint d{map.seen[x].x - map.eye.x, map.seen[x].y - map.eye.y};
        // Ahead of the eye by the depth plus 554.
        double ahead = d.x * map.forward.x + d.y * map.forward.y;
        ASSERT_NEAR(ahead, map.depth[x] + 554.0, 1e-6 * (std::abs(ahead) + 1));
        // On the column's own ray: its angle off the view direction.
        double off = std::atan2(d.x * map.forward.y - d.y * map.forward.x, ahead);
        double ray = std::atan2(RayTable[x].RaySin, RayTable[x].RayCos);
        ASSERT_NEAR(off, ray, 1e-9);
        // On the owner's wall, up to what the depth's interpolation across
        // the screen strays from it.
        const auto& wall = map.walls[map.owner[x] - 1];
        double range = Distance(map.seen[x], map.eye);
        ASSERT_LT(SegmentDistance(map.seen[x], wall.from, wall.to), 0.05 * range + 3) << "wall " << wall.number;
    }
    EXPECT_EQ(map.drawnColumns, drawn);
    for (const auto& w : map.walls) {
        int n = 0;
        for (int x = 0; x < 640; ++x) n += map.owner[x] == w.number;
        EXPECT_EQ(w.columns, n) << w.number;
        owned += w.columns > 0;
    }
    EXPECT_EQ(map.ownerWalls, owned);
}

TEST(MapGeometry, TheStartOfTheWalk) {
    MapGeometry map = MapAfter({});
    EXPECT_EQ(map.camera.x, 0);
    EXPECT_EQ(map.camera.y, 0);
    EXPECT_EQ(map.eye.x, 0);
    EXPECT_EQ(map.eye.y, -554);
    EXPECT_EQ(map.heading, 0);
    EXPECT_NEAR(map.forward.x, 0, 1e-12);
    EXPECT_NEAR(map.forward.y, 1, 1e-12);
    // The view reaches 30.01 degrees to the left and 29.93 to the right.
    EXPECT_NEAR(AngleFromNorth(map.coneLeft), -30.01, 0.005);
    EXPECT_NEAR(AngleFromNorth(map.coneRight), 29.93, 0.005);
    EXPECT_EQ(map.where.kind, MapWhere::Room);
    EXPECT_EQ(map.drawnColumns, 640);

    // The columns' owners: the room walls 29 to 32, 1 and 2, and the first
    // pillar's walls 44 down to 37 in front of wall 2.
    struct Range {
        int first, last, from, to;
    };
    const Range ranges[] = {{0, 102, 29, 29}, {103, 214, 30, 30}, {215, 320, 31, 31}, {321, 425, 32, 32},
                            {426, 537, 1, 1}, {538, 547, 2, 2},   {548, 618, 44, 37}, {619, 639, 2, 2}};
    int previous = 99;
    for (const Range& r : ranges)
        for (int x = r.first; x <= r.last; ++x) {
            SCOPED_TRACE(x);
            int owner = map.owner[x];
            ASSERT_GE(owner, std::min(r.from, r.to));
            ASSERT_LE(owner, std::max(r.from, r.to));
            if (r.from != r.to) {
                ASSERT_LE(owner, previous);
                previous = owner;
            }
        }
    std::set<int> expected{1, 2, 29, 30, 31, 32};
    for (int w = 37; w <= 44; ++w) expected.insert(w);
    EXPECT_EQ(InView(map), expected);
    EXPECT_EQ(map.ownerWalls, 14);

    // Column 320 looks straight ahead and ends at depth 1499 on wall 31.
    EXPECT_EQ(map.depth[320], 1499);
    EXPECT_NEAR(map.seen[320].x, 0, 1e-9);
    EXPECT_NEAR(map.seen[320].y, 1499, 1e-9);
    ExpectConsistent(map);
}

TEST(MapGeometry, WallsFaceTheWayTheyAreSeen) {
    MapGeometry map = MapAfter({});
    const MapPoint centres[] = {{0, 0}, {500, 500}, {1000, 500}, {1000, -1000}, {-500, -1000}};
    for (const auto& w : map.walls) {
        SCOPED_TRACE(w.number);
        EXPECT_EQ(w.from.x, WorldWalls[w.number].X1);
        EXPECT_EQ(w.to.y, WorldWalls[w.number].Y2);
        EXPECT_EQ(w.texture, WorldWalls[w.number].Texture);
        EXPECT_NEAR(std::hypot(w.front.x, w.front.y), 1, 1e-12);
        int group = w.number <= 32 ? 0 : w.number <= 80 ? (w.number - 33) / 16 + 1 : 4;
        MapPoint mid{(w.from.x + w.to.x) / 2, (w.from.y + w.to.y) / 2};
        double outward = (mid.x - centres[group].x) * w.front.x + (mid.y - centres[group].y) * w.front.y;
        // The room is seen from inside, the pillars from outside.
        if (group == 0)
            EXPECT_LT(outward, 0);
        else
            EXPECT_GT(outward, 0);
    }
}

TEST(MapGeometry, TurningPivotsAboutTheEye) {
    struct Case {
        int rights, lefts;
        double heading;
    };
    for (Case c : {Case{9, 0, 90}, Case{0, 20, 1848}, Case{51, 0, 510}, Case{102, 0, 1020}}) {
        SCOPED_TRACE(c.heading);
        MapGeometry map = MapAfter({{Right, c.rights}, {Left, c.lefts}});
        EXPECT_EQ(map.heading, c.heading);
        EXPECT_EQ(map.eye.x, 0);
        EXPECT_EQ(map.eye.y, -554);
        EXPECT_EQ(map.camera.x, 0);
        EXPECT_EQ(map.camera.y, 0);
        double facing = c.heading * 360 / 2048;
        double f = AngleFromNorth(map.forward);
        EXPECT_NEAR(std::remainder(f - facing, 360), 0, 1e-9);
        EXPECT_NEAR(std::remainder(AngleFromNorth(map.coneLeft) - facing, 360), -30.01, 0.005);
        EXPECT_NEAR(std::remainder(AngleFromNorth(map.coneRight) - facing, 360), 29.93, 0.005);
        EXPECT_EQ(map.where.kind, MapWhere::Room);
        ExpectConsistent(map);
    }
    // Facing east (a heading no key reaches, but the map takes any), the
    // straight-ahead column sees the room wall where the line y = -554
    // meets the ellipse of semi-axes 2000 and 1500, less the few units the
    // 32-sided polygon lies inside it.
    StartProgramTables();
    CameraAngle = 512;
    DrawFrame();
    MapGeometry east = map::ComputeMapGeometry();
    EXPECT_NEAR(east.forward.x, 1, 1e-12);
    EXPECT_NEAR(east.seen[320].y, -554, 1e-9);
    EXPECT_NEAR(east.seen[320].x, 2000 * std::sqrt(1 - (554.0 / 1500) * (554.0 / 1500)), 15);
    ExpectConsistent(east);
}

TEST(MapGeometry, WalkingOutOfTheRoom) {
    // Sixty steps back: the camera at (0, -1200), the eye 554 further south,
    // behind the room's southern wall (y = -1500).
    MapGeometry out = MapAfter({{Down, 60}});
    EXPECT_EQ(out.camera.y, -1200);
    EXPECT_EQ(out.eye.x, 0);
    EXPECT_EQ(out.eye.y, -1754);
    EXPECT_EQ(out.where.kind, MapWhere::Outside);
    EXPECT_NE(map::DescribeWhere(out).find("outside the room"), std::string::npos);
    // The near walls are seen from behind and not drawn; the far ones face
    // the eye and are.
    std::set<int> seen = InView(out);
    for (int w = 12; w <= 20; ++w) EXPECT_EQ(seen.count(w), 0u) << w;
    EXPECT_TRUE(seen.count(32) || seen.count(1));
    ExpectConsistent(out);

    // Turned away from the room, nothing at all is drawn.
    MapGeometry away = MapAfter({{Down, 60}, {Right, 102}});
    EXPECT_EQ(away.where.kind, MapWhere::Outside);
    EXPECT_EQ(away.drawnColumns, 0);
    EXPECT_EQ(away.ownerWalls, 0);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(away.owner[x], 0);

    // Walked into the second pillar, at (1000, 500).
    StartProgramTables();
    CameraX = 1000;
    CameraY = 1054;
    DrawFrame();
    MapGeometry pillar = map::ComputeMapGeometry();
    EXPECT_EQ(pillar.where.kind, MapWhere::Pillar);
    EXPECT_EQ(pillar.where.pillar, 2);
    for (int w = 49; w <= 64; ++w) EXPECT_EQ(pillar.walls[w - 1].columns, 0) << w;
    EXPECT_NE(map::DescribeWhere(pillar).find("pillar 2"), std::string::npos);
    ExpectConsistent(pillar);
}

// Where the eye is, inside each pillar and beside them. Pillar 4's wall 100
// lies on wall 81: the eye level with that wall, inside the pillar or west
// of it, must count it once.
TEST(MapGeometry, TellsTheRoomFromEachPillar) {
    struct Case {
        int eyeX, eyeY;
        MapWhere::Kind kind;
        int pillar;
    };
    const Case cases[] = {
        {500, 500, MapWhere::Pillar, 1},    {1000, 500, MapWhere::Pillar, 2}, {1000, -1000, MapWhere::Pillar, 3},
        {-500, -1000, MapWhere::Pillar, 4}, {-450, -1020, MapWhere::Pillar, 4},
        {-600, -1020, MapWhere::Room, 0},   {-380, -1020, MapWhere::Room, 0}, {750, 500, MapWhere::Room, 0},
        {0, -1700, MapWhere::Outside, 0},   {2100, 0, MapWhere::Outside, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.eyeX) + ", " + std::to_string(c.eyeY));
        StartProgramTables();
        CameraX = static_cast<float>(c.eyeX);
        CameraY = static_cast<float>(c.eyeY + 554);
        DrawFrame();
        MapGeometry map = map::ComputeMapGeometry();
        EXPECT_EQ(map.eye.x, c.eyeX);
        EXPECT_EQ(map.eye.y, c.eyeY);
        EXPECT_EQ(map.where.kind, c.kind);
        EXPECT_EQ(map.where.pillar, c.pillar);
        // Inside a pillar its own walls face away.
        for (const auto& w : map.walls) {
            if (c.kind != MapWhere::Pillar || w.ring != c.pillar) continue;
            EXPECT_EQ(w.columns, 0) << w.number;
        }
    }
}

// The ring each wall is built in: the room's 32 walls, then the pillars'.
TEST(MapGeometry, WallsKnowTheirRing) {
    MapGeometry map = MapAfter({});
    const int firstWalls[] = {1, 33, 49, 65, 81, 101};
    for (int ring = 0; ring < 5; ++ring)
        for (int w = firstWalls[ring]; w < firstWalls[ring + 1]; ++w) EXPECT_EQ(map.walls[w - 1].ring, ring) << w;
}

// The walls in view, found from the tables, against what drawing each wall
// alone shows: a column's owner is the first wall whose own column matches
// the frame, at the same depth and with the same pixels over its span.
struct CameraState {
    i32 angle;
    float x, y;
};

std::vector<CameraState> OwnerStates() {
    std::vector<CameraState> states = {
        {0, 0, 0},           // the start
        {832, 750, 300},     // between pillars 1 and 2
        {1080, -620, -160},  // south past the pillars
        {320, 1320, 180},    // along the room wall, close to it
        {0, 0, 1380},        // up at the northern wall
        {0, 0, 2020},        // the eye at the northern wall itself
        {0, 0, -1200},       // out of the room, looking back in
        {1536, 3000, 400},   // east of the room, looking west
        {250, 500, 1044},    // by the first pillar, looking across it
        {0, 0, 60000},       // far out
        {1024, 0, 70000},    // so far that depths pass 16 bits
        {0, 0, -946},        // walls 15 and 16 meet exactly at the eye's depth
        {0, 0, -196000},     // so far that the walls' spans are empty
        {512, 150000, 20000},  // past where the rotation's products wrap
    };
    std::mt19937 random(16);
    std::uniform_real_distribution<float> x(-2600, 2600), y(-2000, 2600);
    for (int i = 0; i < 24; ++i) states.push_back({static_cast<i32>(random() % 1024) * 2, x(random), y(random)});
    return states;
}

TEST(MapOwners, AreTheWallsTheFrameShows) {
    StartProgramTables();
    std::vector<u8> whole(FrameSize), solo(FrameSize);
    for (const CameraState& s : OwnerStates()) {
        SCOPED_TRACE(testing::Message() << "heading " << s.angle << " at " << s.x << ", " << s.y);
        CameraAngle = s.angle;
        CameraX = s.x;
        CameraY = s.y;
        DrawFrame();
        std::memcpy(whole.data(), BackBuffer, FrameSize);
        std::array<i16, 640> depth;
        std::copy(std::begin(ColumnDepth), std::end(ColumnDepth), depth.begin());
        MapGeometry map = map::ComputeMapGeometry();
        // The map read the tables and left them as they were.
        ASSERT_TRUE(std::equal(depth.begin(), depth.end(), ColumnDepth));
        ASSERT_EQ(std::memcmp(whole.data(), BackBuffer, FrameSize), 0);
        ExpectConsistent(map);

        std::array<int, 640> owner{};
        for (i16 w = 1; w <= WallCount; ++w) {
            std::memset(BackBuffer, 0xEE, sizeof BackBuffer);
            ClearColumnDepth();
            DrawWall(w);
            for (int x = 0; x < 640; ++x) {
                if (owner[x] || ColumnDepth[x] == 32767 || ColumnDepth[x] != depth[x]) continue;
                bool same = true;
                for (int y = 0; y < 480 && same; ++y) {
                    u8 p = BackBuffer[y * 640 + x];
                    same = p == 0xEE || p == whole[y * 640 + x];
                }
                if (same) owner[x] = w;
            }
        }
        std::set<int> expected;
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(map.owner[x], owner[x]) << "column " << x;
            if (owner[x]) expected.insert(owner[x]);
        }
        EXPECT_EQ(InView(map), expected);
    }
}

// The layout: the level fitted into the map area with its margin; far
// walks widen the view to keep the eye and camera in it.
map::MapStyle TestStyle() {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) Palette[i][c] = static_cast<u8>((i * (c + 1)) % 64);
    return map::DefaultMapStyle();
}

bool InArea(const map::MapPicture& pic, MapPoint world, double margin = 0) {
    MapPoint p = pic.ToPixel(world);
    return p.x >= pic.areaLeft + margin && p.x <= pic.areaRight - margin && p.y >= pic.areaTop + margin &&
           p.y <= pic.areaBottom - margin;
}

TEST(MapPicture, TheLevelFillsTheMapAndTheEyeStaysInIt) {
    map::MapStyle style = TestStyle();
    MapGeometry start = MapAfter({});
    map::MapPicture pic = map::DrawMap(start, style);
    EXPECT_EQ(pic.width, 640);
    EXPECT_EQ(pic.height, 480);
    // The room's 4000 by 3000 units take the map's height, less a margin
    // of at least 10 pixels at top and bottom, and are centred.
    MapPoint north = pic.ToPixel({0, 1500}), south = pic.ToPixel({0, -1500});
    EXPECT_GE(north.y, pic.areaTop + 10);
    EXPECT_LE(south.y, pic.areaBottom - 10);
    EXPECT_GT(south.y - north.y, (pic.areaBottom - pic.areaTop) * 0.8);
    EXPECT_NEAR((north.y + south.y) / 2, (pic.areaTop + pic.areaBottom) / 2, 1);
    EXPECT_NEAR(pic.ToPixel({0, 0}).x, 320, 1);
    EXPECT_LT(pic.areaTop, 48);
    EXPECT_GT(pic.areaBottom, 400);

    StartProgramTables();
    const CameraState far[] = {{0, 0, 60000}, {700, -1e6f, 3e5f}, {1200, 40000, -25000}, {0, 5000, 0}};
    for (const CameraState& s : far) {
        SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
        CameraAngle = s.angle;
        CameraX = s.x;
        CameraY = s.y;
        DrawFrame();
        MapGeometry map = map::ComputeMapGeometry();
        map::MapPicture farPic = map::DrawMap(map, style);
        EXPECT_TRUE(InArea(farPic, map.eye, 10));
        EXPECT_TRUE(InArea(farPic, map.camera, 10));
        for (MapPoint corner : {MapPoint{-2000, -1500}, MapPoint{2000, 1500}}) EXPECT_TRUE(InArea(farPic, corner));
        EXPECT_LT(farPic.scale, pic.scale);
    }
}

std::string AllText(const map::MapPicture& pic) {
    std::string text;
    for (const auto& s : pic.shapes)
        if (s.kind == drawing::Shape::Text) text += s.text + "\n";
    return text;
}

TEST(MapPicture, SaysWhereTheEyeIsAndWhatIsInView) {
    map::MapStyle style = TestStyle();
    std::string start = AllText(map::DrawMap(MapAfter({}), style));
    EXPECT_NE(start.find("eye (0, -554)"), std::string::npos) << start;
    EXPECT_NE(start.find("camera (0.0, 0.0)"), std::string::npos);
    EXPECT_NE(start.find("facing N"), std::string::npos);
    EXPECT_NE(start.find("in the room"), std::string::npos);
    EXPECT_NE(start.find("14 walls, 640/640 columns"), std::string::npos);
    EXPECT_NE(start.find("N\n"), std::string::npos);
    EXPECT_NE(start.find("units"), std::string::npos);
    EXPECT_NE(start.find("room (texture 0)"), std::string::npos);
    EXPECT_NE(start.find("pillars 3, 4 (texture 3)"), std::string::npos);

    std::string away = AllText(map::DrawMap(MapAfter({{Down, 60}, {Right, 102}}), style));
    EXPECT_NE(away.find("outside the room"), std::string::npos) << away;
    EXPECT_NE(away.find("nothing in view"), std::string::npos);
    EXPECT_NE(away.find("0 walls, 0/640 columns"), std::string::npos);
    EXPECT_NE(away.find("facing S"), std::string::npos);

    StartProgramTables();
    CameraY = -40000;
    DrawFrame();
    std::string far = AllText(map::DrawMap(map::ComputeMapGeometry(), style));
    EXPECT_NE(far.find("0 walls, 0/640 columns"), std::string::npos) << far;
    EXPECT_NE(far.find("depth over 32767"), std::string::npos) << far;
}

// The picture as cairo draws it: the markers where the layout puts them,
// and the words drawn in the map's font (the build's copy).
TEST(MapPicture, DrawnWhereTheLayoutSays) {
    map::MapStyle style = TestStyle();
    MapGeometry map = MapAfter({{Right, 30}, {Up, 10}});
    map::MapPicture pic = map::DrawMap(map, style);
    std::string error;
    ASSERT_TRUE(drawing::UseFontFolder(PILLARS_FONT_FOLDER, error)) << error;
    std::vector<std::uint8_t> rgb = drawing::RenderRgb(pic, error);
    ASSERT_EQ(rgb.size(), 640u * 480 * 3) << error;
    auto pixel = [&](MapPoint p) {
        int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        return std::array<int, 3>{rgb[(y * 640 + x) * 3], rgb[(y * 640 + x) * 3 + 1], rgb[(y * 640 + x) * 3 + 2]};
    };
    auto near = [](std::array<int, 3> a, drawing::Colour c) {
        return std::abs(a[0] - c.r) + std::abs(a[1] - c.g) + std::abs(a[2] - c.b) < 30;
    };
    EXPECT_TRUE(near(pixel(pic.ToPixel(map.eye)), style.eye));
    // The camera's ring, 3.5 pixels around its centre, to its left.
    MapPoint camera = pic.ToPixel(map.camera);
    EXPECT_TRUE(near(pixel({camera.x - 3.5, camera.y}), style.camera));
    EXPECT_TRUE(near(pixel({5, 240}), style.background));
    // Letters in the status band and in the legend.
    auto lettersIn = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 640; ++x) n += near(pixel({x + 0.5, y + 0.5}), style.text);
        return n;
    };
    EXPECT_GT(lettersIn(0, 20), 50);
    EXPECT_GT(lettersIn(430, 480), 50);

    map::MapPicture empty = pic;
    empty.width = 0;
    EXPECT_TRUE(drawing::RenderRgb(empty, error).empty());
    EXPECT_NE(error.find("cannot draw"), std::string::npos);
}

TEST(MapPicture, AsJson) {
    map::MapPicture pic;
    pic.width = 20;
    pic.height = 10;
    pic.background = {1, 2, 3};
    drawing::Shape line;
    line.points = {{1, 2}, {3.126, 4}};
    line.stroke = {9, 8, 7, 6};
    line.width = 1.5;
    drawing::Shape text;
    text.kind = drawing::Shape::Text;
    text.points = {{5, 6}};
    text.text = "say \"hi\"\\\n";
    text.align = drawing::Shape::Right;
    pic.shapes = {line, text};
    EXPECT_EQ(drawing::ToJson(pic),
              "{\"width\":20,\"height\":10,\"background\":[1,2,3,255],\"shapes\":["
              "{\"kind\":\"path\",\"points\":[1.00,2.00,3.13,4.00],\"fill\":[0,0,0,0],\"stroke\":[9,8,7,6],"
              "\"width\":1.50,\"closed\":false,\"dashed\":false},"
              "{\"kind\":\"text\",\"points\":[5.00,6.00],\"fill\":[0,0,0,0],\"stroke\":[0,0,0,0],\"width\":0.00,"
              "\"text\":\"say \\\"hi\\\"\\\\\\u000a\",\"size\":12.00,\"align\":\"right\",\"bold\":false}]}");
}

}  // namespace
