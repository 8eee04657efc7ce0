// The folder pillars and pillars-snap run in: the installed places the
// environment and the executable's path give, the folder chosen among them,
// and the advice on where a pair is, each as a table of places in a folder
// of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/data_folder.h"
#include "pc_test_support.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

// The test's folder, with "@" in a path standing for it.
class Places {
public:
    // Resolved through any links once, because InstalledPlaces gives the executable's prefix as it
    // resolves: with an unresolved root the expected "@/prefix/share/pillars" would differ in
    // spelling from the path found.
    Places() : root_(fs::canonical(folder_.path()).string()) {}

    // Replaces each "@" in turn, so a list such as "@/a:@/b" gets the root twice, and text without
    // one, such as "nowhere" or "", comes back unchanged. The search starts again from the front
    // after each replacement, so the root itself must hold no "@" or the loop would not end.
    std::string At(std::string text) const {
        for (std::size_t i; (i = text.find('@')) != std::string::npos;) text.replace(i, 1, root_);
        return text;
    }
    // Keeps the order of the texts, since the expected places are compared in order.
    std::vector<std::string> At(const std::vector<std::string>& texts) const {
        std::vector<std::string> paths;
        for (const std::string& text : texts) paths.push_back(At(text));
        return paths;
    }

    // In capitals: named as on DOS media, TEXLIB3.RAW and 3.PAL, which the
    // program finds as it finds the names in small letters; mixed: the
    // library in small letters, the palette in capitals.
    enum Holds { Nothing, Textures, Palette, Both, TexturesInCapitals, PaletteInCapitals, BothInCapitals, Mixed };
    // The folder is made whatever it is to hold, so Nothing leaves an empty one. That is how a
    // case gets a bin folder for its executable to stand in. The texture library and the palette
    // are written independently, which lets one call make half a pair.
    void Put(const std::string& place, Holds holds) const {
        fs::create_directories(At(place));
        if (holds == Textures || holds == Both || holds == Mixed) WriteFile(At(place) + "/texlib3.raw", PatternTextures());
        if (holds == Palette || holds == Both) WriteFile(At(place) + "/3.pal", PatternPalette());
        if (holds == TexturesInCapitals || holds == BothInCapitals)
            WriteFile(At(place) + "/TEXLIB3.RAW", PatternTextures());
        if (holds == PaletteInCapitals || holds == BothInCapitals || holds == Mixed)
            WriteFile(At(place) + "/3.PAL", PatternPalette());
    }

    // A search that finds nothing outside the test's folder unless a case
    // asks for the default XDG_DATA_DIRS.
    frontends::DataSearch Search(const std::string& program = "pillars") const {
        // The home, dataHome and executable fields are left as they are constructed; a test that
        // wants a place from one of them sets it afterwards.
        frontends::DataSearch search;
        search.program = program;
        // A folder that Search does not make. Left empty, the search would take in
        // /usr/local/share/pillars and /usr/share/pillars, and a pair installed on the machine
        // running the tests could change a result.
        search.dataDirs = At("@/nothing");
        // Taken from the executable's folder: for @/prefix/bin/pillars it leads to
        // @/prefix/share/pillars.
        search.dataFromBin = "../share/pillars";
        // The last place in the list, and listed whether or not the folder exists: most cases of
        // the first test expect it without making it.
        search.installedDataFolder = At("@/installed/share/pillars");
        return search;
    }

private:
    // Must stay declared before root_, because members are initialised in the order of their
    // declaration and root_ is computed from this folder's path.
    WorkFolder folder_;
    std::string root_;
};

