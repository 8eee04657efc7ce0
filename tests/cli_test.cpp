// The executables' command lines as a user meets them: --help, --version,
// bad arguments; the folder pillars runs in (--data, the installed pairs),
// and its lines in plain English after a data file ended the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "drawing/font_files.h"
#include "levels/built_in_level.h"
#include "levels/digest.h"
#include "pc_test_support.h"
#include "png_test_support.h"
#include "run_program.h"
#include "walk_support.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

using Result = testing_run::ProgramRun;

std::string ReadAll(const fs::path& path) { return testing_run::ReadFile(path); }

// Runs program in the current folder, standard input /dev/null. The window
// on SDL's dummy driver needs no display; it has no keyboard either, so a
// run that waits for a key is ended and fails the test.
Result RunExecutable(const std::string& program, const std::vector<std::string>& args) {
    return testing_run::RunProgram(program, args, {}, [] {
        // A pending alarm survives exec, so a program still running after 60 seconds is ended by
        // SIGALRM and cannot give the exit code the test expects.
        alarm(60);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
    });
}

TEST(CommandLine, VersionIsTheProjectsEverywhere) {
    const std::pair<const char*, const char*> programs[] = {
        {PILLARS, "pillars"}, {PILLARS_SNAP, "pillars-snap"}, {PILLARS_MAKE_ASSETS, "pillars-make-assets"}};
    for (const auto& [path, name] : programs) {
        SCOPED_TRACE(name);
        Result r = RunExecutable(path, {"--version"});
        EXPECT_EQ(r.code, 0);
        // The whole output is compared: the program's name, one blank, the project's version and a
        // line end, with nothing before or after.
        EXPECT_EQ(r.out, std::string(name) + " " + PROJECT_VERSION + "\n");
        EXPECT_EQ(r.err, "");
    }
}

const std::string Usage =
    "\nUsage: pillars [--help] [--version] [--record FILE] [--force] [--play FILE] [--rate N] [--data DIR] "
    "[--level FILE|NAME] [--terminal] [--fullscreen] [--window WxH] [--scale N]\n";

