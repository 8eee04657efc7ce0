// The program under abuse: long random walks (out of the level, past the
// point where the rotation's products wrap, and back), the column queue
// against the one-column primitive, and odd things in the data files' place.
//
// The random walk's length, seed and adapter can be set from outside:
//   PILLARS_RANDOM_WALK_KEYS=N     key presses (default 20000)
//   PILLARS_RANDOM_WALK_SEED=N     (default 1)
//   PILLARS_RANDOM_WALK_ADAPTER=banked   the bank window at 4 KB granularity
//                                        instead of the linear frame buffer
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/program.h"
#include "assets/texture_library.h"
#include "fill_modes.h"
#include "pc_test_support.h"
#include "platform/machine.h"
#include "render/column_drawing.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

const pc::KeyPress Up = pc::KeyPress::Extended(72), Down = pc::KeyPress::Extended(80),
                   Left = pc::KeyPress::Extended(75), Right = pc::KeyPress::Extended(77);

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

pc::AdapterConfig Banked() {
    pc::AdapterConfig c;
    c.refuseLinearBuffer = true;
    c.granularityKb = 4;
    return c;
}

std::uint64_t FrameHash(const std::uint8_t* pixels) {
    std::uint64_t h = 1469598103934665603u;
    for (int i = 0; i < pc::ScreenWidth * pc::ScreenHeight; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, pixels + i, 8);
        h = (h ^ word) * 1099511628211u;
        h ^= h >> 29;
    }
    return h;
}

// Hands out keys from a list of runs, then Escape; counts what it sees.
class WalkHost : public pc::Host {
public:
    struct Run {
        pc::KeyPress key;
        std::uint64_t count;
    };
    std::vector<Run> runs;
    bool keepHashes = false;

    std::uint64_t waits = 0, freshFrames = 0, staleWaits = 0, textWaits = 0;
    std::vector<std::uint64_t> hashes;
    std::uint64_t firstHash = 0, lastHash = 0;
    std::string output;

    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        ++waits;
        if (!screen.graphics) ++textWaits;
        if (screen.graphics && screen.fresh) {
            ++freshFrames;
            if (keepHashes || freshFrames == 1 || NoKeysLeft()) {
                std::uint64_t h = FrameHash(screen.pixels);
                if (keepHashes) hashes.push_back(h);
                if (freshFrames == 1) firstHash = h;
                lastHash = h;
            }
        } else {
            ++staleWaits;
        }
        return Next();
    }
    void Output(std::string_view bytes) override { output += bytes; }

    std::uint64_t KeyCount() const {
        std::uint64_t n = 0;
        for (const Run& r : runs) n += r.count;
        return n;
    }

private:
    bool NoKeysLeft() const { return run_ == runs.size(); }
    void SkipUsedRuns() {
        while (run_ < runs.size() && used_ == runs[run_].count) {
            ++run_;
            used_ = 0;
        }
    }
    pc::KeyPress Next() {
        SkipUsedRuns();
        if (run_ == runs.size()) return pc::EscapeKey;
        pc::KeyPress k = runs[run_].key;
        ++used_;
        SkipUsedRuns();  // so that the wait after the last key knows it
        return k;
    }
    std::size_t run_ = 0;
    std::uint64_t used_ = 0;
};