// Each case makes its folders, fills a search from its strings and compares the whole list that
// comes back, so a place too many, a place twice or two places swapped fails as surely as one
// missing.
TEST(DataFolder, InstalledPlacesFollowTheEnvironmentAndTheExecutable) {
    struct Case {
        const char* what;
        std::string home, dataHome, dataDirs;  // "-": unset
        std::string executable;                // "" unknown
        std::vector<std::string> folders;      // made before the search (the prefix must exist to count)
        std::vector<std::string> places;
        // Has a default so that the cases without a link can end at their places.
        std::string link = {};                 // "@/NAME" made a link to @/prefix
    };
    const std::string usual[] = {"/usr/local/share/pillars", "/usr/share/pillars"};
    const std::string installed = "@/installed/share/pillars";
    // Only absolute paths count: ":a::@/b:./c:" splits into "", "a", "", "@/b", "./c" and "",
    // which leaves @/b/pillars alone. A place keeps its first position when it comes up again: in
    // "each folder once", @/installed/share in XDG_DATA_DIRS puts the installed folder before
    // @/t/pillars, and it is not added again at the end.
    const Case cases[] = {
        {"nothing set: the default XDG_DATA_DIRS, then the installed folder", "-", "-", "-", "", {},
         {usual[0], usual[1], installed}},
        {"HOME gives ~/.local/share/pillars first", "@/home", "-", "-", "", {},
         {"@/home/.local/share/pillars", usual[0], usual[1], installed}},
        {"XDG_DATA_HOME instead of HOME's", "@/home", "@/data", "@/a", "", {},
         {"@/data/pillars", "@/a/pillars", installed}},
        {"a relative XDG_DATA_HOME is as if it were not set", "@/home", "data", "@/a", "", {},
         {"@/home/.local/share/pillars", "@/a/pillars", installed}},
        {"a relative HOME gives nothing", "home", "-", "@/a", "", {}, {"@/a/pillars", installed}},
        {"XDG_DATA_DIRS in its order", "-", "-", "@/b:@/a:@/c", "", {},
         {"@/b/pillars", "@/a/pillars", "@/c/pillars", installed}},
        {"trailing slashes are dropped", "-", "@/data//", "@/a/:@/b///", "", {},
         {"@/data/pillars", "@/a/pillars", "@/b/pillars", installed}},
        {"the root folder", "-", "/", "//:/", "", {}, {"/pillars", installed}},
        {"relative and empty XDG_DATA_DIRS entries are passed over", "-", "-", ":a::@/b:./c:", "", {},
         {"@/b/pillars", installed}},
        {"each folder once", "-", "@/s", "@/s/:@/s:@/installed/share:@/t", "", {},
         {"@/s/pillars", installed, "@/t/pillars"}},
        {"the prefix's share/pillars, found from the executable", "-", "-", "@/a", "@/prefix/bin/pillars",
         {"@/prefix/bin", "@/prefix/share/pillars"}, {"@/a/pillars", "@/prefix/share/pillars", installed}},
        {"a prefix without share/pillars is passed over", "-", "-", "@/a", "@/lone/bin/pillars", {"@/lone/bin"},
         {"@/a/pillars", installed}},
        {"the prefix as it resolves, through a link to the executable's folder", "-", "-", "@/a",
         "@/linked/bin/pillars-snap", {"@/prefix/share/pillars", "@/prefix/bin"},
         {"@/a/pillars", "@/prefix/share/pillars", installed}, "@/linked"},
        {"the prefix that is the installed folder comes once", "-", "-", "@/a", "@/installed/bin/pillars",
         {"@/installed/bin", "@/installed/share/pillars"}, {"@/a/pillars", installed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so that folders made for one case cannot be found by the next.
        Places places;
        for (const std::string& folder : c.folders) fs::create_directories(places.At(folder));
        // With @/linked pointing to @/prefix, the executable @/linked/bin/pillars-snap resolves
        // into @/prefix/bin, and the place expected is spelled with @/prefix, not with @/linked.
        if (!c.link.empty()) fs::create_directory_symlink(places.At("@/prefix"), places.At(c.link));
        frontends::DataSearch search = places.Search();
        // An unset variable reaches the search as an empty string, the form in which the fields
        // hold "not set".
        auto given = [&](const std::string& value) { return value == "-" ? std::string() : places.At(value); };
        search.home = given(c.home);
        search.dataHome = given(c.dataHome);
        search.dataDirs = given(c.dataDirs);
        // No executable file is written in this test; the path and the folders around it are
        // enough for the prefix to be found. An empty path stays empty and adds no place.
        search.executable = places.At(c.executable);
        EXPECT_EQ(frontends::InstalledPlaces(search), places.At(c.places));
    }
}

// The folder a run goes to, and the line said before it.
TEST(DataFolder, TheRunGoesWhereThePairIs) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Places::Holds>> folders;  // "@/here" is the current folder
        // Without a value the option was not given, and the choice is left to the search.
        std::optional<std::string> data;                            // --data
        std::string program, executable;
        std::optional<std::string> path;  // where it runs; nothing: where it stands
    };
    using enum Places::Holds;
    // One file of the two in the current folder is enough to keep the run there, while a place
    // elsewhere must hold both to be chosen. So with the palette alone in @/a/pillars and pairs in
    // @/b/pillars and @/c/pillars, the run goes to @/b/pillars, the first complete one in the
    // search's order.
    const Case cases[] = {
        {"a pair here", {{"@/here", Both}, {"@/a/pillars", Both}}, {}, "pillars", "", {}},
        {"the texture library alone here: it runs here", {{"@/here", Textures}, {"@/a/pillars", Both}}, {},
         "pillars", "", {}},
        {"the palette alone here: it runs here", {{"@/here", Palette}, {"@/a/pillars", Both}}, {}, "pillars", "",
         {}},
        {"neither here: the first place that holds both, past half a pair",
         {{"@/a/pillars", Palette}, {"@/b/pillars", Both}, {"@/c/pillars", Both}}, {}, "pillars", "",
         "@/b/pillars"},
        {"neither here nor anywhere: it runs here", {{"@/a/pillars", Textures}}, {}, "pillars", "", {}},
        {"pillars-snap looks where pillars does", {{"@/c/pillars", Both}}, {}, "pillars-snap", "", "@/c/pillars"},
        {"pillars-snap in a prefix finds its share/pillars",
         {{"@/prefix/bin", Nothing}, {"@/prefix/share/pillars", Both}}, {}, "pillars-snap",
         "@/prefix/bin/pillars-snap", "@/prefix/share/pillars"},
        {"the installed folder last", {{"@/installed/share/pillars", Both}}, {}, "pillars", "",
         "@/installed/share/pillars"},
        {"--data before a pair here", {{"@/here", Both}, {"@/mine", Both}}, "@/mine", "pillars", "", "@/mine"},
        {"--data as given, relative, even with nothing there", {{"@/a/pillars", Both}}, "nowhere", "pillars-snap",
         "", "nowhere"},
        // Names in any case.
        {"the pair in capitals here", {{"@/here", BothInCapitals}, {"@/a/pillars", Both}}, {}, "pillars", "", {}},
        {"the palette alone here, in capitals: it runs here", {{"@/here", PaletteInCapitals}, {"@/a/pillars", Both}},
         {}, "pillars", "", {}},
        {"neither here: a pair in capitals, past half of one", {{"@/a/pillars", TexturesInCapitals},
         {"@/b/pillars", BothInCapitals}}, {}, "pillars-snap", "", "@/b/pillars"},
        {"neither here: a pair named in both ways", {{"@/a/pillars", Mixed}}, {}, "pillars", "", "@/a/pillars"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Places places;
        // Made here because many cases do not list it: the current folder exists in each case, if
        // only as an empty one.
        fs::create_directories(places.At("@/here"));
        for (const auto& [place, holds] : c.folders) places.Put(place, holds);
        frontends::DataSearch search = places.Search(c.program);
        search.dataDirs = places.At("@/a:@/b:@/c");
        search.executable = places.At(c.executable);
        // A relative "nowhere" holds no "@" and passes through as it is, so the test sees that the
        // option's text is neither made absolute nor checked for existence.
        const std::optional<std::string> data = c.data ? std::optional(places.At(*c.data)) : std::nullopt;
        // The current folder is handed over as an argument, so the test need not change the
        // working directory of its own process.
        const frontends::DataFolder folder = frontends::ChooseDataFolder(search, data, places.At("@/here"));
        EXPECT_EQ(folder.path, c.path ? std::optional(places.At(*c.path)) : std::nullopt);
        EXPECT_EQ(folder.named, c.data.has_value());
        // The line is expected just when the search moved the run. A run that stays where it is
        // says nothing, and neither does one sent elsewhere by --data, since the user named that
        // folder.
        const bool searched = folder.path && !c.data;
        EXPECT_EQ(folder.line, searched ? c.program + ": texlib3.raw and 3.pal are not in this folder: running in " +
                                              *folder.path + "\n"
                                        : "");
    }
}

// What a missing data file's line advises: the first place that holds a
// pair (not the one the run failed in), the build folder beside the
// executable, or how to make a pair.
TEST(DataFolder, TheAdviceNamesAPairAndTheCommandThatUsesIt) {
    struct Case {
        const char* what;
        std::vector<std::string> pairs;  // folders holding both files
        std::string program, executable, ranIn;
        std::string advice;
    };
    // Names pillars-snap in its text, so a case that expects this advice has to run as that
    // program.
    const std::string none = "no folder pillars-snap looks in holds them: start it with --data DIR for a folder that "
                             "holds texlib3.raw and 3.pal (pillars-make-assets DIR makes a pair)";
    // The command starts with the executable's path where it is known and with the program's name
    // otherwise. Quoting applies to the command alone: the folder "it's mine" appears bare in the
    // sentence, but in the command it stands in single quotes, with its own quote written as '\''
    // (close, escaped quote, open again).
    const Case cases[] = {
        {"an installed pair", {"@/b/pillars"}, "pillars", "@/bin/pillars", "@/here",
         "the data files are in @/b/pillars: start it there with \"@/bin/pillars --data @/b/pillars\""},
        {"not the folder it ran in", {"@/a/pillars", "@/c/pillars"}, "pillars", "@/bin/pillars", "@/a/pillars",
         "the data files are in @/c/pillars: start it there with \"@/bin/pillars --data @/c/pillars\""},
        {"the build folder beside the executable", {"@/build"}, "pillars-snap", "@/build/pillars-snap", "@/here",
         "the data files are in @/build: start it there with \"@/build/pillars-snap --data @/build\""},
        {"no executable known: the program's name", {"@/b/pillars"}, "pillars-snap", "", "@/here",
         "the data files are in @/b/pillars: start it there with \"pillars-snap --data @/b/pillars\""},
        {"a folder with a blank, quoted for the shell", {"@/it's mine/pillars"}, "pillars", "@/bin/pillars",
         "@/here",
         "the data files are in @/it's mine/pillars: start it there with \"@/bin/pillars --data "
         "'@/it'\\''s mine/pillars'\""},
        {"no pair anywhere", {}, "pillars-snap", "@/bin/pillars-snap", "@/here", none},
        {"only the folder it ran in", {"@/a/pillars"}, "pillars-snap", "@/bin/pillars-snap", "@/a/pillars", none},
        {"a pair in capitals", {"@/caps/b/pillars"}, "pillars", "@/bin/pillars", "@/here",
         "the data files are in @/b/pillars: start it there with \"@/bin/pillars --data @/b/pillars\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Places places;
        fs::create_directories(places.At("@/here"));
        // Holds no data files, and no share/pillars is made beside it, so an executable in @/bin
        // adds no pair of its own to what a case lists.
        fs::create_directories(places.At("@/bin"));
        for (const std::string& pair : c.pairs) {
            // "@/caps/" is a mark in the table, not a folder on disk. Its 7 characters are cut
            // off, so "@/caps/b/pillars" becomes "@/b/pillars" with both files named in capitals.
            const bool capitals = pair.starts_with("@/caps/");
            places.Put(capitals ? "@/" + pair.substr(7) : pair, capitals ? Places::BothInCapitals : Places::Both);
        }
        frontends::DataSearch search = places.Search(c.program);
        // Set for every case, which puts @/it's mine/pillars ahead of the XDG_DATA_DIRS places;
        // the one case that makes a pair there is the one about quoting.
        search.dataHome = places.At("@/it's mine");
        search.dataDirs = places.At("@/a:@/b:@/c");
        search.executable = places.At(c.executable);
        // The folder the run failed in is passed along to be left out: with pairs in @/a/pillars
        // and @/c/pillars and a run in @/a/pillars, the advice names @/c/pillars, and with a pair
        // in @/a/pillars alone it is the advice for no pair.
        EXPECT_EQ(frontends::WhereThePairIs(search, places.At(c.ranIn)), places.At(c.advice));
    }
}

// The lines after a run, in the program's name: the report's and the
// missing file's with the advice, a bad file's with what to do about it,
// none after a good run.
TEST(DataFolder, TheLinesAfterARunSayWhatADataFileDid) {
    struct Case {
        const char* what;
        std::string program;
        bool textures, palette;  // in the folder it ran in
        // The run's exit code, given to DataFileLines together with the output; the cases pair 2
        // with the runtime error report, 1 with the refused texture library and 0 with empty
        // output.
        int code;
        std::string output;
        std::string lines;
        bool capitals = false;   // named TEXLIB3.RAW and 3.PAL
    };
    const std::string report = "Runtime error 2 at 0x0003B91C\r\n  0x0003B91C\r\n\r\n";
    // Two different lines can follow a refused library. When the file on disk has its full 81920
    // bytes, the line says that it ended before the program had read them; when it has 100, the
    // line gives that length and the size wanted. Missing files are named singly or together,
    // followed by the same advice as WhereThePairIs gives.
    const Case cases[] = {
        {"both missing", "pillars-snap", false, false, 2, report,
         "pillars-snap: that was the program's report of a refused file operation (error 2: file not found)\n"
         "pillars-snap: texlib3.raw and 3.pal are missing; the data files are in @/b/pillars: start it there with "
         "\"@/bin/pillars-snap --data @/b/pillars\"\n"},
        {"the palette missing", "pillars", true, false, 2, report,
         "pillars: that was the program's report of a refused file operation (error 2: file not found)\n"
         "pillars: 3.pal is missing; the data files are in @/b/pillars: start it there with "
         "\"@/bin/pillars --data @/b/pillars\"\n"},
        {"a texture library the program refused", "pillars-snap", true, true, 1,
         "Hiba a texturabeolvasas kozben!!!\r\ntexlib3.raw hibas, vagy nem talalhato\r\n",
         "pillars-snap: texlib3.raw ended before the program had read its 81920 bytes; \"pillars-textures unpack\" "
         "shows what the files hold, and --data DIR starts pillars-snap on another pair\n"},
        {"a good run", "pillars-snap", true, true, 0, "", ""},
        // The files are looked at as the program found them, in any case.
        {"the palette missing, the library in capitals", "pillars", true, false, 2, report,
         "pillars: that was the program's report of a refused file operation (error 2: file not found)\n"
         "pillars: 3.pal is missing; the data files are in @/b/pillars: start it there with "
         "\"@/bin/pillars --data @/b/pillars\"\n",
         true},
        {"a texture library in capitals the program refused", "pillars-snap", true, true, 1,
         "Hiba a texturabeolvasas kozben!!!\r\ntexlib3.raw hibas, vagy nem talalhato\r\n",
         "pillars-snap: texlib3.raw is too short: 100 bytes, where the program reads 81920 (five textures of 128 by "
         "128 palette indices); \"pillars-textures unpack\" shows what the files hold, and --data DIR starts "
         "pillars-snap on another pair\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Places places;
        fs::create_directories(places.At("@/ran"));
        fs::create_directories(places.At("@/bin"));
        // A complete pair outside the folder of the run, in every case, so that the advice about a
        // missing file has a place to name. @/a, searched before it, is never made.
        places.Put("@/b/pillars", Places::Both);
        const std::string library = c.capitals ? "@/ran/TEXLIB3.RAW" : "@/ran/texlib3.raw";
        // Just the case with capitals and exit code 1 gets a library of 100 bytes; the others that
        // have one get the full size, including the case whose program refused it.
        if (c.textures) WriteFile(places.At(library), PatternTextures(c.capitals && c.code == 1 ? 100 : 81920));
        if (c.palette) WriteFile(places.At(c.capitals ? "@/ran/3.PAL" : "@/ran/3.pal"), PatternPalette());
        frontends::DataSearch search = places.Search(c.program);
        search.dataDirs = places.At("@/a:@/b");
        search.executable = places.At("@/bin/" + c.program);
        // The folder of the run is looked at after the fact, so its files must be in place before
        // this call; the program itself is not started, its code and output come from the table.
        EXPECT_EQ(frontends::DataFileLines(search, c.code, c.output, places.At("@/ran")), places.At(c.lines));
    }
}

}  // namespace
