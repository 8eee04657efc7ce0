// pillars-snap, run as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <png.h>
#include <sys/mount.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "app/program.h"
#include "frontends/adapter_settings.h"
#include "walks/key_tokens.h"
#include "gif_reader.h"
#include "pc_test_support.h"
#include "png_test_support.h"
#include "run_program.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

using Result = testing_run::ProgramRun;

std::string ReadAll(const fs::path& path) { return testing_run::ReadFile(path); }

// Runs the built program as a separate process; the tests then judge it by its exit code, its two
// output streams and the files it wrote.
Result Snap(const std::vector<std::string>& args) { return testing_run::RunProgram(PILLARS_SNAP, args); }

// The frames of an in-process run with the same keys.
std::vector<std::vector<std::uint8_t>> FramesInProcess(std::vector<pc::KeyPress> keys) {
    // The keys must be in the host before RunPc starts, and the frames are complete once it
    // returns. Each frame is one byte per pixel, a palette index, so the tests can compare it with
    // sums and with PNG pixels.
    RecordingHost host;
    host.keys = std::move(keys);
    pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    return host.frames;
}

// What a write that fails to clean up leaves in a folder.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test. The
    // iterator throws if dir does not exist, so callers create the folders first.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".pillars-", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to start the program.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Compares the eight signature bytes. A shorter or empty string compares unequal instead of
// throwing, as position 0 is valid for any string.
bool IsPng(const std::string& bytes) { return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// A symlink at any of pillars-snap's output names is replaced by the new
// file; what it points to is never written through it.
TEST(SnapOutputs, ASymlinkAtAnOutputsNameIsReplacedNotFollowed) {
    enum Kind { Picture, Sums, Clip };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* link;
        const char* target;  // from the link's folder
        Kind kind;
    };
    const Case cases[] = {
        {"--png, the first frame", {"--png", "shots"}, "shots/frame-0000.png", "../notes.txt", Picture},
        {"--png, the last frame", {"--png", "shots"}, "shots/frame-0002.png", "../notes.txt", Picture},
        {"--map", {"--map", "maps"}, "maps/map-0001.png", "../notes.txt", Picture},
        {"--sums", {"--sums", "sums.txt"}, "sums.txt", "notes.txt", Sums},
        {"--sums, a link to no file", {"--sums", "sums.txt"}, "sums.txt", "made.txt", Sums},
        {"--png, a link to no file", {"--png", "shots"}, "shots/frame-0001.png", "../made.txt", Picture},
        {"--gif", {"--gif", "clip.gif"}, "clip.gif", "notes.txt", Clip},
        {"--gif, a link to no file", {"--gif", "shots/clip.gif"}, "shots/clip.gif", "../made.txt", Clip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        folder.WriteDataFiles();
        WriteText("notes.txt", "my notes\n");
        fs::create_directories("shots");
        fs::create_directories("maps");
        fs::create_symlink(c.target, c.link);
        std::vector<std::string> args{"--keys", "up left"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Snap(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadAll("notes.txt"), "my notes\n");
        EXPECT_FALSE(fs::exists("made.txt"));
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(c.link)));
        const std::string written = ReadAll(c.link);
        if (c.kind == Picture) EXPECT_TRUE(IsPng(written));
        else if (c.kind == Clip) EXPECT_EQ(written.compare(0, 6, "GIF89a"), 0);
        else EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3) << written;
        for (const char* dir : {".", "shots", "maps"}) EXPECT_TRUE(Leftovers(dir).empty()) << dir;
    }
}

