// The font of the map and the window's notes: read from its own files (the
// build's copies beside the programs, PILLARS_FONT_FOLDER), found where the
// data files are looked for, said in one line when it is missing or bad;
// and pillars-snap's maps the same whatever fonts the system offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawing/cairo_painter.h"
#include "drawing/font_files.h"
#include "frontends/data_folder.h"
#include "frontends/map_font.h"
#include "pc_test_support.h"
#include "run_program.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

const std::string BuildFolder = PILLARS_FONT_FOLDER;

void CopyFont(const fs::path& to, bool regular = true, bool bold = true) {
    fs::create_directories(to);
    if (regular) fs::copy_file(BuildFolder + "/" + drawing::RegularFontFile, to / drawing::RegularFontFile);
    if (bold) fs::copy_file(BuildFolder + "/" + drawing::BoldFontFile, to / drawing::BoldFontFile);
}

// A line of text, regular or bold, black on white.
drawing::Picture Words(bool bold) {
    drawing::Picture picture;
    picture.width = 200;
    picture.height = 40;
    picture.background = {255, 255, 255};
    drawing::Shape text;
    text.kind = drawing::Shape::Text;
    text.points = {{10, 28}};
    text.text = "Pillars 3, 4";
    text.size = 20;
    text.bold = bold;
    text.fill = {0, 0, 0};
    picture.shapes = {text};
    return picture;
}

// How dark the picture is, summed over its pixels.
long Ink(const std::vector<std::uint8_t>& rgb) {
    long ink = 0;
    for (std::uint8_t v : rgb) ink += 255 - v;
    return ink;
}

TEST(MapFont, TheBuildsFilesAreReadAndBoldIsTheBoldFace) {
    std::string why;
    ASSERT_TRUE(drawing::UseFontFolder(BuildFolder, why)) << why;
    const std::vector<std::uint8_t> regular = drawing::RenderRgb(Words(false), why);
    const std::vector<std::uint8_t> bold = drawing::RenderRgb(Words(true), why);
    ASSERT_FALSE(regular.empty() || bold.empty()) << why;
    EXPECT_GT(Ink(regular), 0);
    EXPECT_GT(Ink(bold), Ink(regular) * 5 / 4) << "the bold words are hardly darker than the regular ones";
    // Read again, the same letters.
    ASSERT_TRUE(drawing::UseFontFolder(BuildFolder, why)) << why;
    EXPECT_EQ(drawing::RenderRgb(Words(false), why), regular);
}

