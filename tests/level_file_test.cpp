// Level files: reading them, the messages for everything that is not one,
// writing them back, the built-in level exported and rings of walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "levels/built_in_level.h"
#include "levels/level_file.h"
#include "levels/read_level.h"
#include "levels/ring.h"
#include "levels/write_level.h"
#include "world/level.h"

namespace {

using levels::Level;

// Tests the level reader, the writer and the ring maker inside the test process, nearly all of it
// on text held in strings. Read takes text that must be good; tests of bad text call the reader or
// ParseRing themselves and compare the whole message. Round trips go from a Level to text and back
// and are compared as wall lines. Where walls must match those the program builds, BuildLevel
// fills the global table first; that table counts walls from 1, while a Level's list counts from
// 0.
bool SameWall(const Wall& a, const Wall& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 && a.UStart == b.UStart && a.UEnd == b.UEnd &&
           a.Texture == b.Texture;
}

// One string holds the walls in order, so a single comparison covers their number, order and
// fields, and a mismatch is printed as readable lines.
std::string Walls(const Level& level) {
    std::string text;
    for (const Wall& w : level.walls) text += levels::WallLine(w) + "\n";
    return text;
}

// A failed ASSERT returns without a value, which a function with a result cannot do, so the
// failure is noted with EXPECT. The empty Level handed back then lets the caller fail on its own
// checks instead of reading an optional that holds nothing.
Level Read(const std::string& text) {
    std::string error;
    std::optional<Level> level = levels::ReadLevel(text, "test.level", error);
    EXPECT_TRUE(level) << error;
    return level.value_or(Level{});
}

TEST(ReadLevel, StatementsCommentsAndBlanks) {
    // Fields may be split by any mix of blanks and tabs, and a # ends the statement even when it
    // touches the last field, so 3#no gives texture 3.
    Level level = Read(
        "pillars-level 1\n"
        "# a square hall\n"
        "\n"
        "start 100.5 -200 1900   # by the door\n"
        "wall -1200 1200 1200 1200 0 127 4\n"
        "\twall\t1200  1200 1200 -1200 0 127 0\t\n"
        "   \n"
        "wall 1 2 3 4 255 0 3#no blank before the comment\n");
    // Stops the test here on a wrong count, because the lines below index the walls.
    ASSERT_EQ(level.walls.size(), 3u);
    EXPECT_TRUE(SameWall(level.walls[0], Wall{-1200, 1200, 1200, 1200, 0, 127, 4}));
    EXPECT_TRUE(SameWall(level.walls[1], Wall{1200, 1200, 1200, -1200, 0, 127, 0}));
    EXPECT_TRUE(SameWall(level.walls[2], Wall{1, 2, 3, 4, 255, 0, 3}));
    EXPECT_TRUE(level.hasStart);
    // 100.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(level.startX, 100.5f);
    EXPECT_EQ(level.startY, -200.0f);
    EXPECT_EQ(level.startHeading, 1900);
}

TEST(ReadLevel, WithoutAStartTheCameraStartsAsInTheBuiltInLevel) {
    // The last line has no newline and must be read like the others.
    Level level = Read("pillars-level 1\nwall 0 100 10 100 0 127 0");
    EXPECT_FALSE(level.hasStart);
    EXPECT_EQ(level.startX, 0.0f);
    EXPECT_EQ(level.startY, 0.0f);
    EXPECT_EQ(level.startHeading, 0);
    EXPECT_EQ(level.walls.size(), 1u);
}

TEST(ReadLevel, WindowsLineEndsAByteOrderMarkAndUtf8Comments) {
    // The three bytes of the mark must not join the first word, or the version line would not be
    // known. The CR before each newline must not join the last field, or "0" and a CR would be no
    // whole number.
    Level level = Read("\xEF\xBB\xBFpillars-level 1\r\n# Säulenhalle – 柱\r\nwall 0 100 10 100 0 127 0\r\n");
    EXPECT_EQ(level.walls.size(), 1u);
}

TEST(ReadLevel, StartCoordinatesRoundToSinglePrecisionOnce) {
    // The comparison is exact, so a value that was rounded to a double and then again to a float
    // could show up as the neighbouring float. A point with digits on one side only and a leading
    // plus are allowed, and a number too small for a float reads as 0 and is not refused.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"0.1", 0.1f}, {"-0.1", -0.1f}, {"100.", 100.0f}, {".5", 0.5f}, {"+7", 7.0f}, {"11250", 11250.0f},
        {"-11250.000", -11250.0f}, {"1234.5678", 1234.5678f}, {"0.000000000000000000000000000000000000000000000001", 0.0f},
        // Halfway between two floats, rounded to the even one.
        {"8388609.5", 8388610.0f},
    };
    for (const Case& c : cases) {
        std::string error;
        auto level = levels::ReadLevel(std::string("pillars-level 1\nstart ") + c.text + " 0 0\nwall 0 1 1 1 0 0 0\n",
                                       "f", error);
        // 8388609.5 lies beyond the bound: only its rounding is looked at.
        if (std::fabs(c.value) > levels::CoordinateBound) {
            EXPECT_FALSE(level) << c.text;
            continue;
        }
        ASSERT_TRUE(level) << c.text << ": " << error;
        EXPECT_EQ(level->startX, c.value) << c.text;
    }
}