// A small file system that is full: every output fails with the reason and
// its name, and the old files stay byte for byte.
class SnapFullDisk : public ::testing::Test {
protected:
    // folder_ is already constructed when this runs, so the mount point can be made before the
    // mount. Mounting needs privileges a normal user lacks, so a failure skips the test rather
    // than failing it.
    void SetUp() override {
        fs::create_directory("small");
        if (mount("tmpfs", "small", "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
        // Set only after the mount succeeds, because TearDown also runs after a skip and must not
        // unmount something that was never mounted.
        mounted_ = true;
    }
    // Runs before folder_ is destroyed, so the mount is detached by then. MNT_DETACH takes it out
    // of the tree even if something still holds it busy.
    void TearDown() override {
        if (mounted_) umount2((folder_.path() / "small").c_str(), MNT_DETACH);
    }
    // Fills what is left of the file system.
    static void Fill() {
        int fd = open("small/filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed ASSERT returns from Fill alone, not from the test that called it.
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'f');
        // Writes until the system refuses. A short write still counts as progress and the loop
        // tries again, so it stops only when nothing more fits or an error comes back.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    WorkFolder folder_;
    bool mounted_ = false;
};

TEST_F(SnapFullDisk, NoOutputIsLeftHalfWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* old;
        const char* error;
    };
    const Case cases[] = {
        {"--png", {"--png", "small/shots"}, "small/shots/frame-0000.png",
         "pillars-snap: small/shots/frame-0000.png: cannot write it: No space left on device\n"},
        {"--map", {"--map", "small/maps"}, "small/maps/map-0000.png",
         "pillars-snap: small/maps/map-0000.png: cannot write it: No space left on device\n"},
        {"--sums", {"--sums", "small/sums.txt"}, "small/sums.txt",
         "pillars-snap: small/sums.txt: cannot write it: No space left on device\n"},
        {"--gif", {"--gif", "small/clip.gif"}, "small/clip.gif",
         "pillars-snap: small/clip.gif: cannot write it: No space left on device\n"},
    };
    folder_.WriteDataFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("small/filler");
        fs::create_directories("small/shots");
        fs::create_directories("small/maps");
        WriteText(c.old, "the old one\n");
        Fill();
        std::vector<std::string> args{"--keys", "up left"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Snap(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(ReadAll(c.old), "the old one\n");
        for (const char* dir : {"small", "small/shots", "small/maps"}) EXPECT_TRUE(Leftovers(dir).empty()) << dir;
    }
}

TEST(SnapOutputs, AFolderThatCannotBeMadeIsSaidWithTheReason) {
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteText("file", "x");
    fs::create_directory("locked");
    // Read and search permission without write: the folder can be entered, but nothing can be
    // created in it by an ordinary user.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The cases differ in what blocks the folder. The name itself may be taken by a file, or a
    // parent may be a file, and then the message names that parent before the reason. The tab and
    // newline in the third name are printed as \t and \n, so the error stays on one line.
    std::vector<Case> cases = {
        {{"--png", "file"}, "pillars-snap: cannot make the folder file: File exists\n"},
        {{"--map", "file/maps"}, "pillars-snap: cannot make the folder file/maps: file: Not a directory\n"},
        {{"--png", "file/a\tb\n"}, "pillars-snap: cannot make the folder file/a\\tb\\n: file: Not a directory\n"},
    };
    // Root may write anywhere.
    if (geteuid() != 0)
        cases.push_back({{"--png", "locked/shots"},
                         "pillars-snap: cannot make the folder locked/shots: Permission denied\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Result r = Snap(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.error);
    }
}

TEST(Snap, PicturesAndSums) {
    WorkFolder folder;
    folder.WriteDataFiles();
    // Three keys after expanding up*2, so four frames with the starting one. The folder shots/a
    // does not exist beforehand; the program has to make both levels.
    Result r = Snap({"--keys", "up*2 left", "--png", "shots/a", "--sums", "sums.txt"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    auto up = pc::KeyPress::Extended(72);
    // 72 and 75 are the scan codes of the up and left arrows, so this is the same walk as the
    // command line above, run inside the test process as the reference.
    auto frames = FramesInProcess({up, up, pc::KeyPress::Extended(75)});
    ASSERT_EQ(frames.size(), 4u);

    std::string expectedSums;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        char line[32];
        // A sums line is the frame number, a space and the CRC-32 as eight lower-case hex digits,
        // padded with zeros. The 307200 bytes are 640 x 480 pixels at one byte each.
        std::snprintf(line, sizeof line, "%zu %08lx\n", n, crc32(0, frames[n].data(), 307200));
        expectedSums += line;
    }
    EXPECT_EQ(ReadAll("sums.txt"), expectedSums);

    // Palette entry i of the test palette is (i, 255 - i, 2i mod 256), cut
    // to 6 bits by the reader and widened back by the picture.
    auto widen = [](int v8) { return ((v8 >> 2) * 255 + 31) / 63; };
    for (std::size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        char name[64];
        std::snprintf(name, sizeof name, "shots/a/frame-%04zu.png", n);
        int w = 0, h = 0;
        auto rgb = ReadPngRgb(name, w, h);
        // The sizes are fatal checks because the pixel loop below indexes rgb by them.
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        ASSERT_EQ(rgb.size(), 640u * 480 * 3);
        for (int i = 0; i < 640 * 480; ++i) {
            // For index 200 the palette entry is (200, 55, 144), since 400 mod 256 is 144, and the
            // picture must show (202, 53, 146).
            int index = frames[n][i];
            ASSERT_EQ(rgb[i * 3 + 0], widen(index)) << i;
            ASSERT_EQ(rgb[i * 3 + 1], widen(255 - index)) << i;
            ASSERT_EQ(rgb[i * 3 + 2], widen(index * 2 % 256)) << i;
        }
    }
    // Four frames are numbered 0 to 3, so a file 0004 would mean an extra one.
    EXPECT_FALSE(fs::exists("shots/a/frame-0004.png"));
}

TEST(Snap, KeySpellingsAgree) {
    WorkFolder folder;
    folder.WriteDataFiles();
    // Each row holds spellings of one walk. An arrow is the code 0 followed by its scan code,
    // whether sent as one key or as code:0 and code:72 in turn. In "**1" the first star is the key
    // and the second starts the count. Esc ends the run, so the up after it is not played, and
    // ext:27 ends it too: both give just the two frames of "up".
    const std::vector<std::string> same[] = {
        {"up right*3 down", "ext:72 ext:77*3 ext:80", "code:0 code:72 right right right code:0 code:80"},
        {"a 7 * enter space", "code:97 code:55 code:42 code:13 code:32", "a*1 7 **1 enter space*1"},
        {"up esc up", "up", "up ext:27"},
    };
    for (const auto& group : same) {
        std::string first;
        for (const std::string& keys : group) {
            SCOPED_TRACE(keys);
            Result r = Snap({"--keys", keys, "--sums", "s.txt"});
            EXPECT_EQ(r.code, 0);
            std::string sums = ReadAll("s.txt");
            // The first spelling sets the sums that the others in its row must match. s.txt is
            // reused, so each run has to replace it.
            if (first.empty()) first = sums;
            EXPECT_EQ(sums, first);
        }
    }
}

// The sums of a run, one CRC per line, in order; each line checked to carry
// its own frame number.
std::vector<std::string> SumsOf(const std::string& keys) {
    // A non-fatal check, as gtest's ASSERT macros cannot be used in a function that returns a
    // value. A failed run may therefore hand back an empty list, which callers have to allow for.
    Result r = Snap({"--keys", keys, "--sums", "order.txt"});
    EXPECT_EQ(r.code, 0) << keys;
    std::vector<std::string> crcs;
    std::istringstream lines(ReadAll("order.txt"));
    std::string number, crc;
    while (lines >> number >> crc) {
        // The count of sums read so far is the number this line should carry, so a gap, a repeat
        // or a wrong start shows here.
        EXPECT_EQ(number, std::to_string(crcs.size())) << keys;
        crcs.push_back(crc);
    }
    return crcs;
}

// One line per presented frame. The loop presents a frame at start and one
// after each pass that does not end it; a pass reads one code, and a second
// one when the first is 0. A lone code:0 therefore takes the next key's 0 as
// its scan code, and that key's own scan code is then read, from the
// keyboard's held-back code, as the first code of the next pass. Each frame
// is given here by the plain walk whose last frame it must equal.
TEST(Snap, EveryPresentedFrameIsRecorded) {
    WorkFolder folder;
    folder.WriteDataFiles();
    struct Case {
        std::string keys;
        std::vector<std::string> sameAs;
    };
    // Take "code:0 up". The first pass reads 0 and then the 0 that begins up, which moves nothing;
    // the second reads 72 as a plain code, which moves nothing either. With the starting frame
    // that makes three alike. In "code:0 ext:27" the left-over 27 comes first in the second pass
    // and ends the run, so only two frames appear.
    const Case cases[] = {
        {"code:0 up", {"", "", ""}},
        {"code:0 code:0 code:72", {"", "", ""}},
        {"code:0 ext:27", {"", ""}},
        {"a enter ext:59 code:0 up Q space code:255 ext:1", std::vector<std::string>(10, "")},
        {"code:0 up up", {"", "", "", "up"}},
        {"up code:0 down left", {"", "up", "up", "up", "up left"}},
        {"up*2 left", {"", "up", "up*2", "up*2 left"}},
        {"right*2 down up", {"", "right", "right*2", "right*2 down", "right*2 down up"}},
    };
    std::map<std::string, std::string> lastFrame;
    // Runs each plain walk once and keeps its last sum, since many cases share references and each
    // run starts a process. The word none stands for a walk without sums: it cannot equal an
    // eight-digit CRC, and it avoids calling back() on an empty list.
    auto reference = [&](const std::string& walk) {
        if (!lastFrame.count(walk)) {
            std::vector<std::string> sums = SumsOf(walk);
            lastFrame[walk] = sums.empty() ? "none" : sums.back();
        }
        return lastFrame[walk];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<std::string> sums = SumsOf(c.keys);
        // The count is half of what is tested: frames that look the same must still be recorded
        // one by one. It also guards the indexing below.
        ASSERT_EQ(sums.size(), c.sameAs.size());
        for (std::size_t i = 0; i < sums.size(); ++i) EXPECT_EQ(sums[i], reference(c.sameAs[i])) << "frame " << i;
    }
    // The plain walks keep one frame per key, and they differ.
    EXPECT_NE(reference("up"), reference(""));
    EXPECT_NE(reference("up left"), reference("up"));

    // The pictures are numbered as the sums are.
    fs::remove_all("lone");
    ASSERT_EQ(Snap({"--keys", "code:0 up", "--png", "lone"}).code, 0);
    EXPECT_TRUE(fs::exists("lone/frame-0002.png"));
    EXPECT_FALSE(fs::exists("lone/frame-0003.png"));
}

// The lines of a sums file: "N CRC", or "restart" between two runs.
std::vector<std::string> SumLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A walk's "restart" starts the program again from the start, as Home does
// in pillars: the new run's frames are those of a run of its own, numbered
// on from the last run's, with the line "restart" between them in the sums.
TEST(Snap, ARestartStartsTheProgramAgainItsFramesNumberedOn) {
    WorkFolder folder;
    folder.WriteDataFiles();
    struct Case {
        std::string keys;
        std::vector<std::string> runs;  // the keys of each run, as runs of their own
    };
    const Case cases[] = {
        {"up restart left", {"up", "left"}},
        {"restart", {"", ""}},
        {"restart*2 up", {"", "", "up"}},
        {"left*2 restart", {"left*2", ""}},
        // The program waits for a scan code when the restart comes.
        {"code:0 restart up", {"code:0", "up"}},
        {"up restart esc right", {"up", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<std::string> expected;
        std::size_t frame = 0;
        for (std::size_t run = 0; run < c.runs.size(); ++run) {
            if (run > 0) expected.push_back("restart");
            for (const std::string& crc : SumsOf(c.runs[run])) expected.push_back(std::to_string(frame++) + " " + crc);
        }
        fs::remove_all("shots");
        Result r = Snap({"--keys", c.keys, "--sums", "sums.txt", "--png", "shots"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(SumLines("sums.txt"), expected);
        // One picture a frame, none overwritten.
        EXPECT_EQ(std::distance(fs::directory_iterator("shots"), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(frame));
    }
    // As a walk file has it: a line of its own, as pillars --record writes it.
    WriteText("walk.txt", "up\nrestart\nleft\n");
    ASSERT_EQ(Snap({"--keys-file", "walk.txt", "--sums", "file.txt"}).code, 0);
    ASSERT_EQ(Snap({"--keys", "up restart left", "--sums", "keys.txt"}).code, 0);
    EXPECT_EQ(ReadAll("file.txt"), ReadAll("keys.txt"));
}

TEST(Snap, AdaptersGiveTheSameFramesOrTheirFailure) {
    WorkFolder folder;
    folder.WriteDataFiles();
    Snap({"--keys", "up*3 left*4 down", "--sums", "linear.txt"});
    std::string linear = ReadAll("linear.txt");
    // Eight keys and the starting frame make nine lines. Checking this first keeps an empty or
    // cut-off reference from being matched by equally bad runs.
    ASSERT_EQ(std::count(linear.begin(), linear.end(), '\n'), 9);
    // Without a linear frame buffer the picture goes through a window onto video memory, moved in
    // steps of gran kilobytes. VBE 1.2 has no linear buffer at all, so it needs no lfb=no. Neither
    // the step size nor the order of the options may change a pixel.
    for (std::string adapter : {"lfb=no", "vbe=1.2", "vbe=2.0,lfb=no,gran=16", "lfb=no,gran=4", "gran=1,lfb=no"}) {
        SCOPED_TRACE(adapter);
        Result r = Snap({"--keys", "up*3 left*4 down", "--sums", "banked.txt", "--adapter", adapter});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(ReadAll("banked.txt"), linear);
    }
    struct Failure {
        std::string adapter, out;
    };
    // Here the emulated program itself gives up: its own message arrives on standard output and
    // the exit code is 1, unlike the 2 for a bad command line. With vbe=none it says nothing.
    const Failure failures[] = {
        {"vbe=none", ""},
        {"refuse=dosmem", "Error while allocating real mode memory, halting\r\n"},
        {"vbe=1.2,refuse=window", "FATAL ERROR : Nem latom a kepernyomemoriat\r\n"},
        {"refuse=modeset", "FATAL ERROR : Hiba a VESA mod beallitasa kozben\r\n"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.adapter);
        Result r = Snap({"--adapter", f.adapter, "--sums", "fail.txt"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, f.out);
        // These runs stop before a frame is presented, so there are no sums to read.
        EXPECT_EQ(ReadAll("fail.txt"), "");
    }
}

TEST(Snap, BadCommandLines) {
    WorkFolder folder;
    folder.WriteDataFiles();
    // The values fail in different ways: 256 is one more than a byte holds, "up*" has a star
    // without a count, and "ab" is neither a key name nor a single character. The two bytes
    // \xc3\xa9 are one letter in UTF-8 but not one key. The last entry gives --keys no value.
    const std::vector<std::string> bad[] = {
        {"--keys", "up foo"}, {"--keys", "up*x"},     {"--keys", "code:256"},   {"--keys", "ext:-1"},
        {"--keys", "up*"},    {"--keys", "ab"},       {"--keys", "\xc3\xa9"},   {"--adapter", "vbe=4.0"},
        {"--adapter", "gran=x"}, {"--adapter", "lfb=yes"}, {"--frobnicate"},   {"--keys"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        Result r = Snap(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("pillars-snap: "), std::string::npos);
        // Exactly one newline, so a bad command line gets a single line of explanation and not the
        // whole help text.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    Result help = Snap({"--help"});
    EXPECT_EQ(help.code, 0);
    // Help was asked for, so it goes to standard output with exit code 0.
    for (const char* word : {"--keys", "--png", "--sums", "--adapter", "code:N", "ext:N", "*N", "vbe="})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// The clip's frames, decoded and repeated as their delays say, are --png's
// frames one for one, at every rate and scale.
TEST(Snap, ClipFramesAreThePictures) {
    WorkFolder folder;
    folder.WriteDataFiles();
    // x changes nothing: its frame repeats the one before.
    const std::string keys = "up*3 x x left*2 x right up";
    ASSERT_EQ(Snap({"--keys", keys, "--png", "shots"}).code, 0);
    std::vector<std::vector<std::uint8_t>> pictures;
    // Stops at the first number without a file. A gap in the numbering would cut the list short
    // and fail the size check below.
    for (int n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "shots/frame-%04d.png", n);
        if (!fs::exists(name)) break;
        int w = 0, h = 0;
        pictures.push_back(ReadPngRgb(name, w, h));
    }
    // Ten keys after expanding the counts, plus the starting frame, make 11. Frame 3 follows the
    // third up and frame 4 the first x, so those two being equal proves the walk contains a repeat
    // for the clip to merge.
    ASSERT_EQ(pictures.size(), 11u);
    ASSERT_EQ(pictures[4], pictures[3]);

    struct Case {
        std::vector<std::string> options;
        double rate;
        int scale;
        bool loops;
    };
    // GIF delays are whole hundredths of a second. A frame lasts 25 of them at rate 4 and 2 at
    // rate 50, but 6 2/3 at 15 and 333 1/3 at 0.3, so those two cases test the rounding. The first
    // case relies on the defaults: rate 15, scale 1, looping.
    const Case cases[] = {
        {{}, 15, 1, true},
        {{"--rate", "4"}, 4, 1, true},
        {{"--rate=50", "--gif-once"}, 50, 1, false},
        {{"--rate", "0.3", "--gif-scale", "2"}, 0.3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<std::string> args{"--keys", keys, "--gif", "clip.gif"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = Snap(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string bytes = ReadAll("clip.gif");
        std::string why;
        auto clip = testing_gif::DecodeClip(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &why);
        ASSERT_TRUE(clip) << why;
        EXPECT_EQ(clip->loops, c.loops);
        ASSERT_EQ(clip->width, 640 * c.scale);
        EXPECT_LT(clip->frames.size(), pictures.size());  // the repeats are merged
        // Spreads the merged frames out again by their delays, so that frame n of the result lines
        // up with picture n. This needs the same rate the clip was made with.
        auto frames = testing_gif::PresentedFrames(*clip, c.rate);
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->size(), pictures.size());
        for (std::size_t n = 0; n < pictures.size(); ++n) {
            const auto& shown = (*frames)[n];
            bool same = true;
            // Each step in y covers one picture row and compares the first clip row made from it,
            // pixel by pixel. At scale 2 the clip's pixel (5, 4) must equal the picture's (2, 2).
            // Three bytes are compared at a time, and both loops stop at the first difference.
            for (int y = 0; y < 480 * c.scale && same; y += c.scale)
                for (int x = 0; x < 640 * c.scale && same; ++x)
                    same = std::equal(&shown[(y * 640 * c.scale + x) * 3], &shown[(y * 640 * c.scale + x) * 3 + 3],
                                      &pictures[n][((y / c.scale) * 640 + x / c.scale) * 3]);
            EXPECT_TRUE(same) << "frame " << n;
        }
    }
    // The same walk from a walk file gives the same bytes.
    WriteFile("walk.keys", "# a walk\n" + keys + "\n");
    ASSERT_EQ(Snap({"--keys-file", "walk.keys", "--gif", "again.gif"}).code, 0);
    // clip.gif still holds the last case's clip at rate 0.3 and scale 2, so it is made again with
    // the default options before the two are compared.
    ASSERT_EQ(Snap({"--keys", keys, "--gif", "clip.gif"}).code, 0);
    EXPECT_EQ(ReadAll("again.gif"), ReadAll("clip.gif"));
}

// Makes a write past 20000 bytes fail with "File too large". By default the kernel would send
// SIGXFSZ and end the process; with the signal ignored, write returns the error and the program
// can report it. Both the limit and the ignored signal carry over an exec.
void LimitFileSize() {
    rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
}

// Where a clip cannot go: one line naming the file and the reason, exit 2,
// and nothing left behind; a file that was there stays as it was.
TEST(Snap, ClipToBadPlaces) {
    WorkFolder folder;
    folder.WriteDataFiles();
    fs::create_directory("folder");
    fs::create_directory("out");
    WriteFile("plain", "a file");
    WriteFile("out/old.gif", "the old clip");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_symlink("/dev/null", "null.gif");
    struct Case {
        std::string path, message;
        void (*prepare)();
    };
    // A place that cannot be written is told by its folder, as every
    // output of the programs tells it.
    const Case cases[] = {
        {"folder", "folder: is a folder, in the way of the file", nullptr},
        {"missing/clip.gif", "missing: cannot write there: No such file or directory", nullptr},
        {"plain/clip.gif", "plain: cannot write there: Not a directory", nullptr},
        {"/dev/null", "/dev/null: not a regular file", nullptr},
        {"fifo", "fifo: not a regular file", nullptr},
        {"null.gif", "null.gif: not a regular file", nullptr},  // a symlink to a device
        {"out/old.gif", "out/old.gif: cannot write it: File too large", &LimitFileSize},  // stands in for a full disk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Result r = testing_run::RunProgram(PILLARS_SNAP, {"--keys", "left*3", "--gif", c.path}, {}, c.prepare);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pillars-snap: " + c.message + "\n");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        left.push_back(entry.path().lexically_relative(".").string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"3.pal", "fifo", "folder", "null.gif", "out", "out/old.gif", "plain",
                                              "texlib3.raw"}));
    EXPECT_EQ(ReadAll("out/old.gif"), "the old clip");

    // The clip's settings need a clip, and take only what they say.
    const std::vector<std::string> bad[] = {
        {"--rate", "15"}, {"--gif-scale", "2"}, {"--gif-once"},
        {"--gif", "c.gif", "--rate", "51"}, {"--gif", "c.gif", "--rate", "0"}, {"--gif", "c.gif", "--gif-scale", "5"},
        {"--gif", "c.gif", "--gif-scale", "0"}, {"--gif", "c.gif", "--gif-scale", "x"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        Result r = Snap(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("pillars-snap: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists("c.gif"));
    }
}

// A clip that cannot be written where it is asked for is refused before
// the walk runs, as the other outputs are: no frame is drawn for it.
TEST(Snap, ABadClipDestinationIsRefusedBeforeTheWalk) {
    WorkFolder folder;
    folder.WriteDataFiles();
    fs::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_directory("locked");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"missing/clip.gif", "missing: cannot write there: No such file or directory"},
        {"fifo", "fifo: not a regular file"},
        {"folder", "folder: is a folder, in the way of the file"},
    };
    // Root may write anywhere.
    if (geteuid() != 0) cases.push_back({"locked/clip.gif", "locked: cannot write there: Permission denied"});
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        Result r = Snap({"--keys", "left*3", "--png", "shots", "--gif", path});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "pillars-snap: " + message + "\n");
        // No frame drawn: the picture folder it made for the run is gone again.
        EXPECT_FALSE(fs::exists("shots"));
        EXPECT_TRUE(Leftovers(".").empty());
    }
    fs::permissions("locked", fs::perms::owner_all);
}

// The clip goes into its file frame by frame: past the limit on file sizes
// the run stops at the frame that took it there, not after the walk, and
// leaves nothing of the clip.
TEST(Snap, AClipIsWrittenAsItIsMade) {
    WorkFolder folder;
    folder.WriteDataFiles();
    Result r = testing_run::RunProgram(PILLARS_SNAP, {"--keys", "right*40", "--png", "shots", "--gif", "clip.gif"}, {},
                                       [] {
                                           rlimit limit{150000, 150000};  // more than a picture, a few clip frames
                                           setrlimit(RLIMIT_FSIZE, &limit);
                                           signal(SIGXFSZ, SIG_IGN);
                                       });
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "pillars-snap: clip.gif: cannot write it: File too large\n");
    const auto pictures = std::distance(fs::directory_iterator("shots"), fs::directory_iterator());
    EXPECT_GT(pictures, 0);
    EXPECT_LT(pictures, 10);  // of the walk's 41 frames
    EXPECT_FALSE(fs::exists("clip.gif"));
    EXPECT_TRUE(Leftovers(".").empty());
}

// cairo (and what it brings) is loaded for the map alone: every other
// output, and a run with none, starts without it.
TEST(Snap, OnlyTheMapLoadsCairo) {
    WorkFolder folder;
    folder.WriteDataFiles();
    struct Case {
        std::vector<std::string> args;
        bool cairo;
    };
    const Case cases[] = {
        {{"--keys", "up"}, false},
        {{"--keys", "up", "--png", "shots", "--sums", "sums.txt", "--gif", "clip.gif"}, false},
        {{"--keys", "up", "--map", "maps"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // The dynamic loader names every library it loads.
        Result r = testing_run::RunProgram(PILLARS_SNAP, c.args, {}, [] { setenv("LD_DEBUG", "libs", 1); });
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "the loader said nothing";
        EXPECT_EQ(r.err.find("libcairo.so") != std::string::npos, c.cairo);
        EXPECT_EQ(r.err.find("libX11.so") != std::string::npos, c.cairo);
    }
}

TEST(Snap, ProgramFailuresPassThrough) {
    WorkFolder folder;
    NoInstalledData none;
    Result missing = Snap({"--sums", "s.txt"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.out.rfind("Runtime error 2 at 0x", 0), 0u);
    WriteFile("texlib3.raw", "short");
    Result shortFile = Snap({});
    EXPECT_EQ(shortFile.code, 1);
    EXPECT_EQ(shortFile.out,
              "Hiba a texturabeolvasas kozben!!!\r\ntexlib3.raw hibas, vagy nem talalhato\r\n"
              "AAAAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!\r\n");
}

// pillars-snap runs where the data files are, as pillars does: --data DIR,
// the current folder where it holds either file, else the first installed
// place that holds both, said on standard error. Its outputs are named from
// the folder it was started in. After the program's own lines, a line in
// plain English on a data file that ended the run; a folder made for the
// pictures of a run that drew none is taken away again.
TEST(Snap, RunsWhereItsDataIsAndSaysWhatADataFileDid) {
    // Capitals: the pair named as on DOS media, TEXLIB3.RAW and 3.PAL.
    enum Holds { Nothing, Half, Short, Good, Capitals, ShortInCapitals };
    struct Case {
        const char* what;
        Holds here, installed;  // the current folder; share/pillars, in XDG_DATA_DIRS
        std::vector<std::string> args;
        int code;
        std::string err;  // "@" for the test's folder; "hint": the report's line and where the data is
        bool frames;      // the run drew the walk's frames into shots/ and maps/
    };
    const std::string running = "pillars-snap: texlib3.raw and 3.pal are not in this folder: running in "
                                "@/share/pillars\n";
    const Case cases[] = {
        {"a pair here", Good, Short, {}, 0, "", true},
        {"neither here: the installed pair", Nothing, Good, {}, 0, running, true},
        {"one file here: it runs here", Half, Good, {}, 2, "hint: texlib3.raw is missing", false},
        {"--data DIR, relative", Nothing, Nothing, {"--data", "../mine"}, 0, "", true},
        {"--data DIR before a pair here", Short, Nothing, {"--data=@/mine"}, 0, "", true},
        {"a folder --data names that cannot be entered", Good, Nothing, {"--data", "nowhere"}, 2,
         "pillars-snap: --data nowhere: No such file or directory\n", false},
        {"nothing anywhere", Nothing, Nothing, {}, 2, "hint: texlib3.raw and 3.pal are missing", false},
        // Names in any case, as the program finds them.
        {"the pair in capitals here", Capitals, Short, {}, 0, "", true},
        {"neither here: the installed pair in capitals", Nothing, Capitals, {}, 0, running, true},
        {"--data DIR with the pair in capitals", Nothing, Nothing, {"--data", "../caps"}, 0, "", true},
        {"a short library in capitals here", ShortInCapitals, Good, {}, 1,
         "pillars-snap: texlib3.raw is too short: 100 bytes, where the program reads 81920 (five textures of 128 by "
         "128 palette indices); \"pillars-textures unpack\" shows what the files hold, and --data DIR starts "
         "pillars-snap on another pair\n",
         false},
        {"a bad installed pair", Nothing, Short, {}, 1,
         running + "pillars-snap: texlib3.raw is too short: 100 bytes, where the program reads 81920 (five "
                   "textures of 128 by 128 palette indices); \"pillars-textures unpack\" shows what the files "
                   "hold, and --data DIR starts pillars-snap on another pair\n",
         false},
    };
    const std::string keys = "up left*2";
    WorkFolder reference;
    reference.WriteDataFiles();
    ASSERT_EQ(Snap({"--keys", keys, "--sums", "sums.txt"}).code, 0);
    const std::string sums = ReadAll("sums.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        NoInstalledData none;
        const std::string root = folder.path().string();
        auto at = [&](std::string text) {
            for (std::size_t i; (i = text.find('@')) != std::string::npos;) text.replace(i, 1, root);
            return text;
        };
        auto put = [](const fs::path& place, Holds holds) {
            fs::create_directories(place);
            if (holds == Nothing) return;
            const bool capitals = holds == Capitals || holds == ShortInCapitals;
            const bool cut = holds == Short || holds == ShortInCapitals;
            if (holds != Half)
                WriteFile(place / (capitals ? "TEXLIB3.RAW" : "texlib3.raw"), PatternTextures(cut ? 100 : 81920));
            WriteFile(place / (capitals ? "3.PAL" : "3.pal"), PatternPalette());
        };
        put("here", c.here);
        put("share/pillars", c.installed);
        put("mine", Good);
        put("caps", Capitals);
        fs::create_directory("here/shots");  // there before the run: it stays
        std::vector<std::string> args = {"--keys", keys, "--sums", "sums.txt", "--png", "shots/deep", "--map", "maps"};
        for (const std::string& arg : c.args) args.push_back(at(arg));
        Result r = testing_run::RunProgram(PILLARS_SNAP, args, folder.path() / "here");
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.err.rfind("hint: ", 0) == 0) {
            EXPECT_EQ(r.out.rfind("Runtime error 2 at 0x", 0), 0u) << r.out;
            const std::string start = "pillars-snap: that was the program's report of a refused file operation "
                                      "(error 2: file not found)\npillars-snap: " +
                                      c.err.substr(6) + "; the data files are in ";
            EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
            EXPECT_NE(r.err.find("/pillars-snap --data "), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        } else {
            EXPECT_EQ(r.err, at(c.err));
        }
        if (c.frames) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(ReadAll("here/sums.txt"), sums);
            for (const char* picture : {"here/shots/deep/frame-0003.png", "here/maps/map-0003.png"})
                EXPECT_TRUE(fs::exists(picture)) << picture;
        } else {
            for (const char* folder : {"here/shots/deep", "here/maps"}) EXPECT_FALSE(fs::exists(folder)) << folder;
        }
        EXPECT_TRUE(fs::is_directory("here/shots"));
        for (const char* place : {"share/pillars", "mine", "caps"})
            for (const char* output : {"sums.txt", "shots", "maps"})
                EXPECT_FALSE(fs::exists(fs::path(place) / output)) << place << "/" << output;
    }
}

TEST(SnapOptions, ParseKeys) {
    std::string error;
    auto keys = walks::ParseKeys("  up\tdown*3\nx code:0 ext:255*2 ", error);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 5u);
    EXPECT_EQ((*keys)[1].count, 3u);
    EXPECT_EQ((*keys)[2].key.codes[0], 'x');
    EXPECT_EQ((*keys)[3].key.count, 1);
    EXPECT_EQ((*keys)[3].key.codes[0], 0);
    EXPECT_EQ((*keys)[4].key.codes[1], 255);

    walks::KeyFeed feed(*keys);
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        pc::KeyPress k = feed.Next();
        seen.push_back(k.count == 2 ? 1000 + k.codes[1] : k.codes[0]);
    }
    EXPECT_EQ(seen, (std::vector<int>{1072, 1080, 1080, 1080, 'x', 0, 1255, 1255, 27}));
}

TEST(SnapOptions, ParseAdapter) {
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t vbe, gran;
        bool lfb;  // the linear frame buffer is refused
    };
    const Case cases[] = {
        {"", true, 0x0300, 64, false},
        {"vbe=1.2,gran=16,lfb=no", true, 0x0102, 16, true},
        {"vbe=none,", true, 0, 64, false},
        {"gran=65535", true, 0x0300, 65535, false},
        {"gran=65536", false, 0, 0, false},
        {"gran=", false, 0, 0, false},
        {"vbe=2.0,,lfb=no", false, 0, 0, false},
        {",vbe=2.0", false, 0, 0, false},
        {"VBE=2.0", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto config = frontends::ParseAdapter(c.text, error);
        ASSERT_EQ(config.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error, "");
            continue;
        }
        EXPECT_EQ(config->vbeVersion, c.vbe);
        EXPECT_EQ(config->granularityKb, c.gran);
        EXPECT_EQ(config->refuseLinearBuffer, c.lfb);
    }
    std::string error;
    auto refused = frontends::ParseAdapter("refuse=dosmem,refuse=window,refuse=modeset", error);
    ASSERT_TRUE(refused) << error;
    EXPECT_TRUE(refused->refuseDosMemory && refused->refuseWindow && refused->refuseModeSet);
}

}  // namespace