// A random walk of exactly n keys: turns, walks, other keys (never Escape,
// never a lone 0, so every key is one pass of the loop), and walks far out
// of the level and back. It starts with one such walk, out past the point
// where the rotation's 32-bit products wrap (about 3100 steps) when n is
// 12800 or more, using at most half of the keys.
std::vector<WalkHost::Run> RandomWalk(std::uint64_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto uniform = [&](std::uint64_t lo, std::uint64_t hi) { return lo + rng() % (hi - lo + 1); };
    std::vector<WalkHost::Run> runs;
    std::uint64_t left = n;
    auto add = [&](pc::KeyPress k, std::uint64_t count) {
        count = std::min(count, left);
        if (count == 0) return;
        runs.push_back({k, count});
        left -= count;
    };
    auto excursion = [&](std::uint64_t steps, std::uint64_t share) {
        steps = std::min(steps, left / share);
        add(Up, steps);
        add(uniform(0, 1) ? Left : Right, uniform(0, 3));
        add(Down, steps);
    };
    excursion(std::min<std::uint64_t>(40000, std::max<std::uint64_t>(n / 4, 3200)), 4);
    while (left > 0) {
        std::uint64_t r = uniform(0, 999);
        if (r < 400) {
            add(uniform(0, 1) ? Left : Right, uniform(1, 40));
        } else if (r < 750) {
            add(Up, uniform(1, 120));
        } else if (r < 900) {
            add(Down, uniform(1, 120));
        } else if (r < 997) {
            if (uniform(0, 1)) {
                std::uint8_t c = static_cast<std::uint8_t>(uniform(1, 255));
                add(pc::KeyPress::Char(c == 27 ? 28 : c), 1);
            } else {
                std::uint8_t s = static_cast<std::uint8_t>(uniform(0, 255));
                add(pc::KeyPress::Extended(s == 27 ? 26 : s), 1);
            }
        } else {
            excursion(uniform(3200, 40000), 2);
        }
    }
    return runs;
}

void WriteDataFiles() {
    WriteFile("texlib3.raw", PatternTextures());
    WriteFile("3.pal", PatternPalette());
}

void ExpectEveryFrameDrawn(const WalkHost& host, int code) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host.output, "");
    // The first frame, then one for each key; Escape draws none.
    EXPECT_EQ(host.freshFrames, host.KeyCount() + 1);
    EXPECT_EQ(host.waits, host.KeyCount() + 1);
    EXPECT_EQ(host.staleWaits, 0u);
    EXPECT_EQ(host.textWaits, 0u);
    EXPECT_FALSE(pc::CurrentMachine().graphics);
}

TEST(RandomWalk, EveryKeyDrawsAFrame) {
    std::uint64_t keys = EnvNumber("PILLARS_RANDOM_WALK_KEYS", 20000);
    std::uint64_t seed = EnvNumber("PILLARS_RANDOM_WALK_SEED", 1);
    const char* adapter = std::getenv("PILLARS_RANDOM_WALK_ADAPTER");
    bool banked = adapter && std::string(adapter) == "banked";
    WorkFolder folder;
    WriteDataFiles();
    WalkHost host;
    host.runs = RandomWalk(keys, seed);
    ASSERT_EQ(host.KeyCount(), keys);
    int code = pc::RunPc(host, banked ? Banked() : pc::AdapterConfig{}, &StartProgram);
    ExpectEveryFrameDrawn(host, code);
}

TEST(RandomWalk, BankWindowShowsWhatTheLinearBufferShows) {
    WorkFolder folder;
    WriteDataFiles();
    auto runs = RandomWalk(2500, 2);
    WalkHost linear, banked;
    linear.runs = banked.runs = runs;
    linear.keepHashes = banked.keepHashes = true;
    ExpectEveryFrameDrawn(linear, pc::RunPc(linear, pc::AdapterConfig{}, &StartProgram));
    ExpectEveryFrameDrawn(banked, pc::RunPc(banked, Banked(), &StartProgram));
    ASSERT_EQ(linear.hashes.size(), banked.hashes.size());
    for (std::size_t i = 0; i < linear.hashes.size(); ++i) ASSERT_EQ(linear.hashes[i], banked.hashes[i]) << "frame " << i;
}