// Everything that is not a level file, and what is said about it.
TEST(ReadLevel, HostileFilesAreRefusedWithTheirLineAndReason) {
    const std::string v = "pillars-level 1\n";
    const std::string w = "wall 0 100 10 100 0 127 0\n";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "f.level:1: no \"pillars-level 1\" statement: this is not a level file"},
        {"# nothing\n\n", "f.level:2: no \"pillars-level 1\" statement: this is not a level file"},
        {w, "f.level:1: a level file begins with \"pillars-level 1\", not with \"wall\""},
        {"pillars-level 2\n" + w, "f.level:1: version \"2\" of the level format is not one this program reads (1)"},
        {"pillars-level\n" + w, "f.level:1: pillars-level takes 1 field (the format's version, 1), not none"},
        {"pillars-level 1 1\n" + w, "f.level:1: pillars-level takes 1 field (the format's version, 1), not 2"},
        {v + w + v, "f.level:3: a second \"pillars-level\" statement (the first is on line 1)"},
        {v, "f.level:1: no walls: a level has at least one"},
        {v + "start 0 0 0\n# no wall\n", "f.level:3: no walls: a level has at least one"},
        {v + "Wall 0 100 10 100 0 127 0\n", "f.level:2: unknown statement \"Wall\" (a statement is pillars-level, start or wall)"},
        {v + "door 1 2\n", "f.level:2: unknown statement \"door\" (a statement is pillars-level, start or wall)"},
        {v + "wall 0 100 10 100 0 127\n", "f.level:2: wall takes 7 fields (X1 Y1 X2 Y2 USTART UEND TEXTURE), not 6"},
        {v + "wall 0 100 10 100 0 127 0 0\n", "f.level:2: wall takes 7 fields (X1 Y1 X2 Y2 USTART UEND TEXTURE), not 8"},
        {v + "wall\n", "f.level:2: wall takes 7 fields (X1 Y1 X2 Y2 USTART UEND TEXTURE), not none"},
        {v + "wall 0 1.5 10 100 0 127 0\n", "f.level:2: Y1 \"1.5\" is not a whole number"},
        {v + "wall 0x10 1 10 100 0 127 0\n", "f.level:2: X1 \"0x10\" is not a whole number"},
        {v + "wall 0 1 10 1e3 0 127 0\n", "f.level:2: Y2 \"1e3\" is not a whole number"},
        {v + "wall - 1 10 100 0 127 0\n", "f.level:2: X1 \"-\" is not a whole number"},
        {v + "wall 11251 1 10 100 0 127 0\n", "f.level:2: X1 11251 is out of range (-11250 to 11250)"},
        {v + "wall 0 1 -11251 100 0 127 0\n", "f.level:2: X2 -11251 is out of range (-11250 to 11250)"},
        {v + "wall 0 1 10 99999999999999999999999 0 127 0\n",
         "f.level:2: Y2 99999999999999999999999 is out of range (-11250 to 11250)"},
        {v + "wall 0 1 10 100 256 127 0\n", "f.level:2: USTART 256 is out of range (0 to 255)"},
        {v + "wall 0 1 10 100 0 -1 0\n", "f.level:2: UEND -1 is out of range (0 to 255)"},
        {v + "wall 0 1 10 100 0 127 5\n", "f.level:2: TEXTURE 5 is out of range (0 to 4)"},
        {v + "wall 5 5 5 5 0 127 0\n", "f.level:2: the wall has zero length: both its endpoints are (5, 5)"},
        {v + "start 0 0\n" + w, "f.level:2: start takes 3 fields (X Y HEADING), not 2"},
        {v + "start 0 0 0 0\n" + w, "f.level:2: start takes 3 fields (X Y HEADING), not 4"},
        {v + "start 1,5 0 0\n" + w, "f.level:2: X \"1,5\" is not a decimal number"},
        {v + "start 0 1e2 0\n" + w, "f.level:2: Y \"1e2\" is not a decimal number"},
        {v + "start 0 . 0\n" + w, "f.level:2: Y \".\" is not a decimal number"},
        {v + "start 0 nan 0\n" + w, "f.level:2: Y \"nan\" is not a decimal number"},
        {v + "start 11250.01 0 0\n" + w, "f.level:2: X 11250.01 is out of range (-11250 to 11250)"},
        {v + "start 0 -123456789012345678901234567890 0\n" + w,
         "f.level:2: Y -123456789012345678901234567890 is out of range (-11250 to 11250)"},
        {v + "start 0 0 2048\n" + w, "f.level:2: HEADING 2048 is out of range (0 to 2047)"},
        {v + "start 0 0 90.5\n" + w, "f.level:2: HEADING \"90.5\" is not a whole number"},
        {v + "start 0 0 0\n" + w + "start 1 1 1\n", "f.level:4: a second start (the first is on line 2)"},
        {v + "\x01wall 0 1 10 100 0 127 0\n",
         "f.level:2: unknown statement \"?wall\" (a statement is pillars-level, start or wall)"},
        {v + "wall 0 1 10 100 0 127 0\x1b[2J\n", "f.level:2: TEXTURE \"0?[2J\" is not a whole number"},
        {v + "wall " + std::string(100, '7') + " 1 10 100 0 127 0\n",
         "f.level:2: X1 7777777777777777777777777777777777777777... is out of range (-11250 to 11250)"},
        {v + "wall 0 1 10 100 0 127 \xC3\xA9\n", "f.level:2: TEXTURE \"\xC3\xA9\" is not a whole number"},
        {v + "# caf\xE9\n" + w, "f.level:2: not UTF-8 text: the byte 0xE9 at column 6 begins no character"},
        {v + w + "# \xC0\xAF overlong\n", "f.level:3: not UTF-8 text: the byte 0xC0 at column 3 begins no character"},
        {v + "#\xED\xA0\x80 a surrogate\n", "f.level:2: not UTF-8 text: the byte 0xED at column 2 begins no character"},
        {v + "#\xF4\x90\x80\x80 past U+10FFFF\n",
         "f.level:2: not UTF-8 text: the byte 0xF4 at column 2 begins no character"},
        {v + w + "#\xE2\x82", "f.level:3: not UTF-8 text: the byte 0xE2 at column 2 begins no character"},
        {std::string("pillars-level 1\0\n", 17) + w,
         "f.level:1: version \"1?\" of the level format is not one this program reads (1)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(levels::ReadLevel(c.text, "f.level", error)) << c.text;
        // The whole message is compared, so a change of wording, line number or quoting in the
        // reader has to be made here too.
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(ReadLevel, AtMost4096WallsAndAtMost1MiB) {
    std::string text = "pillars-level 1\n";
    for (int i = 0; i < 4096; ++i) text += "wall " + std::to_string(i) + " 100 " + std::to_string(i + 1) + " 100 0 127 0\n";
    std::string error;
    auto level = levels::ReadLevel(text, "many", error);
    ASSERT_TRUE(level) << error;
    EXPECT_EQ(level->walls.size(), 4096u);
    EXPECT_FALSE(levels::ReadLevel(text + "wall 0 0 1 1 0 0 0\n", "many", error));
    EXPECT_EQ(error, "many:4098: a wall beyond the 4096 walls a level has at most");

    // Exactly 1 MiB is a level file; one byte more is not, and the message
    // names the line that byte is on.
    std::string padded = "pillars-level 1\nwall 0 100 10 100 0 127 0\n";
    while (padded.size() + 160 <= levels::MaxFileSize) padded += "#" + std::string(78, '-') + "\n";
    // Filler lines are 80 bytes and stop when fewer than 160 are left to fill, which leaves at
    // least 80, so the subtraction cannot go below zero. Here 42 bytes of statements and 13105
    // filler lines leave 134 bytes: a #, 132 dashes and the newline.
    padded += "#" + std::string(levels::MaxFileSize - padded.size() - 2, '-') + "\n";
    ASSERT_EQ(padded.size(), levels::MaxFileSize);
    EXPECT_TRUE(levels::ReadLevel(padded, "big", error)) << error;
    // The text ends in a newline, so the # added below begins a line of its own, one past this
    // count.
    const std::size_t lines = static_cast<std::size_t>(std::count(padded.begin(), padded.end(), '\n'));
    EXPECT_FALSE(levels::ReadLevel(padded + "#", "big", error));
    EXPECT_EQ(error, "big:" + std::to_string(lines + 1) + ": the file is over 1 MiB (a level file has at most 1048576 bytes)");
}

TEST(WriteLevel, ReadsBackAsTheSameLevel) {
    // A fixed seed gives the same levels in each run of a build, so a round that fails can be run
    // again.
    std::mt19937 random(32);
    std::uniform_int_distribution<int> coordinate(-levels::CoordinateBound, levels::CoordinateBound), byte(0, 255),
        texture(0, 4), heading(0, 2047);
    std::uniform_real_distribution<float> place(-levels::CoordinateBound, levels::CoordinateBound);
    for (int round = 0; round < 50; ++round) {
        Level level;
        // Rounds 0, 5, 10 and so on have no start. Their start fields keep the defaults, which
        // must also be what reading gives back.
        level.hasStart = round % 5 != 0;
        if (level.hasStart) {
            level.startX = place(random);
            // Every third round takes the smallest float above zero. It needs a long row of zeros
            // in decimal, and since the reader refuses exponents such as 1e2, the writer has to
            // spell them out.
            level.startY = round % 3 == 0 ? std::nextafter(0.0f, 1.0f) : place(random);
            level.startHeading = heading(random);
        }
        // From 1 wall in round 0 to 344 in round 49.
        for (int i = 0; i < 1 + round * 7; ++i) {
            Wall w{coordinate(random), coordinate(random), coordinate(random), coordinate(random),
                   static_cast<u8>(byte(random)), static_cast<u8>(byte(random)), static_cast<u8>(texture(random))};
            // The reader refuses a wall of zero length, so one drawn by chance is made a unit
            // longer.
            if (w.X1 == w.X2 && w.Y1 == w.Y2) ++w.X2;
            level.walls.push_back(w);
        }
        // A note of several lines, one of them empty, must come out wholly as comments, or its
        // words would be read as statements.
        std::string text = levels::WriteLevel(level, round % 2 ? "a note\n\nof two lines" : "");
        Level back = Read(text);
        EXPECT_EQ(Walls(back), Walls(level));
        EXPECT_EQ(back.hasStart, level.hasStart);
        // Equality without a tolerance: the decimal text has to lead back to the very same float.
        EXPECT_EQ(back.startX, level.startX) << levels::Decimal(level.startX);
        EXPECT_EQ(back.startY, level.startY) << levels::Decimal(level.startY);
        EXPECT_EQ(back.startHeading, level.startHeading);
    }
}

TEST(WriteLevel, DecimalsAreTheShortestThatReadBack) {
    // The float nearest to 1234.5678 is about 1234.567749, so 1234.5677 is the closer of the two
    // eight-digit texts that read back as it. A negative zero keeps its sign, which the round trip
    // above could not show, because 0 and -0 compare equal.
    struct Case {
        float value;
        const char* text;
    } cases[] = {{0.0f, "0"},         {-0.0f, "-0"},           {100.5f, "100.5"},       {-200.0f, "-200"},
                 {0.1f, "0.1"},       {1234.5678f, "1234.5677"}, {11250.0f, "11250"},     {1.0f / 3, "0.33333334"},
                 {20.0f, "20"},       {14.142136f, "14.142136"}};
    for (const Case& c : cases) EXPECT_EQ(levels::Decimal(c.value), c.text);
    // Fixes the layout as well: the version, the note as a comment, the start, then the walls.
    EXPECT_EQ(levels::WriteLevel(Level{{Wall{1, 2, 3, 4, 5, 6, 2}}, true, 0.5f, -3.25f, 12}, "made by hand"),
              "pillars-level 1\n# made by hand\nstart 0.5 -3.25 12\nwall 1 2 3 4 5 6 2\n");
}

TEST(BuiltInLevelText, ReadsBackAsTheWallsBuildLevelMakes) {
    // Whatever the program's table held stays.
    WorldWalls[5] = Wall{9, 9, 9, 9, 9, 9, 9};
    // A mark to be found again: had making the text left its own walls in the global table, this
    // count and the wall set above would have changed.
    WallCount = 7;
    Level level = Read(levels::BuiltInLevelText());
    EXPECT_EQ(WallCount, 7);
    EXPECT_TRUE(SameWall(WorldWalls[5], Wall{9, 9, 9, 9, 9, 9, 9}));
    // Must come after the two checks above, since it overwrites the marks with the walls to
    // compare with.
    BuildLevel();
    ASSERT_EQ(level.walls.size(), 100u);
    // The table's wall 1 is the list's element 0, hence the i - 1.
    for (int i = 1; i <= 100; ++i) EXPECT_TRUE(SameWall(level.walls[i - 1], WorldWalls[i])) << i;
    EXPECT_TRUE(level.hasStart);
    EXPECT_EQ(level.startX, 0.0f);
    EXPECT_EQ(level.startY, 0.0f);
    EXPECT_EQ(level.startHeading, 0);
    // The telling rows of the built-in level, as the file writes them.
    const std::string text = levels::BuiltInLevelText();
    // The newlines at both ends make each entry match a whole line, so a longer number or an extra
    // field cannot pass.
    for (const char* line : {"\nwall 390 1471 765 1386 0 127 0\n", "\nwall 542 542 523 555 7 0 1\n",
                             "\nwall -420 -1007 -422 -980 132 126 3\n", "\nwall -427 -1032 -420 -1007 139 133 3\n",
                             "\nstart 0 0 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(Ring, CornersAsTheBuiltInLevelBuildsItsRings) {
    // The room of the built-in level: 32 walls round an ellipse 2000 by
    // 1500, its wall i from corner i to i + 1 of the ring (corner 32 is
    // corner 0).
    levels::RingShape room{0, 0, 2000, 1500, 32, 0, true, {}, {}};
    std::string error;
    auto walls = levels::MakeRing(room, error);
    ASSERT_TRUE(walls) << error;
    ASSERT_EQ(walls->size(), 32u);
    BuildLevel();
    // The ring's list begins with the wall from corner 0, while the table's first wall starts at
    // corner 1. So table wall 1 is element 1, and table wall 32, which starts at corner 32 or 0,
    // is element 0.
    for (int i = 1; i <= 32; ++i) EXPECT_TRUE(SameWall((*walls)[i % 32], WorldWalls[i])) << i;
    // Pillar 1: 16 walls of radius 60 the other way round, its wall i from
    // corner i + 1 back to corner i (counted round 16), the texture running
    // on by 8 a wall, each showing 7 more.
    levels::RingShape pillar{500, 500, 60, 60, 16, 1, false, 8, 7};
    walls = levels::MakeRing(pillar, error);
    ASSERT_TRUE(walls) << error;
    // The pillar's walls follow the room's 32 in the table. Wall 33 is element 33 % 16 = 1 and
    // wall 48 is element 0.
    for (int i = 33; i <= 48; ++i) {
        const Wall& ring = (*walls)[i % 16];
        const Wall& built = WorldWalls[i];
        EXPECT_EQ(ring.X1, built.X1);
        EXPECT_EQ(ring.Y1, built.Y1);
        EXPECT_EQ(ring.X2, built.X2);
        EXPECT_EQ(ring.Y2, built.Y2);
        EXPECT_EQ(ring.Texture, 1);
        // Held against the asked span and not against the table, whose texture columns this loop
        // leaves alone.
        EXPECT_EQ(ring.UStart, ring.UEnd + 7);
    }
    EXPECT_EQ((*walls)[0].UEnd, 0);
    // 15 * 8 = 120, and with the span of 7 the last wall reaches column 127.
    EXPECT_EQ((*walls)[15].UEnd, 120);
}

TEST(Ring, ClosedAndFacingAsAsked) {
    for (bool inside : {true, false}) {
        // Unequal radii, an odd number of sides and a centre away from the origin, so that corners
        // mixed up between the axes or mirrored would not fall into place by symmetry.
        levels::RingShape ring{-300, 700, 250, 90, 19, 4, inside, {}, {}};
        std::string error;
        auto walls = levels::MakeRing(ring, error);
        ASSERT_TRUE(walls) << error;
        ASSERT_EQ(walls->size(), 19u);
        // Adds up twice the signed area inside the ring, by the cross product of each wall's
        // endpoints. Swapping the ends of a wall turns the sign of its term, so the order of the
        // walls in the list does not matter but their direction does.
        double area = 0;
        for (std::size_t i = 0; i < walls->size(); ++i) {
            const Wall& w = (*walls)[i];
            const Wall& next = (*walls)[(i + 1) % walls->size()];
            // A room's walls end where the next begins; a pillar's begin
            // where the next ends.
            bool joined = inside ? w.X2 == next.X1 && w.Y2 == next.Y1 : w.X1 == next.X2 && w.Y1 == next.Y2;
            EXPECT_TRUE(joined) << i;
            area += double(w.X1) * w.Y2 - double(w.X2) * w.Y1;
            // Without USTEP and USPAN every wall shows columns 0 to 127. Seen from outside, the
            // endpoints are swapped and the columns with them, so a corner keeps the same column
            // whichever way the ring faces.
            EXPECT_EQ(w.UStart, inside ? 0 : 127);
            EXPECT_EQ(w.UEnd, inside ? 127 : 0);
            EXPECT_EQ(w.Texture, 4);
        }
        // Clockwise on the map (a negative area) is seen from inside.
        EXPECT_EQ(area < 0, inside);
    }
}

TEST(Ring, ArgumentsAndWhatIsRefused) {
    // The last three cases have arguments that are each in range and fail only together. Corner 2
    // of 8 is a quarter turn on from corner 0, at CX + RX = 11000 + 300 = 11300. Sixty-four
    // corners round a radius of 3 lie about 0.3 apart and round to the same whole point. And 32 *
    // 7 + 32 = 256 is one past what a column can hold.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"0", "0", "100", "100", "8", "0"}, "ring takes CX CY RX RY SIDES TEXTURE inside|outside [USTEP USPAN]"},
        {{"0", "0", "100", "100", "8", "0", "inside", "8"}, "ring takes CX CY RX RY SIDES TEXTURE inside|outside [USTEP USPAN]"},
        {{"0", "0", "100", "100", "8", "0", "around"}, "the ring is seen from inside or outside, not \"around\""},
        {{"x", "0", "100", "100", "8", "0", "inside"}, "CX \"x\" is not a whole number"},
        {{"0", "0", "0", "100", "8", "0", "inside"}, "RX 0 is out of range (1 to 22500)"},
        {{"0", "0", "100", "100", "2", "0", "inside"}, "SIDES 2 is out of range (3 to 4096)"},
        {{"0", "0", "100", "100", "8", "5", "inside"}, "TEXTURE 5 is out of range (0 to 4)"},
        {{"0", "0", "100", "100", "8", "0", "inside", "8", "-1"}, "USPAN -1 is out of range (0 to 255)"},
        {{"11000", "0", "300", "100", "8", "0", "inside"}, "corner 2 (11300, 0) lies beyond the bound of a level (-11250 to 11250)"},
        {{"0", "0", "3", "3", "64", "0", "outside"}, "corners 0 and 1 fall on one point: too many sides for so small a ring"},
        {{"0", "0", "100", "100", "8", "0", "outside", "32", "32"},
         "the texture columns run past 255: USTEP * (SIDES - 1) + USPAN is 256"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto ring = levels::ParseRing(c.args, error);
        // Either step may be the one that refuses: ParseRing for the number, form and range of the
        // arguments, MakeRing for what they give together. Both write to the same error, so one
        // comparison serves for both.
        if (ring) {
            EXPECT_FALSE(levels::MakeRing(*ring, error));
        }
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // A sign is allowed on either side of zero: +7 is read as 7.
    auto ring = levels::ParseRing({"-5", "+7", "40", "30", "6", "2", "outside", "20", "19"}, error);
    ASSERT_TRUE(ring) << error;
    EXPECT_EQ(ring->cx, -5);
    EXPECT_EQ(ring->cy, 7);
    EXPECT_EQ(ring->sides, 6);
    EXPECT_FALSE(ring->inside);
    EXPECT_EQ(ring->ustep, 20);
    EXPECT_EQ(ring->uspan, 19);
}

TEST(LevelFile, NamesAndFilesThatCannotBeRead) {
    EXPECT_EQ(levels::LevelName("levels/hall.level"), "hall");
    EXPECT_EQ(levels::LevelName("/x/my room.level"), "my room");
    EXPECT_EQ(levels::LevelName("plain"), "plain");
    // Cutting the ending off here would leave no name at all, so it stays.
    EXPECT_EQ(levels::LevelName(".level"), ".level");
    std::string error;
    EXPECT_FALSE(levels::LoadLevelFile("/nonexistent/x.level", error));
    EXPECT_EQ(error, "/nonexistent/x.level: cannot open it: No such file or directory");
    // A folder can be opened but not read, so this reaches the second message, where the missing
    // file above stops at the first.
    EXPECT_FALSE(levels::LoadLevelFile("/", error));
    EXPECT_EQ(error, "/: cannot read it: Is a directory");
    // No such file exists or is needed: the path serves for the name and for messages, and the
    // text is the one passed in.
    auto file = levels::LevelFromText("pillars-level 1\nwall 0 100 10 100 0 127 0\n", "dir/one.level", error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->name, "one");
    EXPECT_EQ(file->level.walls.size(), 1u);
}

}  // namespace
