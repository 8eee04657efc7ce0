// The executables' command lines as a user meets them: --help, --version,
// bad arguments, and the hint pillars gives when the data files are not in
// the folder it was started in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <sstream>

#include "pc_test_support.h"
#include "png_test_support.h"
#include "run_program.h"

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
        EXPECT_EQ(r.out, std::string(name) + " " + PROJECT_VERSION + "\n");
        EXPECT_EQ(r.err, "");
    }
}

const std::string Usage = "\nUsage: pillars [--help] [--version] [--record FILE] [--play FILE] [--rate N] [--fullscreen] [--window WxH] [--scale N]\n";

TEST(CommandLine, HelpGoesToStandardOutput) {
    for (const char* path : {PILLARS, PILLARS_SNAP, PILLARS_MAKE_ASSETS}) {
        SCOPED_TRACE(path);
        Result r = RunExecutable(path, {"--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("sage: "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        // -h is --help everywhere.
        Result h = RunExecutable(path, {"-h"});
        EXPECT_EQ(h.code, 0);
        EXPECT_EQ(h.out, r.out);
    }
    Result r = RunExecutable(PILLARS, {"--help"});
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
        {"--play", "walk.txt", "--rate", "5000"},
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
            WorkFolder folder;
            folder.WriteDataFiles();
            // The walk ends the program at its Escape, window or not.
            WriteFile(folder.path() / "walk.txt", "up*2\nesc\nup\n");
            fs::create_directory("out");
            ScopedEnv sums("PILLARS_SUMS", (folder.path() / "sums.txt").string());
            Result r = RunExecutable(c.program, form ? c.equals : c.spaced);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            written[form] = ReadAll(c.output);
        }
        SCOPED_TRACE(c.program);
        EXPECT_FALSE(written[0].empty());
        EXPECT_EQ(written[0], written[1]);
    }
}