// Walks far out along one heading, well past the wrap of the rotation's
// products, and the same number of steps back. At heading 0 the steps are
// exactly 20 units, and at heading 512 exactly 20 across and a hair along,
// so the camera comes back to where it was and so does the picture.
// PILLARS_FAR_WALK_STEPS sets how far (default 5000 steps, 100000 units).
TEST(FarWalk, OutPastTheWrapAndBackToTheSamePicture) {
    std::uint64_t steps = EnvNumber("PILLARS_FAR_WALK_STEPS", 5000);
    struct Case {
        const char* what;
        std::uint64_t rightTurns;  // 10 angle units each, modulo 2048
        bool samePicture;
    };
    const Case cases[] = {
        {"heading 0", 0, true},
        {"heading 512", 256, true},
        {"heading 1570", 157, false},  // a diagonal: the float steps need not retrace
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        WriteDataFiles();
        WalkHost turned;
        turned.runs = {{Right, c.rightTurns}};
        ASSERT_EQ(pc::RunPc(turned, pc::AdapterConfig{}, &StartProgram), 0);
        WalkHost host;
        host.runs = {{Right, c.rightTurns}, {Up, steps}, {Down, steps}};
        ExpectEveryFrameDrawn(host, pc::RunPc(host, pc::AdapterConfig{}, &StartProgram));
        if (c.samePicture) {
            EXPECT_EQ(host.lastHash, turned.lastHash);
            EXPECT_EQ(static_cast<int>(CameraX), 0);
            EXPECT_EQ(static_cast<int>(CameraY), 0);
        }
        if (c.rightTurns == 0) {
            EXPECT_EQ(CameraX, 0.0f);
            EXPECT_EQ(CameraY, 0.0f);
        }
    }
}

// The column queue fills the frame exactly as drawing each column at once
// does, whatever the columns: runs of alike neighbours, spans cut at both
// edges, nearer and farther columns, columns that draw nothing, columns
// drawn over again.
TEST(ColumnQueue, SameFrameAsOneColumnAtATime) {
    std::string textures = PatternTextures();
    std::memcpy(TextureLibrary, textures.data(), sizeof TextureLibrary);
    std::mt19937 rng(5);
    auto pick = [&](int lo, int hi) { return static_cast<i16>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
    struct Column {
        i16 x, top, bottom, depth, u;
        u8 texture;
    };
    std::vector<std::uint8_t> startFrame(FrameSize), oneByOne(FrameSize);
    std::vector<i16> startDepth(ScreenWidth), depthOneByOne(ScreenWidth);
    int runsSeen = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<Column> columns;
        int x = pick(0, 100);
        while (x < ScreenWidth && columns.size() < 400) {
            Column c{0, pick(-700, 500), 0, pick(-30000, 32767), pick(0, 127), static_cast<u8>(pick(0, 4))};
            c.bottom = static_cast<i16>(479 - c.top - pick(0, 1));
            if (rng() % 10 == 0) c.bottom = pick(-20, 1200);
            int alike = rng() % 3 == 0 ? pick(2, 12) : 1;
            if (alike > 1) ++runsSeen;
            for (int k = 0; k < alike && x < ScreenWidth; ++k, ++x) {
                Column d = c;
                d.x = static_cast<i16>(x);
                d.u = static_cast<i16>((c.u + k * pick(0, 3)) % 128);
                if (rng() % 8 == 0) d.depth = pick(-30000, 32767);
                // Spans cut to the same rows may still walk their textures
                // differently.
                if (rng() % 4 == 0 && d.top < 0) d.top = static_cast<i16>(d.top - pick(0, 3));
                if (rng() % 4 == 0 && d.bottom > 479) d.bottom = static_cast<i16>(d.bottom + pick(0, 3));
                if (rng() % 20 == 0) d.top = static_cast<i16>(d.top + 1);
                columns.push_back(d);
            }
            x += pick(0, 3);
            if (rng() % 6 == 0) x = std::max(0, x - pick(1, 20));  // back over drawn columns
        }
        for (auto& p : startFrame) p = static_cast<std::uint8_t>(rng());
        for (auto& d : startDepth) d = rng() % 4 ? 32767 : pick(-30000, 32767);

        std::memcpy(BackBuffer, startFrame.data(), FrameSize);
        std::memcpy(ColumnDepth, startDepth.data(), sizeof ColumnDepth);
        for (const Column& c : columns) DrawWallColumn(c.x, c.top, c.bottom, c.depth, c.u, c.texture);
        std::memcpy(oneByOne.data(), BackBuffer, FrameSize);
        std::memcpy(depthOneByOne.data(), ColumnDepth, sizeof ColumnDepth);

        // The queue fills with vector instructions where the machine has
        // them; the narrower and the byte-at-a-time filling must come to the
        // same frame.
        for (const FillMode& mode : FillModes) {
            FillingAs filling(mode);
            std::memcpy(BackBuffer, startFrame.data(), FrameSize);
            std::memcpy(ColumnDepth, startDepth.data(), sizeof ColumnDepth);
            for (const Column& c : columns) QueueWallColumn(c.x, c.top, c.bottom, c.depth, c.u, c.texture);
            DrawQueuedColumns();
            ASSERT_EQ(0, std::memcmp(BackBuffer, oneByOne.data(), FrameSize)) << mode.name;
            ASSERT_EQ(0, std::memcmp(ColumnDepth, depthOneByOne.data(), sizeof ColumnDepth));
        }
    }
    EXPECT_GT(runsSeen, 100);
}

