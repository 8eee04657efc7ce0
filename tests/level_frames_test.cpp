// The program walking a level given to it: frames worked out from the
// geometry of a few walls, the rules of one-sided walls drawn in number
// order, the start, and the built-in level exported and walked again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/program.h"
#include "levels/built_in_level.h"
#include "levels/give.h"
#include "levels/read_level.h"
#include "pc_test_support.h"
#include "platform/machine.h"
#include "world/level.h"

namespace {

using levels::Level;
using Frame = std::vector<std::uint8_t>;

// A texture library in which each texel tells where it is from: texture t
// row v is 40 t + v / 4 + 1 in every column of the textures of rows, and u
// itself in texture 3, the texture of columns.
std::string TellingTextures() {
    std::string bytes(81920, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::size_t t = i / 16384, v = (i / 128) % 128, u = i % 128;
        bytes[i] = static_cast<char>(t == 3 ? u : 40 * t + v / 4 + 1);
    }
    return bytes;
}

std::uint8_t RowTexel(int texture, int row) { return static_cast<std::uint8_t>(40 * texture + row / 4 + 1); }

// The program run on the level (the built-in one when level is null) with
// keys, every presented frame kept.
std::vector<Frame> Walk(const Level* level, const std::vector<pc::KeyPress>& keys) {
    testing_pc::WorkFolder folder;
    testing_pc::WriteFile(folder.path() / "texlib3.raw", TellingTextures());
    testing_pc::WriteFile(folder.path() / "3.pal", testing_pc::PatternPalette());
    if (level) levels::GiveToProgram(*level);
    else levels::GiveNoLevel();
    testing_pc::RecordingHost host;
    host.keys = keys;
    int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    levels::GiveNoLevel();
    EXPECT_EQ(code, 0) << host.output;
    return host.frames;
}

Level LevelOf(std::vector<Wall> walls) {
    Level level;
    level.walls = std::move(walls);
    return level;
}

int Pixel(const Frame& frame, int x, int y) { return frame[static_cast<std::size_t>(y) * 640 + x]; }

// A wall across the whole view at distance d ahead of the eye (the eye is
// 554 units behind the camera at the origin), wider than the screen shows
// (its edges reach 320/554 d to either side).
Wall WallAhead(int d, int texture, int halfWidth = 0) {
    int y = d - 554;
    if (halfWidth == 0) halfWidth = std::max(4000, d);
    return Wall{-halfWidth, y, halfWidth, y, 0, 127, static_cast<u8>(texture)};
}

// What a wall straight ahead at distance d draws in every column: half its
// height of 600 units, projected at the focal length 554, is h rows (whole
// rows, rounded down) above and below the horizon between rows 239 and 240;
// its 128 texture rows spread over the 2h rows in steps of 32768 / 2h
// 256ths of a row.
void ExpectWallAhead(const Frame& frame, int d, int texture) {
    const int h = 300 * 554 / d, top = 240 - h, bottom = 239 + h, step = 32768 / (2 * h);
    for (int x = 0; x < 640; x += 7)
        for (int y = 0; y < 480; ++y) {
            int expected = y < top || y > bottom ? 0 : RowTexel(texture, (y - top) * step >> 8);
            ASSERT_EQ(Pixel(frame, x, y), expected) << "column " << x << " row " << y;
        }
}

TEST(LevelFrames, OneWallStraightAheadFillsTheRowsItsDistanceGives) {
    // 1662 units away a wall spans rows 140 to 339 exactly; each step
    // forward (20 units) brings it nearer.
    for (int d : {1662, 831, 3000, 9999}) {
        SCOPED_TRACE(d);
        Level level = LevelOf({WallAhead(d, 2)});
        std::vector<Frame> frames = Walk(&level, {pc::KeyPress::Extended(72), pc::KeyPress::Extended(72)});
        ASSERT_EQ(frames.size(), 3u);
        ExpectWallAhead(frames[0], d, 2);
        ExpectWallAhead(frames[2], d - 40, 2);
    }
}

TEST(LevelFrames, TextureColumnsRunAlongTheWall) {
    // Texture 3 shows its columns: the ray of column x meets the wall 1662
    // units ahead 3 (x - 320) units right of the middle, at the fraction
    // (3 (x - 320) + 3000) / 6000 of its length, that many 128ths of the
    // texture. The ray table's rounding may put a column a texture column
    // off where the fraction is close to a whole column.
    Level level = LevelOf({WallAhead(1662, 3, 3000)});
    Frame frame = Walk(&level, {}).at(0);
    for (int x = 0; x < 640; ++x) {
        double u = (3.0 * (x - 320) + 3000) / 6000 * 128;
        int shown = Pixel(frame, x, 240);
        EXPECT_NEAR(shown, u, 1.0) << x;
        if (x > 0) {
            EXPECT_GE(shown, Pixel(frame, x - 1, 240)) << x;
        }
    }
    EXPECT_EQ(Pixel(frame, 320, 240), 64);
}

TEST(LevelFrames, WallsAreOneSidedAndEveryTextureShows) {
    // Seen from behind nothing is drawn; a wall and its reverse are seen
    // from both sides.
    Wall ahead = WallAhead(1662, 4);
    Wall behind{ahead.X2, ahead.Y2, ahead.X1, ahead.Y1, 0, 127, 4};
    Level backFacing = LevelOf({behind});
    Frame empty = Walk(&backFacing, {}).at(0);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](std::uint8_t p) { return p == 0; }));
    Level twoSided = LevelOf({behind, ahead});
    ExpectWallAhead(Walk(&twoSided, {}).at(0), 1662, 4);
    for (int t : {0, 1, 2, 4}) {
        Level one = LevelOf({WallAhead(2000, t)});
        ExpectWallAhead(Walk(&one, {}).at(0), 2000, t);
    }
}

