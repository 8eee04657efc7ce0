// Levels as a user meets them: pillars-snap and pillars walking a level
// given as a file or by name (and by the settings file), every output of a
// run in a level, a level that cannot be read ending the run before
// anything is written, the walk files that name their level, and
// pillars-level's commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "levels/built_in_level.h"
#include "levels/digest.h"
#include "levels/give.h"
#include "levels/read_level.h"
#include "pc_test_support.h"
#include "platform/machine.h"
#include "run_program.h"
#include "walk_support.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

using Result = testing_run::ProgramRun;

// Runs pillars, pillars-snap and pillars-level as a user would, in a work folder, and compares
// exit codes, both output streams and the files left behind. Launch starts a program, and SumsOf
// plays the same level and keys inside the test process, so the frames of a run are checked
// against sums worked out on the spot and not against stored ones. Both sides draw with the data
// files of the work folder, so these have to be written before either runs.
Result Launch(const std::string& program, const std::vector<std::string>& args) {
    return testing_run::RunProgram(program, args, {}, [] {
        // SIGALRM ends a process that does not handle it, so a program that hangs fails its test
        // after 60 seconds and does not stall the whole run.
        alarm(60);
        // The dummy driver needs no display and the software renderer no graphics hardware, so the
        // windowed program runs on a machine without a screen.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
    });
}

std::string ReadAll(const fs::path& path) { return testing_run::ReadFile(path); }

// A small level: a square room of all five textures, two pillars, one of
// them seen from both sides, and the camera facing the first.
const std::string Square =
    "pillars-level 1\n"
    "# a square room\n"
    "start -200 -300 100\n"
    "wall -1000 1000 1000 1000 0 127 0\n"
    "wall 1000 1000 1000 -1000 0 127 1\n"
    "wall 1000 -1000 -1000 -1000 0 127 2\n"
    "wall -1000 -1000 -1000 1000 0 127 3\n"
    "wall 200 400 200 200 0 127 4\n"
    "wall 200 200 200 400 0 127 4\n";

// The sums pillars-snap --sums writes, worked out here: the program run
// in-process with the level (none for the built-in one) and keys, the
// CRC-32 of each frame.
std::string SumsOf(const std::string* levelText, const std::vector<pc::KeyPress>& keys) {
    // The given level is state of the whole process: it has to be in place before RunPc starts the
    // program, and it is taken back below so that a later call with a null pointer gets the
    // built-in level again.
    if (levelText) {
        std::string error;
        auto level = levels::ReadLevel(*levelText, "level", error);
        EXPECT_TRUE(level) << error;
        levels::GiveToProgram(*level);
    }
    RecordingHost host;
    host.keys = keys;
    pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    levels::GiveNoLevel();
    std::string sums;
    for (std::size_t i = 0; i < host.frames.size(); ++i) {
        // Enough for the longest line: 20 digits of a 64-bit number, a blank, 8 hex digits, the
        // newline and the closing zero make 31.
        char line[32];
        uLong crc = crc32(0, host.frames[i].data(), static_cast<uInt>(host.frames[i].size()));
        std::snprintf(line, sizeof line, "%zu %08lx\n", i, crc);
        sums += line;
    }
    return sums;
}

// These must be the presses that the words up and right stand for in a walk, since frames made
// from one are compared with frames made from the other.
const pc::KeyPress Up = pc::KeyPress::Extended(72), Right = pc::KeyPress::Extended(77);