// Odd things in the data files' place. Each run is in a child process, as
// an ordinary user when the tests run as root (root may read anything), and
// under an alarm: a run that hangs is killed and fails.
struct ChildOutcome {
    bool finished = false;  // exited rather than killed
    int code = -1;
    std::string output;
    int frames = -1;
    bool texturesMatch = false;  // the library holds the pattern's bytes
    long extraRssKb = -1;        // peak memory above what it started with
};

long CurrentRssKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

ChildOutcome RunProgramInChild(bool asOrdinaryUser = true, unsigned alarmSeconds = 120) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    long rssBefore = CurrentRssKb();
    pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(pipeFds[0]);
        alarm(alarmSeconds);
        if (asOrdinaryUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        RecordingHost host;
        int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
        std::string textures = PatternTextures();
        int header[3] = {code, static_cast<int>(host.frames.size()),
                         std::memcmp(TextureLibrary, textures.data(), sizeof TextureLibrary) == 0};
        std::string message(reinterpret_cast<const char*>(header), sizeof header);
        message += host.output;
        for (std::size_t done = 0; done < message.size();) {
            ssize_t n = write(pipeFds[1], message.data() + done, message.size() - done);
            if (n <= 0) _exit(101);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    ChildOutcome r;
    r.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && message.size() >= 3 * sizeof(int);
    if (!r.finished) return r;
    int header[3];
    std::memcpy(header, message.data(), sizeof header);
    r.code = header[0];
    r.frames = header[1];
    r.texturesMatch = header[2] != 0;
    r.output = message.substr(sizeof header);
    r.extraRssKb = usage.ru_maxrss - rssBefore;
    return r;
}

// The runtime error report: "Runtime error N at 0x........", then the
// calls, then a blank line.
bool IsRuntimeErrorReport(const std::string& output, int code) {
    std::string head = "Runtime error " + std::to_string(code) + " at 0x";
    return output.rfind(head, 0) == 0 && output.size() >= head.size() + 8 + 2 &&
           output.compare(head.size() + 8, 2, "\r\n") == 0 && output.size() >= 4 &&
           output.compare(output.size() - 4, 4, "\r\n\r\n") == 0;
}

const std::string TextureComplaint =
    "Hiba a texturabeolvasas kozben!!!\r\n"
    "texlib3.raw hibas, vagy nem talalhato\r\n"
    "AAAAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!\r\n";
const std::string PaletteComplaint =
    "Hiba a palettabeolvasasnal!!!!!!\r\n"
    "3.pal hibas, vagy nem talalhato\r\n"
    "AAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!!\r\n";

// A folder the ordinary user of RunProgramInChild can work in.
void OpenUp(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

bool MakeSparse(const char* name, const std::string& start, off_t size) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) && ftruncate(fd, size) == 0;
    close(fd);
    return ok;
}

