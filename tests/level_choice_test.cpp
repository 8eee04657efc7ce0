// The level a run walks: a FILE or a NAME found in the levels/ folders of
// the places the data files are looked for, what walk files call it, and
// the line about a walk of another level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontends/level_choice.h"
#include "levels/built_in_level.h"
#include "levels/digest.h"
#include "pc_test_support.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

// Calls the frontends' level functions straight, without starting a program, on small trees of
// level files made in a work folder. FindLevel turns what a user typed into a path, LoadLevel goes
// on to read that path, and WalkLevelOf and OtherLevelLine deal with the name and digest a walk
// carries. The paths are relative, so a test that writes files sets up its WorkFolder before the
// first PutLevel.
const std::string OneWall = "pillars-level 1\nwall 0 100 10 100 0 127 0\n";

// A bare name such as here.level has an empty parent path, which names no folder to make, so that
// step is skipped for it.
void PutLevel(const fs::path& path, const std::string& text = OneWall) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    WriteFile(path, text);
}

TEST(FindLevel, AFileByItsPathANameInTheFirstFolderThatHasIt) {
    WorkFolder work;
    PutLevel("run/levels/hall.level");
    PutLevel("user/levels/hall.level");
    PutLevel("user/levels/maze.level");
    PutLevel("system/levels/cell.level");
    PutLevel("here.level");
    PutLevel("plain");
    fs::create_directories("system/levels/room.level");  // a folder is no level
    const std::vector<std::string> folders{"run", "user", "system"};
    // A given name with a slash comes back unchanged even where no such file exists, as ./maze and
    // /nowhere/x.level show; opening it is what fails later. Without a slash the folders are tried
    // in order, so hall is run's and not user's.
    struct Case {
        std::string given, path;
    } cases[] = {
        {"hall", "run/levels/hall.level"},
        {"hall.level", "run/levels/hall.level"},
        {"maze", "user/levels/maze.level"},
        {"cell", "system/levels/cell.level"},
        {"here.level", "here.level"},
        {"plain", "plain"},
        {"./maze", "./maze"},
        {"user/levels/hall.level", "user/levels/hall.level"},
        {"/nowhere/x.level", "/nowhere/x.level"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto path = frontends::FindLevel(c.given, folders, error);
        ASSERT_TRUE(path) << c.given << ": " << error;
        EXPECT_EQ(*path, c.path) << c.given;
    }
    // The folder room.level made above has the right name but must not be found.
    for (const char* missing : {"room", "nothing", "", ".", ".."}) {
        std::string error;
        EXPECT_FALSE(frontends::FindLevel(missing, folders, error)) << missing;
        EXPECT_FALSE(error.empty());
    }
    // The ESC byte has to come out as the four characters \x1b, or printing the message would
    // clear the terminal.
    std::string error;
    frontends::FindLevel("no\x1b[2Jthing", folders, error);
    EXPECT_EQ(error, "no level \"no\\x1b[2Jthing\": none of that name is installed (pillars-level list names those that "
                     "are), and no file here has that name");
}

TEST(LoadLevel, ReadsWhatItFindsAndNamesIt) {
    WorkFolder work;
    PutLevel("data/levels/hall.level");
    PutLevel("mine/bad.level", "pillars-level 1\nwall 0 0 0 0 0 0 0\n");
    std::string error;
    auto level = frontends::LoadLevel("hall", {"data"}, error);
    ASSERT_TRUE(level) << error;
    EXPECT_EQ(level->name, "hall");
    // The text is kept byte for byte because a walk's digest is taken over it, not over the walls
    // read from it.
    EXPECT_EQ(level->text, OneWall);
    EXPECT_EQ(level->level.walls.size(), 1u);
    level = frontends::LoadLevel("data/levels/hall.level", {}, error);
    ASSERT_TRUE(level) << error;
    EXPECT_EQ(level->name, "hall");
    EXPECT_FALSE(frontends::LoadLevel("mine/bad.level", {}, error));
    EXPECT_EQ(error, "mine/bad.level:2: the wall has zero length: both its endpoints are (0, 0)");
    // The slash lets this missing path through FindLevel, so the message is that of the failed
    // opening and not "no level".
    EXPECT_FALSE(frontends::LoadLevel("mine/none.level", {}, error));
    EXPECT_EQ(error, "mine/none.level: cannot open it: No such file or directory");
}

TEST(LevelFolders, TheRunsFolderThenTheInstalledPlaces) {
    frontends::DataSearch search;
    search.program = "pillars";
    search.dataHome = "/home/u/.local/share";
    search.dataDirs = "/usr/share";
    search.installedDataFolder = "/usr/share/pillars";
    frontends::DataFolder current, named;
    named.path = "/srv/pillars";
    // The data directory with the program's name added and the installed folder are both
    // /usr/share/pillars here, and the list holds that place once.
    EXPECT_EQ(frontends::LevelFolders(search, current),
              (std::vector<std::string>{".", "/home/u/.local/share/pillars", "/usr/share/pillars"}));
    EXPECT_EQ(frontends::LevelFolders(search, named),
              (std::vector<std::string>{"/srv/pillars", "/home/u/.local/share/pillars", "/usr/share/pillars"}));
}

TEST(WalkLevelOf, TheNameAndTheDigestOfTheText) {
    // SHA-256 of "abc", as published with the algorithm.
    EXPECT_EQ(levels::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(levels::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The level itself is left empty: name and digest come from the first two members alone.
    levels::LevelFile file{"hall", "abc", {}};
    walks::WalkLevel hall = frontends::WalkLevelOf(&file);
    EXPECT_EQ(hall.name, "hall");
    EXPECT_EQ(hall.sha256, levels::Sha256Hex("abc"));
    // A null pointer stands for the built-in level, whose digest is that of the text it is
    // exported as.
    walks::WalkLevel builtIn = frontends::WalkLevelOf(nullptr);
    EXPECT_EQ(builtIn.name, "built-in");
    EXPECT_EQ(builtIn.sha256, levels::Sha256Hex(levels::BuiltInLevelText()));
}

// The digest decides, not the name. A renamed level with the same digest gives no line, the same
// name with another digest does, and a walk that names no level is passed over in silence.
TEST(OtherLevelLine, OnlyForAWalkOfAnotherLevel) {
    const walks::WalkLevel here{"maze", std::string(64, 'a')};
    EXPECT_EQ(frontends::OtherLevelLine("pillars", "w.txt", std::nullopt, here), "");
    EXPECT_EQ(frontends::OtherLevelLine("pillars", "w.txt", walks::WalkLevel{"old name", here.sha256}, here), "");
    EXPECT_EQ(frontends::OtherLevelLine("pillars", "w.txt", walks::WalkLevel{"hall", std::string(64, 'b')}, here),
              "pillars: w.txt was walked in the level \"hall\", not in this one (\"maze\"): it plays on all the same\n");
    EXPECT_EQ(frontends::OtherLevelLine("pillars-snap", "w.txt", walks::WalkLevel{"maze", std::string(64, 'b')}, here),
              "pillars-snap: w.txt was walked in another level called \"maze\", not in this one (\"maze\"): it plays on "
              "all the same\n");
}

}  // namespace