TEST(LevelFrames, ALaterWallWinsOnlyWhereStrictlyNearer) {
    // Two walls on one line: the first keeps every column. A nearer one
    // drawn after them wins where it is.
    Level level = LevelOf({WallAhead(1662, 1), WallAhead(1662, 2)});
    ExpectWallAhead(Walk(&level, {}).at(0), 1662, 1);
    level.walls.push_back(Wall{-100, 1108 - 400, 100, 1108 - 400, 0, 127, 4});
    Frame frame = Walk(&level, {}).at(0);
    // 1262 units from the eye, 200 units wide: columns 320 - 43 to 320 + 43.
    const int h = 166200 / 1262;
    for (int x = 0; x < 640; x += 3) {
        bool near = x >= 320 - 43 && x <= 320 + 43;
        EXPECT_EQ(Pixel(frame, x, 240 - h), near ? RowTexel(4, 0) : 0) << x;
        int texelRow = near ? h * (32768 / (2 * h)) >> 8 : 100 * (32768 / 200) >> 8;
        EXPECT_EQ(Pixel(frame, x, 240), RowTexel(near ? 4 : 1, texelRow)) << x;
    }
}

TEST(LevelFrames, TheCameraStartsWhereTheLevelSays) {
    std::string error;
    auto level = levels::ReadLevel("pillars-level 1\nstart 100.5 -200 1900\nwall -900 900 900 900 0 127 1\n", "s", error);
    ASSERT_TRUE(level) << error;
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    levels::GiveToProgram(*level);
    testing_pc::RecordingHost host;
    host.keys = {pc::KeyPress::Extended(77)};
    EXPECT_EQ(pc::RunPc(host, pc::AdapterConfig{}, &StartProgram), 0);
    levels::GiveNoLevel();
    EXPECT_EQ(CameraAngle, 1910);
    EXPECT_EQ(CameraX, 100.5f);
    EXPECT_EQ(CameraY, -200.0f);
    EXPECT_EQ(WallCount, 1);
}