// A bad option gets one and the same line from every program, exit code 2
// and nothing done; pillars follows it with its usage line.
TEST(CommandLine, EveryProgramRefusesABadOptionAlike) {
    struct Bad {
        const char* program;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string snap = " (see pillars-snap --help)\n", textures = " (see pillars-textures --help)\n",
                      assets = " (see pillars-make-assets --help)\n";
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
        fs::create_directories("out/more");
        auto listing = [] {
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
    return text.size() == 8 && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// The runtime error report: its first line, one line per active call, an
// empty line; every line ended by CR LF.
bool IsRuntimeErrorReport(std::string_view out, int code) {
    const std::string first = "Runtime error " + std::to_string(code) + " at 0x";
    if (out.substr(0, first.size()) != first || !IsHex8(out.substr(first.size(), 8)) ||
        out.substr(first.size() + 8, 2) != "\r\n")
        return false;
    out.remove_prefix(first.size() + 10);
    while (out.substr(0, 4) == "  0x" && IsHex8(out.substr(4, 8)) && out.substr(12, 2) == "\r\n") out.remove_prefix(14);
    return out == "\r\n";
}

// Cuts text at the first sep: what comes before it, or nothing.
std::optional<std::string> Before(std::string& text, const std::string& sep) {
    std::size_t at = text.find(sep);
    if (at == std::string::npos) return std::nullopt;
    std::string head = text.substr(0, at);
    text.erase(0, at + sep.size());
    return head;
}

// The one hint line: which files are missing here, the folder that holds
// them, and the command that starts pillars there.
void ExpectHint(std::string err, const std::string& missing, const std::string& pillars = PILLARS) {
    const std::string line = err;
    ASSERT_EQ(err.rfind("pillars: ", 0), 0u) << line;
    err.erase(0, 9);
    auto what = Before(err, " not in this folder; the data files are in ");
    auto folder = what ? Before(err, ": start it there with \"cd ") : std::nullopt;
    auto cd = folder ? Before(err, " && ") : std::nullopt;
    auto exe = cd ? Before(err, "\"\n") : std::nullopt;
    ASSERT_TRUE(exe && err.empty()) << line;
    EXPECT_EQ(*what, missing);
    EXPECT_EQ(*folder, *cd);
    EXPECT_TRUE(fs::exists(fs::path(*folder) / "texlib3.raw")) << *folder;
    EXPECT_TRUE(fs::exists(fs::path(*folder) / "3.pal")) << *folder;
    EXPECT_TRUE(fs::equivalent(*exe, pillars)) << *exe;
}

TEST(CommandLine, AMissingDataFileGivesTheReportAndOneHintLine) {
    {
        SCOPED_TRACE("an empty folder");
        WorkFolder folder;
        Result r = RunExecutable(PILLARS, {});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(IsRuntimeErrorReport(r.out, 2)) << r.out;
        EXPECT_EQ(RunExecutable(PILLARS, {}).out, r.out) << "the report differs from run to run";
        ExpectHint(r.err, "texlib3.raw and 3.pal are");
    }
    {
        SCOPED_TRACE("no palette");
        WorkFolder folder;
        WriteFile(folder.path() / "texlib3.raw", PatternTextures());
        Result r = RunExecutable(PILLARS, {});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(IsRuntimeErrorReport(r.out, 2)) << r.out;
        ExpectHint(r.err, "3.pal is");
    }
    {
        SCOPED_TRACE("a copy of pillars with no data files beside it");
        WorkFolder folder;
        fs::create_directories("lone/bin");
        fs::copy_file(PILLARS, "lone/bin/pillars");
        fs::create_directory("here");
        fs::current_path("here");
        Result r = RunExecutable((folder.path() / "lone/bin/pillars").string(), {});
        fs::current_path(folder.path());
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(IsRuntimeErrorReport(r.out, 2)) << r.out;
        const std::string nowhere = "pillars: texlib3.raw and 3.pal are not in this folder, nor installed in ";
        if (r.err.rfind(nowhere, 0) == 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find("pillars-make-assets DIR makes a pair)\n"), std::string::npos) << r.err;
        } else {
            // An installation on this machine holds them.
            ExpectHint(r.err, "texlib3.raw and 3.pal are", (folder.path() / "lone/bin/pillars").string());
        }
    }
    {
        SCOPED_TRACE("a short texture library is no missing file");
        WorkFolder folder;
        WriteFile(folder.path() / "texlib3.raw", "short");
        WriteFile(folder.path() / "3.pal", PatternPalette());
        Result r = RunExecutable(PILLARS, {});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "");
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
    };
    for (const BadWalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        if (c.message == "Is a directory") fs::create_directory("walk.txt");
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

TEST(CommandLine, AWalkOrSumsFileThatCannotBeMadeStartsNothing) {
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteFile(folder.path() / "walk.txt", "up\n");
    {
        ScopedEnv sums("PILLARS_SUMS", (folder.path() / "sums.txt").string());
        Result r = RunExecutable(PILLARS, {"--record", "no/such/folder/walk.txt"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars: no/such/folder/walk.txt: No such file or directory\n");
    }
    {
        ScopedEnv sums("PILLARS_SUMS", "no/such/folder/sums.txt");
        Result r = RunExecutable(PILLARS, {"--play", "walk.txt", "--record", "recorded.txt"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars: PILLARS_SUMS: no/such/folder/sums.txt: No such file or directory\n");
        EXPECT_FALSE(fs::exists("recorded.txt"));
    }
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
    EXPECT_EQ(ReadAll("recorded.txt"),
              "# A walk through pillars, one key per line (*N: N times).\n"
              "# Replay it: pillars-snap --keys-file FILE\n"
              "up*3\nleft*2\nright\ncode:0\nup\nesc\n");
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
        Result r = RunExecutable(PILLARS_MAKE_ASSETS, {"--preview", folder.path().string(), "up*2", c.keys});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars-make-assets: " + c.message + "\n");
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
    Result r = RunExecutable(PILLARS_MAKE_ASSETS, {"--preview", folder.path().string(), "up*2 left*5", "down"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder.path() / "view-1.ppm"));
    EXPECT_FALSE(fs::exists(folder.path() / "view-2.ppm"));
}

// The RGB pixels of a binary PPM of the screen's size, or nothing.
std::string ScreenPpmPixels(const fs::path& path) {
    const std::string header = "P6\n640 480\n255\n";
    std::string ppm = ReadAll(path);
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
        const fs::path shots = folder.path() / ("shots-" + std::to_string(i));
        Result snap = testing_run::RunProgram(PILLARS_SNAP, {"--keys", lists[i], "--png", shots.string()}, "data");
        ASSERT_EQ(snap.code, 0) << snap.err;
        auto name = [](std::size_t n) {
            char text[32];
            std::snprintf(text, sizeof text, "frame-%04zu.png", n);
            return std::string(text);
        };
        std::size_t frames = 0;
        while (fs::exists(shots / name(frames))) ++frames;
        ASSERT_GT(frames, 0u);
        const std::string last = name(frames - 1);
        const std::vector<std::uint8_t> frame = ReadScreenPng((shots / last).string());
        ASSERT_FALSE(frame.empty());
        views.push_back(ScreenPpmPixels("views/view-" + std::to_string(i) + ".ppm"));
        EXPECT_TRUE(views.back() == std::string(frame.begin(), frame.end())) << "view " << i << " is not " << last;
    }
    EXPECT_NE(views[0], views[1]);
    EXPECT_FALSE(fs::exists("views/view-4.ppm"));

    // Without keys, a few views, the first of them the frame at start.
    fs::create_directories("defaults");
    ASSERT_EQ(RunExecutable(PILLARS_MAKE_ASSETS, {"--preview=defaults"}).code, 0);
    EXPECT_EQ(ScreenPpmPixels("defaults/view-0.ppm"), views[0]);
    EXPECT_TRUE(fs::exists("defaults/view-5.ppm"));
    EXPECT_FALSE(fs::exists("defaults/view-6.ppm"));
}

}  // namespace