TEST(CommandLine, HelpGoesToStandardOutput) {
    for (const char* path : {PILLARS, PILLARS_SNAP, PILLARS_MAKE_ASSETS, PILLARS_TEXTURES}) {
        SCOPED_TRACE(path);
        Result r = RunExecutable(path, {"--help"});
        EXPECT_EQ(r.code, 0);
        // The first letter is left out so that both "Usage: " and "usage: " match.
        EXPECT_NE(r.out.find("sage: "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        // -h is the same.
        Result h = RunExecutable(path, {"-h"});
        EXPECT_EQ(h.code, 0);
        EXPECT_EQ(h.out, r.out);
        EXPECT_EQ(h.err, "");
    }
    Result r = RunExecutable(PILLARS, {"--help"});
    // rfind with position 0 can match only at the very start, so this asks that the help begins
    // with the usage line. The same idiom tests for a prefix further down.
    EXPECT_EQ(r.out.rfind(Usage.substr(1), 0), 0u) << r.out;
    EXPECT_NE(r.out.find("F12"), std::string::npos) << "the keys are not told";
    EXPECT_NE(r.out.find("F2"), std::string::npos) << "the map's key is not told";
}

TEST(CommandLine, PillarsRefusesAnyOtherArgumentWithAUsageLine) {
    WorkFolder folder;
    folder.WriteDataFiles();  // a run would draw a frame and wait: none may start
    const std::vector<std::string> lines[] = {
        {"-x"}, {"--bogus"}, {"--help=yes"}, {"--fullscreen=yes"}, {"--scale", "0"}, {"--scale", "2.5"},
        {"--window", "10x10"}, {"--window", "big"}, {"--version=2"}, {"walk"}, {""}, {"--help", "walk"}, {"-"}, {"--"},
        {"--play"}, {"--record"}, {"--rate", "5"}, {"--rate=5", "--record", "walk.txt"},
        {"--play", "walk.txt", "--rate"}, {"--play", "walk.txt", "--rate", "fast"}, {"--play", "walk.txt", "--rate=0"},
        {"--play", "walk.txt", "--rate", "5000"}, {"--data"}, {"-h=yes"}, {"--force"}, {"--force", "--play", "walk.txt"},
        {"--terminal=yes"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        Result r = RunExecutable(PILLARS, args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        const std::string& usage = Usage;
        ASSERT_GE(r.err.size(), usage.size());
        EXPECT_EQ(r.err.substr(r.err.size() - usage.size()), usage) << r.err;
        EXPECT_EQ(r.err.rfind("pillars: ", 0), 0u) << r.err;
    }
}

// Every program takes an option's value as the next argument or after "=",
// and the two give the same run.
TEST(CommandLine, EveryProgramTakesAValueAfterABlankOrAnEqualsSign) {
    struct Forms {
        const char* program;
        std::vector<std::string> spaced, equals;
        const char* output;  // what the run writes, the same either way
    };
    const Forms cases[] = {
        {PILLARS, {"--play", "walk.txt", "--rate", "1000"}, {"--play=walk.txt", "--rate=1000"}, "sums.txt"},
        {PILLARS_SNAP, {"--keys-file", "walk.txt", "--sums", "out/sums.txt"},
         {"--keys-file=walk.txt", "--sums=out/sums.txt"}, "out/sums.txt"},
        {PILLARS_TEXTURES, {"unpack", ".", "--output", "out", "--force"}, {"unpack", ".", "--output=out", "--force"},
         "out/sheet.png"},
        {PILLARS_MAKE_ASSETS, {"--preview", "out", "up*2 left"}, {"--preview=out", "up*2 left"}, "out/view-0.ppm"},
    };
    for (const Forms& c : cases) {
        std::string written[2];
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(std::string(c.program) + (form ? " --option=value" : " --option value"));
            // Each form gets a fresh folder, so a file left by the first run cannot pass for the
            // output of the second. The folder is also the current one while it lives, which is
            // why the relative names in the arguments resolve inside it.
            WorkFolder folder;
            folder.WriteDataFiles();
            // The walk ends the program at its Escape, window or not.
            WriteFile(folder.path() / "walk.txt", "up*2\nesc\nup\n");
            fs::create_directory("out");
            // Set for all four programs, though only the pillars row reads sums.txt back; the
            // other rows read the file their own arguments lead to.
            ScopedEnv sums("PILLARS_SUMS", (folder.path() / "sums.txt").string());
            Result r = RunExecutable(c.program, form ? c.equals : c.spaced);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // Has to be read here, while the folder that c.output is relative to is still the
            // current one.
            written[form] = ReadAll(c.output);
        }
        SCOPED_TRACE(c.program);
        // Without this, two runs that wrote nothing would count as the same.
        EXPECT_FALSE(written[0].empty());
        EXPECT_EQ(written[0], written[1]);
    }
}

// A bad option gets one and the same line from every program, exit code 2
// and nothing done; pillars follows it with its usage line.
TEST(CommandLine, EveryProgramRefusesABadOptionAlike) {
    // One refused command line and the whole standard error it must give, compared byte for byte.
    struct Bad {
        const char* program;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string snap = " (see pillars-snap --help)\n", textures = " (see pillars-textures --help)\n",
                      assets = " (see pillars-make-assets --help)\n";
    // The message names the option as it was typed but without its value: "--bogus=walk.txt" is
    // reported as "--bogus", and "-o" stays "-o". A valid option in front, as in "--keys=up"
    // "--bogus=up", does not hide the bad one behind it.
    const Bad cases[] = {
        {PILLARS, {"--bogus"}, "pillars: unknown option \"--bogus\"" + Usage},
        {PILLARS, {"--bogus=walk.txt"}, "pillars: unknown option \"--bogus\"" + Usage},
        {PILLARS, {"--record"}, "pillars: --record needs a value" + Usage},
        {PILLARS, {"--version=2"}, "pillars: --version takes no value" + Usage},
        {PILLARS, {"walk.txt"}, "pillars: unknown argument \"walk.txt\"" + Usage},
        {PILLARS_SNAP, {"--bogus"}, "pillars-snap: unknown option \"--bogus\"" + snap},
        {PILLARS_SNAP, {"--keys=up", "--bogus=up"}, "pillars-snap: unknown option \"--bogus\"" + snap},
        {PILLARS_SNAP, {"--keys-file"}, "pillars-snap: --keys-file needs a value" + snap},
        {PILLARS_SNAP, {"--help=yes"}, "pillars-snap: --help takes no value" + snap},
        {PILLARS_SNAP, {"walk.txt"}, "pillars-snap: unknown argument \"walk.txt\"" + snap},
        {PILLARS_TEXTURES, {"unpack", "--bogus"}, "pillars-textures: unknown option \"--bogus\"" + textures},
        {PILLARS_TEXTURES, {"pack", "--sharpen=2"}, "pillars-textures: unknown option \"--sharpen\"" + textures},
        {PILLARS_TEXTURES, {"unpack", "-o"}, "pillars-textures: -o needs a value" + textures},
        {PILLARS_TEXTURES, {"pack", "--fit"}, "pillars-textures: --fit needs a value" + textures},
        {PILLARS_TEXTURES, {"unpack", "--force=yes"}, "pillars-textures: --force takes no value" + textures},
        {PILLARS_MAKE_ASSETS, {"--bogus"}, "pillars-make-assets: unknown option \"--bogus\"" + assets},
        {PILLARS_MAKE_ASSETS, {"--preview"}, "pillars-make-assets: --preview needs a value" + assets},
        {PILLARS_MAKE_ASSETS, {"--help=yes"}, "pillars-make-assets: --help takes no value" + assets},
        {PILLARS_MAKE_ASSETS, {"out", "more"}, "pillars-make-assets: one folder to write into, not 2" + assets},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args[0]);
        WorkFolder folder;
        folder.WriteDataFiles();
        // Both names exist as folders beforehand, so the row with "out" and "more" is refused for
        // their number and not because a folder is lacking.
        fs::create_directories("out/more");
        auto listing = [] {
            // Collects the paths at every depth. They are sorted because a directory iterator
            // gives no fixed order, and two listings of the same folder must compare equal.
            std::vector<fs::path> paths(fs::recursive_directory_iterator("."), fs::recursive_directory_iterator());
            std::sort(paths.begin(), paths.end());
            return paths;
        };
        const std::vector<fs::path> before = listing();
        Result r = RunExecutable(c.program, c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(), before) << "something was written";
    }
}

bool IsHex8(std::string_view text) {
    // Exactly eight digits, capitals only. A shorter piece, as substr returns near the end of a
    // text, fails on its size.
    return text.size() == 8 && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// The runtime error report: its first line, one line per active call, an
// empty line; every line ended by CR LF.
bool IsRuntimeErrorReport(std::string_view out, int code) {
    const std::string first = "Runtime error " + std::to_string(code) + " at 0x";
    // The conditions run from left to right and each protects the next: substr at first.size() + 8
    // is reached only after eight digits were found, so its position cannot lie beyond the end and
    // throw.
    if (out.substr(0, first.size()) != first || !IsHex8(out.substr(first.size(), 8)) ||
        out.substr(first.size() + 8, 2) != "\r\n")
        return false;
    // Ten is the eight digits and CR LF. A call line then takes 14 characters: "  0x" (4), the
    // digits (8) and CR LF (2), as in "  0x0040A1B2\r\n". The loop strips such lines while they
    // match; a report without any call line is accepted too.
    out.remove_prefix(first.size() + 10);
    while (out.substr(0, 4) == "  0x" && IsHex8(out.substr(4, 8)) && out.substr(12, 2) == "\r\n") out.remove_prefix(14);
    // Whatever the loop could not strip is still here, so a malformed call line, or text after the
    // empty line, fails the match.
    return out == "\r\n";
}

// Cuts text at the first sep: what comes before it, or nothing.
std::optional<std::string> Before(std::string& text, const std::string& sep) {
    std::size_t at = text.find(sep);
    // On failure text stays as it was; it is cut only when sep was found.
    if (at == std::string::npos) return std::nullopt;
    std::string head = text.substr(0, at);
    // The separator goes too, so that the next call starts behind it: "a -- b" cut at " -- "
    // returns "a" and leaves "b".
    text.erase(0, at + sep.size());
    return head;
}

// The line on a missing data file: which are missing, the folder that
// holds a pair, and the command that starts pillars there.
void ExpectHint(std::string err, const std::string& missing, const std::string& pillars = PILLARS) {
    // Kept whole for the failure texts, since err is eaten piece by piece below.
    const std::string line = err;
    ASSERT_EQ(err.rfind("pillars: ", 0), 0u) << line;
    err.erase(0, 9);
    // The line is taken apart at its fixed phrases, in the order they appear: what is missing, the
    // folder, the executable, and the folder again as the value of --data. Once a phrase is not
    // found the later parts stay empty, so a single check at the end covers the whole chain.
    auto what = Before(err, "; the data files are in ");
    auto folder = what ? Before(err, ": start it there with \"") : std::nullopt;
    auto exe = folder ? Before(err, " --data ") : std::nullopt;
    auto data = exe ? Before(err, "\"\n") : std::nullopt;
    // err must be used up as well, so any output after the hint fails. The parts are dereferenced
    // below, which is why this is an ASSERT.
    ASSERT_TRUE(data && err.empty()) << line;
    EXPECT_EQ(*what, missing);
    // The folder stands in the line twice, once in the sentence and once in the command, and the
    // two must agree.
    EXPECT_EQ(*folder, *data);
    EXPECT_TRUE(fs::exists(fs::path(*folder) / "texlib3.raw")) << *folder;
    EXPECT_TRUE(fs::exists(fs::path(*folder) / "3.pal")) << *folder;
    // Compares the files and not the spelling of their paths, so another path to the same
    // executable is accepted.
    EXPECT_TRUE(fs::equivalent(*exe, pillars)) << *exe;
}

// A copy of pillars in folder, with the font of its window's notes and
// map beside it, as in the build folder.
void CopyPillars(const fs::path& folder) {
    const fs::path build = fs::path(PILLARS).parent_path();
    fs::copy_file(PILLARS, folder / "pillars");
    for (const char* font : {drawing::RegularFontFile, drawing::BoldFontFile}) fs::copy_file(build / font, folder / font);
}

// The text for error 2 only; the cases that end with error 5 spell out their own line.
const std::string ReportLine2 = "pillars: that was the program's report of a refused file operation (error 2: file not found)\n";

// The report's line, then the hint line.
void ExpectReportAndHint(const std::string& err, const std::string& missing, const std::string& pillars = PILLARS) {
    // Stops here if the first line differs, because the line below cuts off exactly that many
    // characters and reads the rest as the hint.
    ASSERT_EQ(err.rfind(ReportLine2, 0), 0u) << err;
    ExpectHint(err.substr(ReportLine2.size()), missing, pillars);
}

TEST(CommandLine, AMissingDataFileGivesTheReportAndWhatItWas) {
    {
        SCOPED_TRACE("an empty folder");
        WorkFolder folder;
        NoInstalledData none;
        Result r = RunExecutable(PILLARS, {});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(IsRuntimeErrorReport(r.out, 2)) << r.out;
        EXPECT_EQ(RunExecutable(PILLARS, {}).out, r.out) << "the report differs from run to run";
        // The build folder holds the pair.
        ExpectReportAndHint(r.err, "texlib3.raw and 3.pal are missing");
    }
    {
        SCOPED_TRACE("no palette");
        WorkFolder folder;
        NoInstalledData none;
        WriteFile(folder.path() / "texlib3.raw", PatternTextures());
        Result r = RunExecutable(PILLARS, {});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(IsRuntimeErrorReport(r.out, 2)) << r.out;
        ExpectReportAndHint(r.err, "3.pal is missing");
    }
    {
        SCOPED_TRACE("a copy of pillars with no data files beside it");
        WorkFolder folder;
        NoInstalledData none;
        fs::create_directories("lone/bin");
        CopyPillars("lone/bin");
        fs::create_directory("here");
        fs::current_path("here");
        Result r = RunExecutable((folder.path() / "lone/bin/pillars").string(), {});
        fs::current_path(folder.path());
        if (r.err.find("running in ") != std::string::npos) GTEST_SKIP() << "a pair is installed on this machine";
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(IsRuntimeErrorReport(r.out, 2)) << r.out;
        EXPECT_EQ(r.err, ReportLine2 +
                             "pillars: texlib3.raw and 3.pal are missing; no folder pillars looks in holds them: start "
                             "it with --data DIR for a folder that holds texlib3.raw and 3.pal (pillars-make-assets "
                             "DIR makes a pair)\n");
    }
}

// Where pillars runs: the folders it may look in, each holding a good pair
// (ok), one file of a pair (half) or a short texture library with a good
// palette (bad: a run there ends with exit code 1), and what it says.
TEST(CommandLine, PillarsRunsInTheFolderThatHoldsTheData) {
    enum Holds { None, Half, Bad, Good };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Holds>> folders;  // below the test's folder; "here" is where it starts
        std::string dataHome, dataDirs;                      // "-": the default; "" empty
        std::vector<std::string> args;                       // with "@" for the test's folder
        bool copy;                                           // run a copy in prefix/bin
        std::string ranIn;                                   // "": where it stands, said by no line
        int code;
    };
    const std::string share = "/.local/share/pillars";
    const Case cases[] = {
        {"a pair here", {{"here", Good}, {"home" + share, Bad}}, "-", "-", {}, false, "", 0},
        {"one file here: it runs here", {{"here", Half}, {"home" + share, Good}}, "-", "-", {}, false, "", 2},
        {"~/.local/share/pillars", {{"home" + share, Good}, {"a/pillars", Bad}}, "-", "@/a", {}, false,
         "home" + share, 0},
        {"XDG_DATA_HOME before ~/.local/share", {{"data/pillars", Good}, {"home" + share, Bad}}, "@/data", "-", {},
         false, "data/pillars", 0},
        {"a relative XDG_DATA_HOME is ignored", {{"here/data/pillars", Bad}, {"home" + share, Good}}, "data", "-", {},
         false, "home" + share, 0},
        {"XDG_DATA_DIRS in order, past half a pair", {{"a/pillars", Half}, {"b/pillars", Good}, {"c/pillars", Bad}},
         "-", "@/a:@/b:@/c", {}, false, "b/pillars", 0},
        {"XDG_DATA_HOME before XDG_DATA_DIRS", {{"data/pillars", Good}, {"a/pillars", Bad}}, "@/data", "@/a", {},
         false, "data/pillars", 0},
        {"the prefix's share/pillars", {{"prefix/share/pillars", Good}}, "-", "@/a", {}, true, "prefix/share/pillars",
         0},
        {"XDG_DATA_DIRS before the prefix", {{"a/pillars", Good}, {"prefix/share/pillars", Bad}}, "-", "@/a", {},
         true, "a/pillars", 0},
        {"--data DIR", {{"here", Bad}, {"mine", Good}}, "-", "-", {"--data", "@/mine"}, false, "", 0},
        {"--data DIR relative", {{"here/mine", Good}, {"home" + share, Bad}}, "-", "-", {"--data=mine"}, false, "", 0},
        {"--data DIR with half a pair", {{"mine", Half}, {"home" + share, Good}}, "-", "-", {"--data", "@/mine"},
         false, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        const std::string root = folder.path().string();
        auto at = [&](std::string text) {
            for (std::size_t i; (i = text.find('@')) != std::string::npos;) text.replace(i, 1, root);
            return text;
        };
        fs::create_directories("here");
        fs::create_directories("home");
        for (const auto& [place, holds] : c.folders) {
            fs::create_directories(place);
            if (holds != Half) WriteFile(fs::path(place) / "texlib3.raw", PatternTextures(holds == Bad ? 100 : 81920));
            WriteFile(fs::path(place) / "3.pal", PatternPalette());
        }
        WriteFile("walk.txt", "esc\nup\n");
        ScopedEnv home("HOME", root + "/home");
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome == "-" ? "" : at(c.dataHome));
        ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs == "-" ? root + "/nothing" : at(c.dataDirs));
        std::string program = PILLARS;
        if (c.copy) {
            fs::create_directories("prefix/bin");
            CopyPillars("prefix/bin");
            program = root + "/prefix/bin/pillars";
        }
        std::vector<std::string> args = {"--play", root + "/walk.txt", "--rate", "1000"};
        for (const std::string& a : c.args) args.push_back(at(a));
        fs::current_path("here");
        Result r = RunExecutable(program, args);
        fs::current_path(folder.path());
        EXPECT_EQ(r.code, c.code) << r.err;
        if (!c.ranIn.empty()) {
            EXPECT_EQ(r.err, "pillars: texlib3.raw and 3.pal are not in this folder: running in " + root + "/" +
                                 c.ranIn + "\n");
        } else if (c.code == 0) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(IsRuntimeErrorReport(r.out, 2)) << r.out;
            ExpectReportAndHint(r.err, "texlib3.raw is missing", program);
        }
    }
}

TEST(CommandLine, PillarsRefusesADataFolderItCannotEnter) {
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteFile("plain", "x");
    // The reasons are the system's texts for ENOENT and ENOTDIR. A good pair lies in the current
    // folder, so the refusal also shows that pillars does not fall back to it.
    for (const auto& [dir, why] : {std::pair{"nowhere", "No such file or directory"}, {"plain", "Not a directory"}}) {
        Result r = RunExecutable(PILLARS, {"--data", dir});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("pillars: --data ") + dir + ": " + why + "\n");
    }
}