// A folder without a good pair of files: the reason, naming the file; the
// words are still drawn (in cairo's built-in font).
TEST(MapFont, AMissingOrBadFileIsSaidAndTheWordsAreStillDrawn) {
    struct Case {
        const char* what;
        bool regular, bold;
        std::string notAFont;  // a file of that name holds no font
        std::string why;       // "@" for the folder
    };
    const Case cases[] = {
        {"no files", false, false, "", std::string("@/") + drawing::RegularFontFile + ": No such file or directory"},
        {"no bold face", true, false, "", std::string("@/") + drawing::BoldFontFile + ": No such file or directory"},
        {"the regular face not a font", true, true, drawing::RegularFontFile,
         std::string("@/") + drawing::RegularFontFile + ": not a font file FreeType reads"},
        {"the bold face not a font", true, true, drawing::BoldFontFile,
         std::string("@/") + drawing::BoldFontFile + ": not a font file FreeType reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        const fs::path fonts = folder.path() / "fonts";
        CopyFont(fonts, c.regular, c.bold);
        if (!c.notAFont.empty()) {
            fs::remove(fonts / c.notAFont);
            WriteFile(fonts / c.notAFont, std::string(100, 'x'));
        }
        std::string why;
        EXPECT_FALSE(drawing::UseFontFolder(fonts.string(), why));
        std::string expected = c.why;
        expected.replace(expected.find('@'), 1, fonts.string());
        EXPECT_EQ(why.substr(0, expected.size()), expected) << why;
        const std::vector<std::uint8_t> drawn = drawing::RenderRgb(Words(false), why);
        ASSERT_FALSE(drawn.empty()) << why;
        EXPECT_GT(Ink(drawn), 0);
    }
}

// The font beside the executable first (a build folder, an unpacked zip),
// then in the installed places; the line when it is nowhere.
TEST(MapFont, FoundBesideTheExecutableThenWhereTheDataFilesAre) {
    struct Case {
        const char* what;
        std::vector<std::string> fonts;  // folders given both files
        std::string half;                // a folder given the regular face alone
        std::string found;               // "" none
    };
    const Case cases[] = {
        {"beside the executable", {"@/build", "@/data/pillars"}, "", "@/build"},
        {"an installed place", {"@/data/pillars"}, "", "@/data/pillars"},
        {"the prefix's share/pillars", {"@/prefix/share/pillars"}, "", "@/prefix/share/pillars"},
        {"past half a pair beside the executable", {"@/data/pillars"}, "@/build", "@/data/pillars"},
        {"nowhere", {}, "@/data/pillars", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        const std::string root = fs::canonical(folder.path()).string();
        auto at = [&](std::string place) { return place.empty() ? place : place.replace(0, 1, root); };
        for (const std::string& place : c.fonts) CopyFont(at(place));
        if (!c.half.empty()) CopyFont(at(c.half), true, false);
        fs::create_directories(at("@/build"));
        fs::create_directories(at("@/prefix/bin"));
        fs::create_directories(at("@/prefix/share/pillars"));
        frontends::DataSearch search;
        search.program = "pillars-snap";
        search.dataDirs = at("@/data");
        search.dataFromBin = "../prefix/share/pillars";
        search.installedDataFolder = at("@/installed");
        search.executable = at("@/build/pillars-snap");
        EXPECT_EQ(frontends::FontPlaces(search),
                  (std::vector<std::string>{at("@/build"), at("@/data/pillars"), at("@/prefix/share/pillars"),
                                            at("@/installed")}));
        EXPECT_EQ(frontends::FontFolder(search).value_or(""), at(c.found));
        const std::string line = frontends::LoadMapFont(search);
        if (c.found.empty()) {
            EXPECT_EQ(line, "pillars-snap: the map's font: " + std::string(drawing::RegularFontFile) + " and " +
                                drawing::BoldFontFile + " are in none of " + at("@/build") + ", " +
                                at("@/data/pillars") + ", " + at("@/prefix/share/pillars") + ", " +
                                at("@/installed") +
                                "; its text is drawn in cairo's plainer built-in font instead\n");
        } else {
            EXPECT_EQ(line, "");
        }
    }
}

// A font file that is there but cannot be read: its reason in the line.
TEST(MapFont, ABadFileIsNamedInTheLine) {
    WorkFolder folder;
    const fs::path build = fs::canonical(folder.path()) / "build";
    CopyFont(build, true, false);
    WriteFile(build / drawing::BoldFontFile, "no");
    frontends::DataSearch search;
    search.program = "pillars";
    search.dataDirs = (build / "nothing").string();
    search.installedDataFolder = (build / "nothing").string();
    search.executable = (build / "pillars").string();
    EXPECT_EQ(frontends::LoadMapFont(search).rfind("pillars: the map's font: " + (build / drawing::BoldFontFile).string() +
                                                       ": not a font file FreeType reads",
                                                   0),
              0u);
}

// What fontconfig would find (here: no font at all) makes no difference to
// pillars-snap's maps, and nothing is said about the font.
TEST(MapFont, SnapsMapsAreTheSameWhateverFontsTheSystemHas) {
    WorkFolder folder;
    folder.WriteDataFiles();
    const std::vector<std::string> args = {"--keys", "right*20 up*5", "--map", "maps"};
    const testing_run::ProgramRun usual = testing_run::RunProgram(PILLARS_SNAP, args);
    ASSERT_EQ(usual.code, 0) << usual.err;
    EXPECT_EQ(usual.err, "");
    const std::string first = testing_run::ReadFile("maps/map-0025.png");
    ASSERT_FALSE(first.empty());
    fs::remove_all("maps");
    {
        std::ofstream(folder.path() / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
        ScopedEnv noFonts("FONTCONFIG_FILE", (folder.path() / "fonts.conf").string());
        const testing_run::ProgramRun bare = testing_run::RunProgram(PILLARS_SNAP, args);
        ASSERT_EQ(bare.code, 0) << bare.err;
        EXPECT_EQ(bare.err, "");
    }
    EXPECT_TRUE(testing_run::ReadFile("maps/map-0025.png") == first) << "the maps differ without the system's fonts";
}

}  // namespace