TEST(OddFiles, RuntimeErrorsWithSoundCodes) {
    struct Case {
        const char* what;
        const char* replaced;  // the data file taken away first, if any
        void (*make)();
        int code;
    };
    const Case cases[] = {
        {"the library is a folder", "texlib3.raw", [] { fs::create_directory("texlib3.raw"); }, 5},
        {"the palette is a folder", "3.pal", [] { fs::create_directory("3.pal"); }, 5},
        {"the library is a link to itself", "texlib3.raw", [] { fs::create_symlink("texlib3.raw", "texlib3.raw"); },
         3},
        {"the palette is a link into a loop", "3.pal",
         [] {
             fs::create_symlink("loop", "loop");
             fs::create_symlink("loop", "3.pal");
         },
         3},
        {"the library is a link to nothing", "texlib3.raw", [] { fs::create_symlink("nowhere", "texlib3.raw"); }, 2},
        {"the library cannot be read", nullptr, [] { fs::permissions("texlib3.raw", fs::perms::none); }, 5},
        {"the palette cannot be read", nullptr, [] { fs::permissions("3.pal", fs::perms::owner_write); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        OpenUp(folder.path());
        WriteDataFiles();
        if (c.replaced) fs::remove(c.replaced);
        c.make();
        ChildOutcome r = RunProgramInChild();
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(IsRuntimeErrorReport(r.output, c.code)) << r.output;
        EXPECT_EQ(r.frames, 0);
    }
}

// The folder itself shut: no file in it can be opened.
TEST(OddFiles, FolderWithoutSearchPermission) {
    WorkFolder folder;
    WriteDataFiles();
    // As root the program runs as an ordinary user, whom owner-only rights
    // shut out; an ordinary user shuts themselves out by dropping search.
    fs::permissions(folder.path(), geteuid() == 0 ? fs::perms::owner_all : fs::perms::owner_write);
    ChildOutcome r = RunProgramInChild();
    OpenUp(folder.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.code, 5);
    EXPECT_TRUE(IsRuntimeErrorReport(r.output, 5)) << r.output;
}

// A sparse library of 4 GB: the first 81920 bytes are the library and the
// rest is never read.
TEST(OddFiles, HugeLibraryLoadsItsStart) {
    WorkFolder folder;
    OpenUp(folder.path());
    WriteDataFiles();
    if (!MakeSparse("texlib3.raw", PatternTextures(), off_t{4} << 30)) GTEST_SKIP() << "no sparse 4 GB file here";
    ChildOutcome r = RunProgramInChild();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.frames, 1);
    EXPECT_TRUE(r.texturesMatch);
    EXPECT_LT(r.extraRssKb, 32 * 1024);
}

// A palette whose first line (or version line) is 256 MB long: the reader
// keeps the first 255 characters of a line and goes on to its end, in
// bounded memory.
TEST(OddFiles, EnormousPaletteLines) {
    constexpr off_t Size = off_t{256} << 20;
    struct Case {
        const char* what;
        std::string start;
        int code;
        std::string output;
        int frames;
    };
    const Case cases[] = {
        {"enormous first line", "JASC-PAL", 1, PaletteComplaint, 0},
        {"enormous version line", "JASC-PAL\r\n0100", 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        OpenUp(folder.path());
        WriteDataFiles();
        if (!MakeSparse("3.pal", c.start, Size)) GTEST_SKIP() << "no sparse file here";
        ChildOutcome r = RunProgramInChild();
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.frames, c.frames);
        EXPECT_LT(r.extraRssKb, 32 * 1024);
    }
}

// Pipes give what is in them when the program reads, and no more: nothing
// at all here, so each file is too short. Nothing waits for a writer.
TEST(OddFiles, PipesDoNotHang) {
    struct Case {
        const char* what;
        const char* name;
        bool writerHoldsItOpen;
        std::string output;
    };
    const Case cases[] = {
        {"library, no writer", "texlib3.raw", false, TextureComplaint},
        {"library, an idle writer", "texlib3.raw", true, TextureComplaint},
        {"palette, no writer", "3.pal", false, PaletteComplaint},
        {"palette, an idle writer", "3.pal", true, PaletteComplaint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        OpenUp(folder.path());
        WriteDataFiles();
        fs::remove(c.name);
        ASSERT_EQ(mkfifo(c.name, 0666), 0);
        int writer = -1;
        if (c.writerHoldsItOpen) writer = open(c.name, O_RDWR | O_NONBLOCK);
        ChildOutcome r = RunProgramInChild(false, 30);
        if (writer >= 0) close(writer);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.output, c.output);
    }
}

}  // namespace