TEST(LevelRuns, PillarsSnapWalksALevelWithEveryOutput) {
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteFile("square.level", Square);
    Result r = Launch(PILLARS_SNAP, {"--level", "square.level", "--keys", "up*2 right", "--png", "png", "--map", "map",
                                  "--sums", "sums.txt", "--gif", "clip.gif"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadAll("sums.txt"), SumsOf(&Square, {Up, Up, Right}));
    for (const char* file : {"png/frame-0003.png", "map/map-0003.png", "clip.gif"}) EXPECT_TRUE(fs::exists(file)) << file;
    // up*2 right is three keys, so the pictures run from 0000 to 0003 and a fifth one would mean a
    // frame too many.
    EXPECT_FALSE(fs::exists("png/frame-0004.png"));
    // The level differs from the built-in one, frame by frame.
    EXPECT_NE(ReadAll("sums.txt"), SumsOf(nullptr, {Up, Up, Right}));
}

TEST(LevelRuns, ANameIsALevelOfTheLevelsFolderWhereTheDataFilesAre) {
    WorkFolder folder;
    NoInstalledData none;
    fs::create_directories("data/levels");
    fs::create_directories("home/.local/share/pillars/levels");
    WriteFile("data/texlib3.raw", PatternTextures());
    WriteFile("data/3.pal", PatternPalette());
    WriteFile("data/levels/square.level", Square);
    // The extra wall is what tells this level's frames from square's at the end of the test, so it
    // has to be in view from the start.
    WriteFile("home/.local/share/pillars/levels/mine.level", Square + "wall 0 900 100 900 0 127 2\n");
    // --data's folder first, then the installed places.
    Result r = Launch(PILLARS_SNAP, {"--data", "data", "--level", "square", "--sums", "a.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    // SumsOf has no --data and takes the data files from the current folder, so the test steps
    // into data for it. It must step back before a.txt is read, as that path is relative.
    fs::current_path("data");
    const std::string square = SumsOf(&Square, {});
    fs::current_path(folder.path());
    EXPECT_EQ(ReadAll("a.txt"), square);
    r = Launch(PILLARS_SNAP, {"--data", "data", "--level", "mine", "--sums", "b.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadAll("b.txt"), ReadAll("a.txt"));
    // pillars-level list names what a name finds, run where pillars would.
    fs::current_path("data");
    // Run from inside data, the program finds data/levels as the levels folder of the place it
    // runs in, which stands in for --data here.
    Result list = Launch(PILLARS_LEVEL, {"list"});
    fs::current_path(folder.path());
    EXPECT_EQ(list.code, 0) << list.err;
    // (Where pillars is installed, its own levels are listed too.)
    EXPECT_NE(list.out.find("mine\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("square\n"), std::string::npos) << list.out;
    // The list is in order of name, not of folder: mine comes first although square lies in the
    // folder that is searched first.
    EXPECT_LT(list.out.find("mine\n"), list.out.find("square\n"));
}

TEST(LevelRuns, ALevelThatCannotBeReadEndsTheRunBeforeAnythingIsWritten) {
    WorkFolder folder;
    NoInstalledData none;
    folder.WriteDataFiles();
    WriteFile("bad.level", "pillars-level 1\nstart 0 0 0\nwall 0 1 2 3 0 127 7\n");
    WriteFile("latin1.level", "pillars-level 1\n# caf\xe9\nwall 0 1 2 3 0 127 0\n");
    // The name holds a sequence that sets a terminal's title. The message must show its ESC and
    // BEL bytes written out as \x1b and \x07.
    WriteFile("es\x1b]0;title\x07.level", "pillars-level 1\nwall 0 1 2 3 0 127 7\n");
    // Opening a FIFO for reading waits for a writer, and /dev/zero has no end, so a program that
    // took either for a plain file would hang until the alarm.
    ASSERT_EQ(mkfifo("fifo.level", 0600), 0);
    fs::create_symlink("/dev/zero", "zero.level");
    WriteFile("walk.txt", "up\n");
    struct Case {
        std::string level, message;
    } cases[] = {
        {"bad.level", "bad.level:3: TEXTURE 7 is out of range (0 to 4)\n"},
        {"./latin1.level", "./latin1.level:2: not UTF-8 text: the byte 0xE9 at column 6 begins no character\n"},
        {"nothing/here.level", "nothing/here.level: cannot open it: No such file or directory\n"},
        // Neither waited for nor read.
        {"fifo.level", "fifo.level: cannot read it: not a regular file\n"},
        {"zero.level", "zero.level: cannot read it: not a regular file\n"},
        {"./es\x1b]0;title\x07.level", "./es\\x1b]0;title\\x07.level:2: TEXTURE 7 is out of range (0 to 4)\n"},
        {"nowhere", "no level \"nowhere\": none of that name is installed (pillars-level list names those that are), "
                    "and no file here has that name\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Every kind of output is asked for, so that one opened before the level was read would be
        // found by the check at the end of the loop.
        Result snap = Launch(PILLARS_SNAP, {"--level", c.level, "--png", "png", "--map", "map", "--sums", "sums.txt",
                                         "--gif", "clip.gif"});
        // A level that cannot be read ends the run with 1; arguments that make no sense give
        // pillars-level's 2, as the last test of this file shows.
        EXPECT_EQ(snap.code, 1);
        EXPECT_EQ(snap.err, c.message);
        EXPECT_EQ(snap.out, "");
        Result pillars = Launch(PILLARS, {"--level", c.level, "--play", "walk.txt", "--record", "recorded.txt"});
        EXPECT_EQ(pillars.code, 1);
        EXPECT_EQ(pillars.err, c.message);
        EXPECT_EQ(pillars.out, "");
        for (const char* file : {"png", "map", "sums.txt", "clip.gif", "recorded.txt"})
            EXPECT_FALSE(fs::exists(file)) << file;
    }
    // The settings file's level counts as --level's: a file from the
    // settings file's folder.
    fs::create_directories("config/pillars");
    // The work folder has a bad.level and config/pillars has none. "Cannot open" therefore proves
    // that the path was taken from the settings file's folder; from the current folder the message
    // would be about TEXTURE 7.
    WriteFile("config/pillars/pillars.conf", "level = ./bad.level\n");
    ScopedEnv config("XDG_CONFIG_HOME", (folder.path() / "config").string());
    Result settings = Launch(PILLARS, {"--play", "walk.txt"});
    EXPECT_EQ(settings.code, 1);
    // The setting is put behind the folder as it is written, so its ./ stays in the message.
    EXPECT_EQ(settings.err, (folder.path() / "config/pillars/./bad.level").string() +
                                ": cannot open it: No such file or directory\n");
}

TEST(LevelRuns, TheSettingsFilesLevelIsWalkedAndTheCommandLinesWins) {
    WorkFolder folder;
    NoInstalledData none;
    folder.WriteDataFiles();
    fs::create_directories("config/pillars/levels");
    WriteFile("config/pillars/levels/square.level", Square);
    WriteFile("config/pillars/pillars.conf", "# mine\nlevel = levels/square.level\n");
    // The Escape before the last key ends the program (the window on the
    // dummy driver has no keyboard to take over).
    WriteFile("walk.txt", "up*2 right esc up\n");
    ScopedEnv config("XDG_CONFIG_HOME", (folder.path() / "config").string());
    {
        // PILLARS_SUMS names the file the windowed program writes its sums to. The block ends its
        // life before the second run, which writes to a file of its own.
        ScopedEnv sums("PILLARS_SUMS", (folder.path() / "settings.txt").string());
        Result r = Launch(PILLARS, {"--play", "walk.txt", "--rate", "1000"});
        EXPECT_EQ(r.code, 0) << r.err;
    }
    // Neither the Escape nor the up after it leaves a frame: the sums are those of the three keys
    // before it.
    EXPECT_EQ(ReadAll("settings.txt"), SumsOf(&Square, {Up, Up, Right}));
    const std::string exported = levels::BuiltInLevelText();
    WriteFile("exported.level", exported);
    {
        // The settings file still names square.level in this run, so getting the built-in level's
        // frames shows that --level took its place.
        ScopedEnv sums("PILLARS_SUMS", (folder.path() / "line.txt").string());
        Result r = Launch(PILLARS, {"--play", "walk.txt", "--rate", "1000", "--level", "exported.level"});
        EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(ReadAll("line.txt"), SumsOf(nullptr, {Up, Up, Right}));
}

TEST(LevelRuns, TheExportedBuiltInLevelDrawsTheBuiltInFrames) {
    WorkFolder folder;
    folder.WriteDataFiles();
    Result exported = Launch(PILLARS_LEVEL, {"export", "built-in.level"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // Through the pillars, out of the room and far past it.
    const std::string keys = "right*14 up*40 left*60 up*90 right*102 down*30 left*300 up*3000";
    Result a = Launch(PILLARS_SNAP, {"--keys", keys, "--sums", "a.txt"});
    Result b = Launch(PILLARS_SNAP, {"--keys", keys, "--sums", "b.txt", "--level", "built-in.level"});
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string sums = ReadAll("a.txt");
    EXPECT_EQ(sums, ReadAll("b.txt"));
    // The keys add up to 14 + 40 + 60 + 90 + 102 + 30 + 300 + 3000 = 3636, and the start's frame
    // makes 3637. The count also rules out that two empty files were found equal.
    EXPECT_EQ(std::count(sums.begin(), sums.end(), '\n'), 3637);
    // And the pictures, byte for byte.
    Launch(PILLARS_SNAP, {"--keys", "right*14 up*40", "--png", "a"});
    // 14 + 40 = 54 keys, so frame 0054 is the last one.
    Launch(PILLARS_SNAP, {"--keys", "right*14 up*40", "--png", "b", "--level", "built-in.level"});
    for (const char* frame : {"frame-0000.png", "frame-0020.png", "frame-0054.png"})
        EXPECT_EQ(ReadAll(fs::path("a") / frame), ReadAll(fs::path("b") / frame)) << frame;
    // Makes sure that the loop above compared pictures and not two absent files.
    EXPECT_TRUE(fs::exists("b/frame-0054.png"));
}

TEST(LevelRuns, AWalkNamesItsLevelAndPlaysOnInAnother) {
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteFile("square.level", Square);
    // The recording must not copy this layout: it puts each run of equal keys on its own line,
    // keeps the esc that ended the program and leaves out the up that was not reached.
    WriteFile("walk.txt", "up*2 right\nesc up\n");
    Result r = Launch(PILLARS, {"--level", "square.level", "--play", "walk.txt", "--rate", "1000", "--record", "rec.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(testing_walks::IsRecordingOf(ReadAll("rec.txt"),
                                             "# A walk through pillars, one key per line (*N: N times).\n"
                                             "# Replay it: pillars-snap --keys-file FILE\n"
                                             "# level square sha256 " +
                                                 levels::Sha256Hex(Square) +
                                                 "\n"
                                                 "up*2\nright\nesc\n"));
    // In its own level it plays without a word; in another it is said, and
    // played all the same: the other level's frames.
    Result same = Launch(PILLARS_SNAP, {"--level", "square.level", "--keys-file", "rec.txt", "--sums", "same.txt"});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.err, "");
    EXPECT_EQ(ReadAll("same.txt"), SumsOf(&Square, {Up, Up, Right}));
    Result other = Launch(PILLARS_SNAP, {"--keys-file", "rec.txt", "--sums", "other.txt"});
    // A walk of another level earns a line on the error stream and no failure, so the exit code
    // stays 0.
    EXPECT_EQ(other.code, 0);
    EXPECT_EQ(other.err, "pillars-snap: rec.txt was walked in the level \"square\", not in this one (\"built-in\"): it "
                         "plays on all the same\n");
    EXPECT_EQ(ReadAll("other.txt"), SumsOf(nullptr, {Up, Up, Right}));
    // The recording ends in esc, so the added up lies behind the end of the program and the sums
    // must still equal those of the unchanged recording.
    WriteFile("again.txt", ReadAll("rec.txt") + "up\n");
    // Set only now, so that the pillars run which made the recording wrote no sums.
    ScopedEnv sums("PILLARS_SUMS", (folder.path() / "played.txt").string());
    Result played = Launch(PILLARS, {"--play", "again.txt", "--rate", "1000"});
    EXPECT_EQ(played.code, 0);
    EXPECT_EQ(played.err, "pillars: again.txt was walked in the level \"square\", not in this one (\"built-in\"): "
                          "it plays on all the same\n");
    EXPECT_EQ(ReadAll("played.txt"), ReadAll("other.txt"));
}

TEST(PillarsLevel, ExportWritesTheBuiltInLevelAndKeepsAFileThatIsThere) {
    WorkFolder folder;
    Result out = Launch(PILLARS_LEVEL, {"export"});
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.out, levels::BuiltInLevelText());
    EXPECT_EQ(Launch(PILLARS_LEVEL, {"export", "mine.level"}).code, 0);
    EXPECT_EQ(ReadAll("mine.level"), out.out);
    // Other contents than an export has, so that the next check can tell a file that was kept from
    // one that was written again.
    WriteFile("mine.level", Square);
    Result kept = Launch(PILLARS_LEVEL, {"export", "mine.level"});
    EXPECT_EQ(kept.code, 1);
    EXPECT_EQ(kept.err, "pillars-level: mine.level: exists already (--force replaces it)\n");
    EXPECT_EQ(ReadAll("mine.level"), Square);
    EXPECT_EQ(Launch(PILLARS_LEVEL, {"export", "--force", "mine.level"}).code, 0);
    EXPECT_EQ(ReadAll("mine.level"), out.out);
}

TEST(PillarsLevel, CheckSaysWhatALevelHoldsOrWhatIsWrong) {
    WorkFolder folder;
    WriteFile("square.level", Square);
    WriteFile("bad.level", Square + "wall 1 1 1 1 0 0 0\n");
    Result good = Launch(PILLARS_LEVEL, {"check", "square.level"});
    // The summary goes to standard output and a complaint to standard error, with the other stream
    // left empty in the bad case, so a script can tell them apart.
    EXPECT_EQ(good.code, 0);
    EXPECT_EQ(good.out, "square.level: 6 walls, textures 0 1 2 3 4, x -1000 to 1000, y -1000 to 1000, start (-200, "
                        "-300) heading 100\n");
    Result bad = Launch(PILLARS_LEVEL, {"check", "bad.level"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "bad.level:10: the wall has zero length: both its endpoints are (1, 1)\n");
    WriteFile("built-in.level", levels::BuiltInLevelText());
    EXPECT_EQ(Launch(PILLARS_LEVEL, {"check", "built-in.level"}).out,
              "built-in.level: 100 walls, textures 0 1 2 3, x -2000 to 2000, y -1500 to 1500, start (0, 0) heading 0\n");
}

TEST(PillarsLevel, RingsAreLevelWallsAndBadArgumentsAreRefused) {
    Result ring = Launch(PILLARS_LEVEL, {"ring", "-500", "300", "80", "60", "12", "2", "outside", "10", "9"});
    ASSERT_EQ(ring.code, 0) << ring.err;
    // rfind from position 0 can match only at the very beginning, so this asks that the output
    // starts with the line.
    EXPECT_EQ(ring.out.rfind("# ring -500 300 80 60 12 2 outside 10 9: 12 walls seen from outside\n", 0), 0u);
    std::string error;
    // The output has wall lines and a comment but no version line, since it is meant to be added
    // to a level; the line put in front makes it one that can be read alone.
    auto level = levels::ReadLevel("pillars-level 1\n" + ring.out, "ring", error);
    ASSERT_TRUE(level) << error;
    ASSERT_EQ(level->walls.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const Wall& w = level->walls[i];
        const Wall& next = level->walls[(i + 1) % 12];
        // Seen from outside, a wall begins where the following one ends, and the remainder closes
        // the ring from wall 11 back to wall 0.
        EXPECT_TRUE(w.X1 == next.X2 && w.Y1 == next.Y2) << i;
        // USTEP 10 and USPAN 9: wall 0 shows columns 0 to 9 and wall 11 shows 110 to 119, with the
        // larger column at the start as the ring is seen from outside.
        EXPECT_EQ(w.UEnd, 10 * i);
        EXPECT_EQ(w.UStart, 10 * i + 9);
        EXPECT_EQ(w.Texture, 2);
    }
    // Some of these fail by number or spelling and some by value: a radius of 0, "in" for inside,
    // and a ring round x = 11250 whose radius of 10 takes it to 11260, past the bound.
    const std::vector<std::string> refused[] = {
        {"ring"}, {"ring", "0", "0", "0", "10", "8", "0", "inside"}, {"ring", "0", "0", "10", "10", "8", "0", "in"},
        {"ring", "11250", "0", "10", "10", "8", "0", "inside"}, {"frobnicate"}, {}, {"check"},
        {"check", "a", "b"}, {"list", "x"}, {"export", "--bogus"},
    };
    for (const auto& args : refused) {
        Result r = Launch(PILLARS_LEVEL, args);
        // The list includes a run without arguments, which has no first element to print.
        EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("pillars-level: "), std::string::npos) << r.err;
    }
}

}  // namespace