// After the program's own lines, one line in plain English on the data file
// that ended it and what to do; a line on palette entries it read without a
// word. Exit codes and the program's lines stay as they are.
TEST(CommandLine, PillarsSaysInPlainEnglishWhatADataFileDid) {
    // One pair of data files and everything the program must print and return for it.
    struct Case {
        const char* what;
        std::string textures, palette;  // "/": a folder in its place
        int code;
        std::string out;  // "report": the runtime error report
        std::string err;
    };
    const std::string look = "; \"pillars-textures unpack\" shows what the files hold, and --data DIR starts pillars "
                             "on another pair\n";
    std::string palette = PatternPalette();
    std::string oddEntry = palette;
    oddEntry.replace(oddEntry.find("\r\n5 250 10\r\n") + 2, 8, "5 250 1O");
    // "short" has 5 bytes, the number in its message. palette.substr(10) drops "JASC-PAL" and its
    // CR LF, 8 + 2 characters, so "0100" becomes the first line. A folder in a file's place ends
    // in the runtime error report for error 5, where a file with bad contents ends in the
    // program's own lines and code 1.
    const Case cases[] = {
        {"a good pair", PatternTextures(), palette, 0, "", ""},
        {"a short texture library", "short", palette, 1,
         "Hiba a texturabeolvasas kozben!!!\r\ntexlib3.raw hibas, vagy nem talalhato\r\n"
         "AAAAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!\r\n",
         "pillars: texlib3.raw is too short: 5 bytes, where the program reads 81920 (five textures of 128 by 128 "
         "palette indices)" + look},
        {"no JASC-PAL line", PatternTextures(), palette.substr(10), 1,
         "Hiba a palettabeolvasasnal!!!!!!\r\n3.pal hibas, vagy nem talalhato\r\nAAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!!\r\n",
         "pillars: 3.pal is not a JASC palette: its first line is \"0100\", where the program wants exactly "
         "\"JASC-PAL\"" + look},
        {"a folder for a palette", PatternTextures(), "/", 5, "report",
         "pillars: that was the program's report of a refused file operation (error 5: access denied)\n"
         "pillars: 3.pal is a folder, not a file" + look},
        {"a folder for a texture library", "/", palette, 5, "report",
         "pillars: that was the program's report of a refused file operation (error 5: access denied)\n"
         "pillars: texlib3.raw is a folder, not a file" + look},
        {"an odd entry line", PatternTextures(), oddEntry, 0, "",
         "pillars: 3.pal line 9, \"5 250 1O\", is not three numbers from 0 to 255 with one blank between them: "
         "the program takes what it can from such a line and says nothing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        NoInstalledData none;
        for (const auto& [name, bytes] : {std::pair{"texlib3.raw", c.textures}, {"3.pal", c.palette}}) {
            if (bytes == "/") fs::create_directory(name);
            else WriteFile(folder.path() / name, bytes);
        }
        WriteFile("walk.txt", "esc\nup\n");
        Result r = RunExecutable(PILLARS, {"--play", "walk.txt", "--rate", "1000"});
        EXPECT_EQ(r.code, c.code);
        if (c.out == "report") {
            // The exit code is also the number in the report, 5 for both folder cases.
            EXPECT_TRUE(IsRuntimeErrorReport(r.out, c.code)) << r.out;
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.err, c.err);
    }
}

struct BadWalkCase {
    const char* what;
    std::string file;     // what the walk file holds; null: no file
    std::string message;  // after "pillars: walk.txt: "
};

TEST(CommandLine, ABadWalkFileIsNamedByLineAndTokenAndNothingStarts) {
    const BadWalkCase cases[] = {
        {"an unknown token", "up*3\nupp\n", "line 2: unknown key token \"upp\""},
        {"a repeat without its key", "# a walk\nup *2\n", "line 2: unknown key token \"*2\""},
        {"a repeat that is no number", "up*x", "line 1: bad repeat count in key token \"up*x\""},
        {"a repeat too many", "up*1000000001", "line 1: bad repeat count in key token \"up*1000000001\""},
        {"a code beyond 255", "left\r\ncode:256\r\n", "line 2: unknown key token \"code:256\""},
        {"an extended key without its code", "left\n\n\next:  # F1?\n", "line 4: unknown key token \"ext:\""},
        {"a character beyond ASCII", "up\n\xc3\xa9\n", "line 2: unknown key token \"\\xc3\\xa9\""},
        {"a stray byte", "up\x01\n", "line 1: unknown key token \"up\\x01\""},
        {"no such file", "", "No such file or directory"},
        {"a folder", "", "Is a directory"},
        // Refused at once, never waited for or read to its end.
        {"a FIFO nobody writes to", "fifo", "not a regular file"},
        {"a link to /dev/zero", "/dev/zero", "not a regular file"},
        {"a file of more than 64 MiB", "big", "too large for a walk file (over 64 MiB)"},
    };
    for (const BadWalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        if (c.message == "Is a directory") fs::create_directory("walk.txt");
        else if (c.file == "fifo") mkfifo("walk.txt", 0600);
        else if (c.file == "/dev/zero") fs::create_symlink(c.file, "walk.txt");
        else if (c.file == "big") {
            WriteFile(folder.path() / "walk.txt", "up\n");
            fs::resize_file("walk.txt", (64 << 20) + 1);
        }
        else if (!c.file.empty()) WriteFile(folder.path() / "walk.txt", c.file);
        ScopedEnv sums("PILLARS_SUMS", (folder.path() / "sums.txt").string());
        Result r = RunExecutable(PILLARS, {"--play", "walk.txt", "--record", "recorded.txt"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars: walk.txt: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        // Nothing started: no frame, nothing recorded.
        EXPECT_FALSE(fs::exists("sums.txt"));
        EXPECT_FALSE(fs::exists("recorded.txt"));
    }
}

// Names and values from the command line and the environment are shown as
// output::PrintableName shows them: an escape sequence in one reaches the
// terminal as text, never as a command.
TEST(CommandLine, OutsideTextInAMessageIsShownEscaped) {
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"--play FILE", PILLARS, {"--play", "w\x1b]0;title\x07.txt"},
         "pillars: w\\x1b]0;title\\x07.txt: No such file or directory\n"},
        {"--data DIR", PILLARS, {"--data", "d\x1b[2J\xc2\x9b"},
         "pillars: --data d\\x1b[2J\\xc2\\x9b: No such file or directory\n"},
        {"--scale", PILLARS, {"--scale", "\x1b[2J"},
         "pillars: --scale takes a number from 1 to 16, whole or smooth, not \"\\x1b[2J\"" + Usage},
        {"--window", PILLARS, {"--window", "9\rx9"},
         "pillars: --window takes WIDTHxHEIGHT, from 160x120 to 16384x16384, not \"9\\rx9\"" + Usage},
        {"an unknown option", PILLARS, {"--bogus\x1b[2J"}, "pillars: unknown option \"--bogus\\x1b[2J\"" + Usage},
        {"an unknown argument", PILLARS_SNAP, {"\x1b[31mred"},
         "pillars-snap: unknown argument \"\\x1b[31mred\" (see pillars-snap --help)\n"},
        {"--adapter", PILLARS_SNAP, {"--adapter", "vbe=\x1b[2J"},
         "pillars-snap: unknown adapter setting \"vbe=\\x1b[2J\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        Result r = RunExecutable(c.program, c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.err);
    }
    {
        SCOPED_TRACE("SDL_VIDEODRIVER");
        WorkFolder folder;
        folder.WriteDataFiles();
        Result r = testing_run::RunProgram(PILLARS, {}, {}, [] {
            alarm(60);
            setenv("SDL_VIDEODRIVER", "x\x1b]2;title\x07", 1);
        });
        EXPECT_EQ(r.err.rfind("pillars: cannot use the video driver \"x\\x1b]2;title\\x07\": ", 0), 0u) << r.err;
    }
}

// The installed pair found through XDG_DATA_DIRS, in a folder whose name
// holds an escape sequence: the line that says so shows it escaped, and the
// hint that names it quotes it as $'...' for the shell.
TEST(CommandLine, AnInstalledFolderIsNamedEscaped) {
    WorkFolder folder;
    NoInstalledData none;
    const std::string share = (folder.path() / "sh\x1b]0;x\x07" "are").string();
    fs::create_directories(share + "/pillars");
    WriteFile(share + "/pillars/texlib3.raw", PatternTextures());
    WriteFile(share + "/pillars/3.pal", PatternPalette());
    ScopedEnv dirs("XDG_DATA_DIRS", share);
    const std::string shown = (folder.path() / "sh\\x1b]0;x\\x07are").string() + "/pillars";
    // The walk's Escape ends the run (one at its end would be dropped).
    WriteFile(folder.path() / "walk.txt", "esc\nup\n");
    Result ran = RunExecutable(PILLARS, {"--play", "walk.txt"});
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.err, "pillars: texlib3.raw and 3.pal are not in this folder: running in " + shown + "\n");

    fs::create_directory("empty");
    Result hint = RunExecutable(PILLARS, {"--data", "empty", "--play", "walk.txt"});
    EXPECT_EQ(hint.code, 2);
    EXPECT_NE(hint.err.find("; the data files are in " + shown + ": start it there with \""), std::string::npos)
        << hint.err;
    EXPECT_NE(hint.err.find(" --data $'" + shown + "'\"\n"), std::string::npos) << hint.err;
    EXPECT_EQ(hint.err.find('\x1b'), std::string::npos) << hint.err;
}

// The settings file: one that is no regular file, too large or unreadable
// is neither waited for nor read, and a line says so; bad lines are told
// escaped, twenty of them at most.
TEST(CommandLine, ASettingsFileThatCannotBeUsedIsSaidAndNotWaitedFor) {
    struct Case {
        const char* what;
        std::string file;  // what pillars.conf is or holds (see below)
        std::string said;  // after "pillars: PATH"
    };
    std::string manyBad;
    for (int i = 0; i < 25; ++i) manyBad += "colour = red\n";
    std::string manySaid;
    for (int i = 1; i <= 20; ++i) manySaid += (i > 1 ? "pillars: PATH:" : ":") + std::to_string(i) +
                                             ": unknown setting \"colour\"\n";
    manySaid += "pillars: PATH: 5 more bad lines passed over\n";
    const Case cases[] = {
        {"a FIFO nobody writes to", "fifo", ": not a regular file; its settings are not used\n"},
        {"a link to /dev/zero", "link:/dev/zero", ": not a regular file; its settings are not used\n"},
        {"a folder", "folder", ": Is a directory; its settings are not used\n"},
        {"a file that cannot be read", "link:/proc/self/mem", ": Input/output error; its settings are not used\n"},
        {"a file of more than 1 MiB", std::string((1 << 20) + 1, '#'), ": larger than 1 MiB; its settings are not used\n"},
        {"25 bad lines", manyBad, manySaid},
        {"control characters", "scale = \x1b]0;title\x07\n",
         ":1: scale: \"\\x1b]0;title\\x07\" is not smooth, whole or a number from 1 to 16\n"},
        {"good settings", "scale = 2\nmap = yes\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        WriteFile(folder.path() / "walk.txt", "esc\nup\n");
        const fs::path config = folder.path() / "config";
        fs::create_directories(config / "pillars");
        const fs::path conf = config / "pillars" / "pillars.conf";
        if (c.file == "fifo") mkfifo(conf.c_str(), 0600);
        else if (c.file == "folder") fs::create_directory(conf);
        else if (c.file.rfind("link:", 0) == 0) fs::create_symlink(c.file.substr(5), conf);
        else WriteFile(conf, c.file);
        ScopedEnv xdg("XDG_CONFIG_HOME", config.string());
        Result r = RunExecutable(PILLARS, {"--play", "walk.txt"});
        EXPECT_EQ(r.code, 0) << r.err;
        std::string said = c.said.empty() ? "" : "pillars: " + conf.string() + c.said;
        for (std::size_t at; (at = said.find("PATH")) != std::string::npos;) said.replace(at, 4, conf.string());
        EXPECT_EQ(r.err, said);
    }
}

TEST(CommandLine, AWalkOrSumsFileThatCannotBeMadeStartsNothing) {
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteFile(folder.path() / "walk.txt", "up\n");
    {
        ScopedEnv sums("PILLARS_SUMS", (folder.path() / "sums.txt").string());
        // Data files and sums name are good, so the walk's folder is the only thing to refuse.
        Result r = RunExecutable(PILLARS, {"--record", "no/such/folder/walk.txt"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars: no/such/folder/walk.txt: No such file or directory\n");
    }
    {
        ScopedEnv sums("PILLARS_SUMS", "no/such/folder/sums.txt");
        // The other way round: the recorded walk could be made but the sums file cannot, and then
        // recorded.txt must not appear either.
        Result r = RunExecutable(PILLARS, {"--play", "walk.txt", "--record", "recorded.txt"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars: PILLARS_SUMS: no/such/folder/sums.txt: No such file or directory\n");
        EXPECT_FALSE(fs::exists("recorded.txt"));
    }
}

// The terminal view asked for (--terminal, "terminal = yes") where standard
// input and output are no terminal: said in a line, and the walk goes on
// in the window as it would have.
TEST(CommandLine, TheTerminalViewAskedForWithoutATerminalIsSaid) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string settings;  // the settings file's text
    };
    const Case cases[] = {
        {"--terminal", {"--terminal"}, ""},
        {"terminal = yes", {}, "terminal = yes\n"},
        {"--terminal with the settings' no", {"--terminal"}, "terminal = no\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        WriteFile(folder.path() / "walk.txt", "up esc up\n");  // an Escape before the end ends it there
        fs::create_directories(folder.path() / "config/pillars");
        WriteFile(folder.path() / "config/pillars/pillars.conf", c.settings);
        ScopedEnv config("XDG_CONFIG_HOME", (folder.path() / "config").string());
        std::vector<std::string> args = c.args;
        for (const char* arg : {"--play", "walk.txt", "--rate", "1000"}) args.push_back(arg);
        Result r = RunExecutable(PILLARS, args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "pillars: the terminal view is asked for, and standard input and output are not a terminal\n");
    }
}

// ---- What pillars does to the files it writes --------------------------------

std::vector<std::string> Leftovers(const fs::path& dir) {
    // Finds the names that begin with ".pillars-" in dir itself, not in folders below it. The
    // tests expect none after a run: a file written aside must have taken its real name or be
    // gone.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".pillars-", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

// A recorded walk's first lines, the level it was walked in last.
const std::string WalkHeader =
    "# A walk through pillars, one key per line (*N: N times).\n"
    "# Replay it: pillars-snap --keys-file FILE\n"
    "# level built-in sha256 " + levels::Sha256Hex(levels::BuiltInLevelText()) + "\n";

// A run that does not start leaves the walk and sums files that were there
// byte for byte, and nothing beside them.
TEST(PillarsOutputs, ARunThatDoesNotStartLeavesTheFilesAsTheyWere) {
    struct Case {
        const char* what;
        bool dataFiles;
        std::vector<std::string> args;
        int code;
        std::string err;  // empty: not checked
    };
    const Case cases[] = {
        {"a walk file in a folder that does not exist", true, {"--record", "/no/such/dir/w.txt"}, 2,
         "pillars: /no/such/dir/w.txt: No such file or directory\n"},
        {"no data files", false, {"--record", "walk.txt", "--force"}, 2, ""},
        {"a walk to play that is not there", true, {"--play", "missing.txt", "--record", "walk.txt", "--force"}, 2,
         "pillars: missing.txt: No such file or directory\n"},
        {"a bad rate", true, {"--play", "walk.txt", "--rate", "0", "--record", "walk.txt", "--force"}, 2, ""},
        {"a --data folder that does not exist", true, {"--data", "nowhere", "--record", "walk.txt", "--force"}, 2,
         ""},
        // Without --force the walk file there is kept.
        {"a walk file that is there, without --force", true, {"--record", "walk.txt"}, 1,
         "pillars: walk.txt is there already: --force replaces it, or record under another name\n"},
        {"a walk file that is there, with data and a walk to play", true,
         {"--play", "walk.txt", "--rate", "1000", "--record", "walk.txt"}, 1,
         "pillars: walk.txt is there already: --force replaces it, or record under another name\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        if (c.dataFiles) folder.WriteDataFiles();
        WriteFile(folder.path() / "walk.txt", "up*3\nleft\n");
        WriteFile(folder.path() / "sums.txt", "0 01234567\n1 89abcdef\n");
        ScopedEnv sums("PILLARS_SUMS", "sums.txt");
        Result r = RunExecutable(PILLARS, c.args);
        EXPECT_EQ(r.code, c.code);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(ReadAll("walk.txt"), "up*3\nleft\n");
        EXPECT_EQ(ReadAll("sums.txt"), "0 01234567\n1 89abcdef\n");
        EXPECT_TRUE(Leftovers(".").empty());
    }
}

// Run in another folder (--data), pillars still writes the walk and the
// sums where their names pointed when it started.
TEST(PillarsOutputs, RelativeNamesAreTheStartingFolders) {
    WorkFolder folder;
    fs::create_directory("data");
    {
        WorkFolder elsewhere;  // writes a pair there, then back
        elsewhere.WriteDataFiles();
        fs::copy(elsewhere.path() / "texlib3.raw", folder.path() / "data");
        fs::copy(elsewhere.path() / "3.pal", folder.path() / "data");
    }
    WriteFile(folder.path() / "play.txt", "up esc up\n");
    ScopedEnv sums("PILLARS_SUMS", "sums.txt");
    Result r = RunExecutable(PILLARS, {"--data", "data", "--play", "play.txt", "--rate", "1000", "--record", "walk.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(testing_walks::IsRecordingOf(ReadAll("walk.txt"), WalkHeader + "up\nesc\n"));
    EXPECT_EQ(std::count_if(fs::directory_iterator("data"), fs::directory_iterator(), [](auto&) { return true; }), 2);
    const std::string shown = ReadAll("sums.txt");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

// Symlinks at --record's (with --force) and PILLARS_SUMS's names are
// replaced; the files they point to stay as they were, and a link to no
// file makes none.
TEST(PillarsOutputs, ASymlinkAtTheWalksOrTheSumsNameIsReplacedNotFollowed) {
    for (const char* target : {"notes.txt", "made.txt", "../outside.txt"}) {
        SCOPED_TRACE(target);
        WorkFolder folder;
        folder.WriteDataFiles();
        WriteFile(folder.path() / "play.txt", "up esc up\n");
        WriteFile(folder.path() / "notes.txt", "my notes\n");
        fs::create_symlink(target, "walk.txt");
        fs::create_symlink(target, "sums.txt");
        ScopedEnv sums("PILLARS_SUMS", "sums.txt");
        Result r = RunExecutable(PILLARS, {"--play", "play.txt", "--rate", "1000", "--record", "walk.txt", "--force"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadAll("notes.txt"), "my notes\n");
        EXPECT_FALSE(fs::exists("made.txt"));
        EXPECT_FALSE(fs::exists(folder.path().parent_path() / "outside.txt"));
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status("walk.txt")));
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status("sums.txt")));
        EXPECT_TRUE(testing_walks::IsRecordingOf(ReadAll("walk.txt"), WalkHeader + "up\nesc\n"));
        const std::string shown = ReadAll("sums.txt");
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
        EXPECT_TRUE(Leftovers(".").empty());
    }
}

// A FIFO at the name, a process substitution's say: written directly, for
// the reader at its other end; one whose reader stops is said so, and the
// program goes on to its end.
TEST(PillarsOutputs, AFifoIsWrittenForItsReaderAndOneWhoseReaderStopsIsSaidSo) {
    struct Case {
        const char* what;
        std::size_t readerTakes;  // bytes before the reader stops; 0: all
        int code;
    };
    const Case cases[] = {{"read to the end", 0, 0}, {"the reader stops", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        std::string walk;
        for (int i = 0; i < 150; ++i) walk += "up\nleft\n";
        WriteFile(folder.path() / "play.txt", walk + "esc up\n");
        ASSERT_EQ(mkfifo("walk.fifo", 0600), 0);
        ASSERT_EQ(mkfifo("sums.fifo", 0600), 0);
        std::string got[2];
        auto reader = [&c](const char* path, std::string& into) {
            int fd = open(path, O_RDONLY);
            if (fd < 0) return;
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                into.append(buffer, static_cast<std::size_t>(n));
                if (c.readerTakes && into.size() >= c.readerTakes) break;
            }
            close(fd);
        };
        std::thread walkReader(reader, "walk.fifo", std::ref(got[0])), sumsReader(reader, "sums.fifo", std::ref(got[1]));
        ScopedEnv sums("PILLARS_SUMS", "sums.fifo");
        Result r = RunExecutable(PILLARS, {"--play", "play.txt", "--rate", "1000", "--record", "walk.fifo"});
        // A reader still waiting for a writer that never came is let go.
        for (const char* fifo : {"walk.fifo", "sums.fifo"}) {
            int fd = open(fifo, O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        walkReader.join();
        sumsReader.join();
        EXPECT_EQ(r.code, c.code) << r.err;
        struct stat st;
        ASSERT_EQ(lstat("walk.fifo", &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        if (c.readerTakes == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(testing_walks::IsRecordingOf(got[0], WalkHeader + walk + "esc\n"));
            EXPECT_EQ(std::count(got[1].begin(), got[1].end(), '\n'), 301);  // the start, then one a key
        } else {
            EXPECT_NE(r.err.find("pillars: walk.fifo: Broken pipe: the walk from here on is not recorded\n"),
                      std::string::npos) << r.err;
            EXPECT_NE(r.err.find("pillars: sums.fifo: Broken pipe: the frames' sums are not all written\n"),
                      std::string::npos) << r.err;
        }
        EXPECT_TRUE(Leftovers(".").empty());
    }
}

// Past the limit on file sizes a write fails with the reason instead of
// the signal ending the program; what was written aside goes.
TEST(PillarsOutputs, PastTheLimitOnFileSizesTheSumsAreSaidNotWritten) {
    WorkFolder folder;
    folder.WriteDataFiles();
    std::string walk;
    for (int i = 0; i < 100; ++i) walk += "up left ";
    WriteFile(folder.path() / "play.txt", walk + "esc up\n");
    WriteFile(folder.path() / "sums.txt", "the old sums\n");
    ScopedEnv sums("PILLARS_SUMS", "sums.txt");
    // RunProgram is called directly because this run needs one thing more than RunExecutable sets
    // up: a limit on file sizes, which the program inherits through exec.
    Result r = testing_run::RunProgram(PILLARS, {"--play", "play.txt", "--rate", "1000"}, {}, [] {
        alarm(60);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // Soft and hard limit are both 1024 bytes. The start and 200 keys give 201 lines, and at
        // 11 bytes or more each, as in "0 01234567\n", they need at least 2211, so the limit is
        // met well before the walk ends.
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "pillars: sums.txt: File too large: the frames' sums are not all written\n");
    EXPECT_EQ(ReadAll("sums.txt").size(), 1024u) << "the sums up to the limit, in place since the first frame";
    EXPECT_TRUE(Leftovers(".").empty());
}

// Past the limit on file sizes (ulimit -f) every program's write fails
// rather than the program: it says "File too large" with the file's name,
// ends with its exit code for a file not written, and leaves the file that
// was there and nothing beside it.
TEST(EveryProgramsOutputs, PastTheLimitOnFileSizesAreSaidAndLeaveNothing) {
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        const char* old;  // an output that was there before
        int code;
        std::string said;  // in the message
    };
    std::string walk;
    for (int i = 0; i < 20; ++i) walk += "up left ";
    const Case cases[] = {
        {"pillars-snap --png", PILLARS_SNAP, {"--keys", "up", "--png", "out"}, "out/frame-0000.png", 2,
         "pillars-snap: out/frame-0000.png: cannot write it: File too large\n"},
        {"pillars-snap --map", PILLARS_SNAP, {"--keys", "up", "--map", "out"}, "out/map-0000.png", 2,
         "pillars-snap: out/map-0000.png: cannot write it: File too large\n"},
        {"pillars-snap --sums", PILLARS_SNAP, {"--keys", walk, "--sums", "out/sums.txt"}, "out/sums.txt", 2,
         "pillars-snap: out/sums.txt: cannot write it: File too large\n"},
        {"pillars-make-assets", PILLARS_MAKE_ASSETS, {"out"}, "out/texlib3.raw", 1,
         "pillars-make-assets: out/texlib3.raw: cannot write it: File too large\n"},
        {"pillars-make-assets --preview", PILLARS_MAKE_ASSETS, {"--preview", "out", "up"}, "out/view-0.ppm", 1,
         "File too large"},
        {"pillars-textures unpack", PILLARS_TEXTURES, {"unpack", "-o", "out", "--force"}, "out/sheet.png", 1,
         "File too large"},
        {"pillars-textures pack", PILLARS_TEXTURES,
         {"pack", "-o", "out", "--force", "sheet.png", "sheet.png", "sheet.png", "sheet.png"}, "out/texlib3.raw", 1,
         "File too large"},
        {"pillars-make-icons", PILLARS_MAKE_ICONS, {"sheet.png", "0", "0", "64", "out", "48"}, "out/48.png", 1,
         "pillars-make-icons: out/48.png: cannot write it: File too large\n"},
        {"pillars-level export", PILLARS_LEVEL, {"export", "out/room.level", "--force"}, "out/room.level", 1,
         "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        fs::create_directory("out");
        // A picture to pack and cut icons from, written before the limit.
        Result sheet = RunExecutable(PILLARS_TEXTURES, {"unpack", "-o", "."});
        ASSERT_EQ(sheet.code, 0) << sheet.err;
        WriteFile(folder.path() / c.old, "the old file\n");
        Result r = testing_run::RunProgram(c.program, c.args, {}, [] {
            alarm(60);
            rlimit limit{100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(r.code, c.code) << "ended by a signal (-1) or not refused: " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(c.old), "the old file\n");
        for (const char* dir : {".", "out"}) EXPECT_TRUE(Leftovers(dir).empty()) << dir;
    }
}

// A full disk: the walk that cannot even begin leaves the old one; the
// sums that cannot take their first line leave the old ones.
TEST(PillarsOutputs, AFullDiskLeavesTheOldWalkAndSums) {
    WorkFolder folder;
    folder.WriteDataFiles();
    fs::create_directory("small");
    if (mount("tmpfs", "small", "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
    struct Unmount {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{folder.path() / "small"};
    WriteFile(folder.path() / "small/walk.txt", "up*3\n");
    WriteFile(folder.path() / "small/sums.txt", "0 01234567\n");
    WriteFile(folder.path() / "play.txt", "up esc up\n");
    {
        int fd = open("small/filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    {
        ScopedEnv sums("PILLARS_SUMS", "small/sums.txt");
        Result r = RunExecutable(PILLARS, {"--record", "small/walk.txt", "--force"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars: small/walk.txt: No space left on device\n");
    }
    {
        ScopedEnv sums("PILLARS_SUMS", "small/sums.txt");
        Result r = RunExecutable(PILLARS, {"--play", "play.txt", "--rate", "1000"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars: small/sums.txt: No space left on device: the frames' sums are not all written\n");
    }
    EXPECT_EQ(ReadAll("small/walk.txt"), "up*3\n");
    EXPECT_EQ(ReadAll("small/sums.txt"), "0 01234567\n");
    EXPECT_TRUE(Leftovers("small").empty());
}

TEST(CommandLine, PlayedAndRecordedWalkGivesPillarsSnapsFrames) {
    // The window (on the dummy driver, which has no keyboard) plays the walk
    // up to its Escape, which ends the program there, and records it.
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteFile(folder.path() / "walk.txt", "# out and back\nup*3 left*2\nright code:0 up\nesc up*5\n");
    ScopedEnv sums("PILLARS_SUMS", (folder.path() / "sums.txt").string());
    Result r = RunExecutable(PILLARS, {"--play", "walk.txt", "--rate", "1000", "--record", "recorded.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(testing_walks::IsRecordingOf(ReadAll("recorded.txt"),
                                             "# A walk through pillars, one key per line (*N: N times).\n"
                                             "# Replay it: pillars-snap --keys-file FILE\n"
                                             "# level built-in sha256 " +
                                                 levels::Sha256Hex(levels::BuiltInLevelText()) +
                                                 "\n"
                                                 "up*3\nleft*2\nright\ncode:0\nup\nesc\n"));
    Result snap = RunExecutable(PILLARS_SNAP, {"--keys-file", "recorded.txt", "--sums", "snap-sums.txt"});
    EXPECT_EQ(snap.code, 0) << snap.err;
    EXPECT_EQ(ReadAll("sums.txt"), ReadAll("snap-sums.txt"));
    // The start and one frame after each of the eight presses before the
    // Escape (code:0 then up: the program reads up's 72 as a key of its own).
    std::string shown = ReadAll("sums.txt");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 9);
}

TEST(CommandLine, AssetPreviewRefusesBadKeysBeforeWritingAnything) {
    WorkFolder folder;
    struct BadKeys {
        const char* keys;
        std::string message;  // after "pillars-make-assets: "
    };
    const BadKeys cases[] = {
        {"up*x", "bad repeat count in key token \"up*x\""},
        {"jump", "unknown key token \"jump\""},
        {"left*99999999999", "bad repeat count in key token \"left*99999999999\""},
        {"up*", "bad repeat count in key token \"up*\""},
        {"code:256", "unknown key token \"code:256\""},
    };
    for (const BadKeys& c : cases) {
        SCOPED_TRACE(c.keys);
        // The good list "up*2" comes first, and its view must not be written either. The lists
        // therefore have to be checked to the last before the first picture is made.
        Result r = RunExecutable(PILLARS_MAKE_ASSETS, {"--preview", folder.path().string(), "up*2", c.keys});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars-make-assets: " + c.message + "\n");
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
    // Each argument is one view, however many keys it holds: two lists give view-0 and view-1 and
    // no view-2.
    Result r = RunExecutable(PILLARS_MAKE_ASSETS, {"--preview", folder.path().string(), "up*2 left*5", "down"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder.path() / "view-1.ppm"));
    EXPECT_FALSE(fs::exists(folder.path() / "view-2.ppm"));
}

// The RGB pixels of a binary PPM of the screen's size, or nothing.
std::string ScreenPpmPixels(const fs::path& path) {
    const std::string header = "P6\n640 480\n255\n";
    std::string ppm = ReadAll(path);
    // The header has 15 bytes and the pixels 640 * 480 * 3 = 921600, so only a file of exactly
    // 921615 bytes is taken. A shorter or longer one gives an empty string, which equals no real
    // frame.
    if (ppm.rfind(header, 0) != 0 || ppm.size() != header.size() + 640 * 480 * 3) return {};
    return ppm.substr(header.size());
}

TEST(CommandLine, AssetPreviewViewsArePillarsSnapsFrames) {
    // pillars-snap, run in a folder of the generated files, draws what each
    // view must be: its last frame for the same keys.
    WorkFolder folder;
    fs::create_directories("data");
    fs::create_directories("views");
    ASSERT_EQ(RunExecutable(PILLARS_MAKE_ASSETS, {"data"}).code, 0);
    // The empty list asks for the frame at start. The others cover plain repeats, a code 0 in
    // front of a key, and keys that stand behind an Escape.
    const std::vector<std::string> lists = {"", "up*12 right*30", "left*3 code:0 up", "right*9 esc up*4"};
    std::vector<std::string> args = {"--preview", "views"};
    args.insert(args.end(), lists.begin(), lists.end());
    Result r = RunExecutable(PILLARS_MAKE_ASSETS, args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists("views/texlib3.raw")) << "the preview leaves only its pictures";
    std::vector<std::string> views;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(lists[i]);
        // The path is absolute because pillars-snap runs in "data", where a relative name would
        // put the pictures.
        const fs::path shots = folder.path() / ("shots-" + std::to_string(i));
        Result snap = testing_run::RunProgram(PILLARS_SNAP, {"--keys", lists[i], "--png", shots.string()}, "data");
        ASSERT_EQ(snap.code, 0) << snap.err;
        auto name = [](std::size_t n) {
            char text[32];
            std::snprintf(text, sizeof text, "frame-%04zu.png", n);
            return std::string(text);
        };
        // Counts frame-0000.png, frame-0001.png and so on up to the first number that is not
        // there. The last of them is the picture a view must match.
        std::size_t frames = 0;
        while (fs::exists(shots / name(frames))) ++frames;
        // Guards the subtraction below, which would wrap round for 0 frames.
        ASSERT_GT(frames, 0u);
        const std::string last = name(frames - 1);
        const std::vector<std::uint8_t> frame = ReadScreenPng((shots / last).string());
        ASSERT_FALSE(frame.empty());
        views.push_back(ScreenPpmPixels("views/view-" + std::to_string(i) + ".ppm"));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 921600 bytes;
        // the message names the view and the frame instead.
        EXPECT_TRUE(views.back() == std::string(frame.begin(), frame.end())) << "view " << i << " is not " << last;
    }
    // Turning and walking must change the picture, so the matches above are not all of one and the
    // same frame.
    EXPECT_NE(views[0], views[1]);
    // Four lists give view-0 to view-3 and nothing more.
    EXPECT_FALSE(fs::exists("views/view-4.ppm"));

    // Without keys, a few views, the first of them the frame at start.
    fs::create_directories("defaults");
    ASSERT_EQ(RunExecutable(PILLARS_MAKE_ASSETS, {"--preview=defaults"}).code, 0);
    EXPECT_EQ(ScreenPpmPixels("defaults/view-0.ppm"), views[0]);
    // Without key lists there are six views, view-0 to view-5.
    EXPECT_TRUE(fs::exists("defaults/view-5.ppm"));
    EXPECT_FALSE(fs::exists("defaults/view-6.ppm"));
}

}  // namespace