TEST(LevelFrames, TheExportedBuiltInLevelWalksTheSameFrames) {
    std::vector<pc::KeyPress> keys;
    auto add = [&](std::uint8_t scan, int n) { keys.insert(keys.end(), n, pc::KeyPress::Extended(scan)); };
    add(77, 14);  // right: the first pillar before the green one
    add(72, 40);  // up: close to it
    add(75, 60);  // left
    add(72, 90);  // up and out through the room's wall
    add(77, 102);
    add(80, 30);
    std::string error;
    auto exported = levels::ReadLevel(levels::BuiltInLevelText(), "built-in.level", error);
    ASSERT_TRUE(exported) << error;
    std::vector<Frame> builtIn = Walk(nullptr, keys), walked = Walk(&*exported, keys);
    ASSERT_EQ(builtIn.size(), keys.size() + 1);
    ASSERT_EQ(walked.size(), builtIn.size());
    for (std::size_t i = 0; i < builtIn.size(); ++i) ASSERT_TRUE(builtIn[i] == walked[i]) << "frame " << i;
}

// A host that, at one key read, changes the level the program walks, as
// the page's editor does, and draws the frame on show again in it.
class ChangingHost : public testing_pc::RecordingHost {
public:
    std::size_t changeAt = 0;  // before the key read of this number (from 0)
    Level next;
    Frame redrawn;

    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        if (static_cast<std::size_t>(keyWaits) == changeAt) {
            levels::ChangeWalls(next, "next");
            DrawAndPresentFrame();
            redrawn.assign(screen.pixels, screen.pixels + pc::ScreenWidth * pc::ScreenHeight);
        }
        return RecordingHost::WaitKey(screen);
    }
};

TEST(LevelFrames, WallsChangedWhileWalkingDrawWhatTheSameKeysDrawInTheNewLevel) {
    // Walking and turning never depend on the walls: after the change every
    // frame, the one drawn again too, is the frame the same keys give in
    // the new walls from the first level's start.
    Level first = LevelOf({WallAhead(1662, 1), WallAhead(3000, 4, 6000)});
    first.hasStart = true;
    first.startX = 35.5f;
    first.startY = -80;
    first.startHeading = 2040;
    Level next = LevelOf({WallAhead(900, 2), Wall{-300, 200, 300, 200, 0, 60, 3}, WallAhead(2500, 0)});
    next.hasStart = true;
    next.startX = 5000;  // not where the camera goes: it stays where it stands
    next.startHeading = 700;
    const std::vector<pc::KeyPress> keys = {pc::KeyPress::Extended(72), pc::KeyPress::Extended(77),
                                            pc::KeyPress::Extended(72), pc::KeyPress::Extended(75),
                                            pc::KeyPress::Extended(80)};
    Level expectedLevel = next;
    expectedLevel.startX = first.startX;
    expectedLevel.startY = first.startY;
    expectedLevel.startHeading = first.startHeading;
    const std::vector<Frame> expected = Walk(&expectedLevel, keys), before = Walk(&first, keys);
    ASSERT_EQ(expected.size(), keys.size() + 1);

    testing_pc::WorkFolder folder;
    testing_pc::WriteFile(folder.path() / "texlib3.raw", TellingTextures());
    testing_pc::WriteFile(folder.path() / "3.pal", testing_pc::PatternPalette());
    levels::GiveToProgram(first);
    ChangingHost host;
    host.keys = keys;
    host.changeAt = 3;
    host.next = next;
    EXPECT_EQ(pc::RunPc(host, pc::AdapterConfig{}, &StartProgram), 0) << host.output;
    EXPECT_EQ(levels::GivenLevelName(), "next");
    levels::GiveNoLevel();
    ASSERT_EQ(host.frames.size(), expected.size());
    for (std::size_t i = 0; i <= host.changeAt; ++i) EXPECT_TRUE(host.frames[i] == before[i]) << "frame " << i;
    EXPECT_FALSE(before[host.changeAt] == expected[host.changeAt]);
    EXPECT_TRUE(host.redrawn == expected[host.changeAt]);
    for (std::size_t i = host.changeAt + 1; i < expected.size(); ++i)
        EXPECT_TRUE(host.frames[i] == expected[i]) << "frame " << i;
}

}  // namespace
