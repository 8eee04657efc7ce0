// The terminal view: the half-block picture's place and the bytes that draw
// it, and the host in a pseudo-terminal: keys, the terminal's answers, and
// the terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "pictures/capture.h"
#include "frontends/guidance.h"
#include "frontends/terminal/half_blocks.h"
#include "frontends/terminal/host.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/placement.h"
#include "frontends/terminal/tty.h"
#include "output/output.h"
#include "walks/session.h"
#include "pc_test_support.h"
#include "png_test_support.h"
#include "run_program.h"

using frontends::terminal::FitTerminal;
using frontends::terminal::TerminalPicture;

namespace {

// ---- The picture's place -------------------------------------------------

struct FitCase {
    int cols, rows;
    TerminalPicture expected;
};

TEST(FitTerminal, Examples) {
    const FitCase cases[] = {
        {160, 60, {0, 0, 160, 120}},   // a quarter of the screen, exactly
        {160, 50, {13, 0, 133, 100}},  // the rows decide
        {80, 24, {8, 0, 64, 48}},
        {200, 60, {20, 0, 160, 120}},  // wide: letterbox left and right
        {160, 70, {0, 5, 160, 120}},   // tall: letterbox above and below
        {6, 3, {0, 0, 6, 5}},          // an odd pixel height leaves the last row half used
        {1, 1, {0, 0, 1, 1}},
        {0, 24, {0, 0, 0, 0}},
        {80, 0, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        EXPECT_EQ(FitTerminal(c.cols, c.rows), c.expected);
    }
}

TEST(FitTerminal, LargestCentredFourByThreeThatFits) {
    for (int cols = 1; cols <= 400; cols += 3) {
        for (int rows = 1; rows <= 150; rows += 2) {
            SCOPED_TRACE(testing::Message() << cols << "x" << rows);
            TerminalPicture p = FitTerminal(cols, rows);
            int cellRows = (p.height + 1) / 2;
            ASSERT_GE(p.width, 1);
            ASSERT_GE(p.height, 1);
            ASSERT_LE(p.left + p.width, cols);
            ASSERT_LE(p.top + cellRows, rows);
            ASSERT_LE(std::abs((cols - p.left - p.width) - p.left), 1);
            ASSERT_LE(std::abs((rows - p.top - cellRows) - p.top), 1);
            // 4:3 in square pixels, within rounding, and touching two sides.
            ASSERT_LE(std::abs(p.width * 3 - p.height * 4), 3);
            ASSERT_TRUE(p.width == cols || p.height >= 2 * rows - 1);
        }
    }
}

// Pixel placements in terminals of every size a terminal may claim: the
// image keeps within the cap and the terminal (pads aside), with arithmetic
// that cannot overflow; cells past belief place nothing.
TEST(PlacePixels, ClaimedSizesPastBeliefCostNoMoreThanTheCap) {
    struct Case {
        frontends::terminal::TerminalGeometry g;
        int maxWidth, maxHeight;
        bool placed;
    };
    const Case cases[] = {
        {{4096, 4096, 256, 256}, 0, 0, true},  // a million pixels each way
        {{4096, 4096, 1, 1}, 0, 0, true},
        {{80, 24, 256, 256}, 0, 0, true},
        {{4096, 4096, 256, 256}, 2147483647, 2147483647, true},  // a sixel limit as large as it gets
        {{80, 24, 8, 16}, 2147483647, 2147483647, true},
        {{2147483647, 2147483647, 256, 256}, 0, 0, true},
        {{80, 24, 2147483647, 2147483647}, 0, 0, false},  // what CSI 6;2147483647;2147483647 t claims
        {{80, 24, 5000, 5000}, 0, 0, false},
        {{80, 24, 257, 16}, 0, 0, false},
        {{80, 24, 819, 2730}, 0, 0, false},  // 65535x65535 pixels over 80x24 cells
    };
    for (const Case& c : cases) {
        for (bool spare : {false, true}) {
            for (bool whole : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.g.cols << "x" << c.g.rows << " cells of " << c.g.cellWidth << "x"
                                                << c.g.cellHeight << " limit " << c.maxWidth << " spare " << spare
                                                << " whole " << whole);
                frontends::terminal::PixelPlacement p = frontends::terminal::PlacePixels(c.g, c.maxWidth, c.maxHeight, spare, whole);
                long long area = 1LL * p.imageWidth * p.imageHeight;
                if (!c.placed) {
                    EXPECT_EQ(area, 0);
                    continue;
                }
                EXPECT_GT(area, 0);
                EXPECT_LE(area, frontends::terminal::MaxImagePixels);
                EXPECT_GE(p.scale, 1);
                EXPECT_LE(p.cropX + 1LL * p.cropWidth, 640LL * p.scale);
                EXPECT_LE(p.cropY + 1LL * p.cropHeight, 480LL * p.scale);
                EXPECT_LE(p.imageWidth, 1LL * c.g.cols * c.g.cellWidth + c.g.cellWidth);
                EXPECT_LE(p.imageHeight, 1LL * c.g.rows * c.g.cellHeight + c.g.cellHeight);
                // The cap holds the scale down, no further.
                long long next = (640LL * (p.scale + 1) + 2 * c.g.cellWidth) * (480LL * (p.scale + 1) + 2 * c.g.cellHeight);
                bool fitsNext = 640LL * (p.scale + 1) <= 1LL * c.g.cols * c.g.cellWidth &&
                                480LL * (p.scale + 1) <= 1LL * (c.g.rows - 1) * c.g.cellHeight &&
                                (c.maxWidth == 0 || 640LL * (p.scale + 1) <= c.maxWidth);
                if (fitsNext && p.scale < 64) {
                    EXPECT_GT(next, frontends::terminal::MaxImagePixels);
                }
            }
        }
    }
}

// ---- Drawing ---------------------------------------------------------------

// A terminal that understands what a frame may contain: cursor placement,
// 24-bit colours, blanks and upper half blocks. Anything else, and any
// write outside the screen, is an error.
class FakeTerminal {
public:
    struct Cell {
        bool half = false;   // an upper half block, else a blank
        long fg = -1, bg = -1;
        int writes = 0;
        long Upper() const { return half ? fg : bg; }
        long Lower() const { return bg; }
    };

    FakeTerminal(int cols, int rows) : cols_(cols), rows_(rows), cells_(static_cast<std::size_t>(cols) * rows) {}

    void Run(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (bytes[i] == '\x1b') {
                std::size_t j = i + 1;
                if (j >= bytes.size() || bytes[j] != '[') return Error("an escape that is no control sequence");
                ++j;
                std::size_t start = j;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
                if (j >= bytes.size()) return Error("a cut-off control sequence");
                Sequence(bytes.substr(start, j - start), bytes[j]);
                i = j + 1;
            } else if (bytes.compare(i, 3, "\xe2\x96\x80") == 0) {
                Put(true);
                i += 3;
            } else if (bytes[i] == ' ') {
                Put(false);
                i += 1;
            } else {
                return Error("an unexpected byte " + std::to_string(static_cast<unsigned char>(bytes[i])));
            }
        }
    }

    const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * cols_ + x]; }
    std::vector<std::string> errors;
    int colourSettings = 0;    // colours set by SGR sequences
    int repeatedColours = 0;   // colours set to what they already were

private:
    void Error(const std::string& what) { errors.push_back(what); }

    void Put(bool half) {
        if (x_ < 0 || x_ >= cols_ || y_ < 0 || y_ >= rows_) return Error("a write outside the screen");
        if (half && fg_ < 0) return Error("a half block with no foreground colour");
        if (bg_ < 0) return Error("a cell with no background colour");
        Cell& c = cells_[static_cast<std::size_t>(y_) * cols_ + x_];
        c.half = half;
        c.fg = fg_;
        c.bg = bg_;
        ++c.writes;
        ++x_;
    }

    void Sequence(const std::string& params, char final) {
        std::vector<long> values;
        std::size_t p = 0;
        while (p <= params.size()) {
            std::size_t e = params.find(';', p);
            if (e == std::string::npos) e = params.size();
            values.push_back(e == p ? 0 : std::strtol(params.substr(p, e - p).c_str(), nullptr, 10));
            p = e + 1;
        }
        if (final == 'H') {
            if (values.size() != 2) return Error("a cursor move without row and column");
            y_ = static_cast<int>(values[0]) - 1;
            x_ = static_cast<int>(values[1]) - 1;
            return;
        }
        if (final != 'm') return Error(std::string("an unexpected sequence ending in ") + final);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == 0) {
                fg_ = bg_ = -1;
            } else if ((values[i] == 38 || values[i] == 48) && i + 4 < values.size() && values[i + 1] == 2) {
                long rgb = values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4];
                long& target = values[i] == 38 ? fg_ : bg_;
                ++colourSettings;
                if (target == rgb) ++repeatedColours;
                target = rgb;
                i += 4;
            } else {
                return Error("an unexpected colour setting");
            }
        }
    }

    int cols_, rows_;
    std::vector<Cell> cells_;
    int x_ = -1, y_ = -1;
    long fg_ = -1, bg_ = -1;
};

// A screen whose colours come from a formula, its DAC all distinct colours.
struct TestScreen {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 480);
    std::uint8_t dac[768];
    explicit TestScreen(const std::function<std::uint8_t(int x, int y)>& index) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = index(x, y);
        for (int i = 0; i < 256; ++i) {
            dac[i * 3] = static_cast<std::uint8_t>(i % 64);
            dac[i * 3 + 1] = static_cast<std::uint8_t>(i / 64 * 16);
            dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - i % 64);
        }
    }
    pc::Screen Screen() const { return pc::Screen{true, pixels.data(), dac, true}; }
    long Colour(int index) const {
        return long{pc::DacTo8Bit(dac[index * 3])} << 16 | long{pc::DacTo8Bit(dac[index * 3 + 1])} << 8 |
               pc::DacTo8Bit(dac[index * 3 + 2]);
    }
};

FakeTerminal Draw(const TestScreen& screen, int cols, int rows) {
    FakeTerminal terminal(cols, rows);
    terminal.Run(frontends::terminal::DrawTerminalFrame(screen.Screen(), cols, rows));
    return terminal;
}

void ExpectEveryCellOnce(const FakeTerminal& t, int cols, int rows) {
    EXPECT_TRUE(t.errors.empty()) << t.errors.front();
    EXPECT_EQ(t.repeatedColours, 0) << "colours sent again though unchanged";
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (t.At(x, y).writes != 1) ++wrong;
    EXPECT_EQ(wrong, 0) << "cells not written exactly once";
}

// Screen blocks of 4x4 pixels, each its own colour index.
std::uint8_t BlockIndex(int x, int y) { return static_cast<std::uint8_t>(1 + (x / 4 * 7 + y / 4 * 13) % 250); }

struct PlaceCase {
    int cols, rows, left, top;  // the picture is 160x120 pixels in all of them
};

TEST(DrawTerminalFrame, EachHalfCellShowsTheScreenBlockBeneathAndTheRestIsColourZero) {
    const TestScreen screen(BlockIndex);
    const PlaceCase cases[] = {{160, 60, 0, 0}, {200, 60, 20, 0}, {161, 60, 0, 0}, {160, 70, 0, 5}, {165, 60, 2, 0}};
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        FakeTerminal t = Draw(screen, c.cols, c.rows);
        ExpectEveryCellOnce(t, c.cols, c.rows);
        int wrong = 0;
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.cols; ++x) {
                const FakeTerminal::Cell& cell = t.At(x, y);
                int px = x - c.left, py = 2 * (y - c.top);
                bool inside = px >= 0 && px < 160 && py >= 0 && py < 120;
                // At a quarter of the size a picture pixel covers one 4x4 block.
                long upper = inside ? screen.Colour(BlockIndex(px * 4, py * 4)) : screen.Colour(0);
                long lower = inside ? screen.Colour(BlockIndex(px * 4, py * 4 + 4)) : screen.Colour(0);
                if (cell.Upper() != upper || cell.Lower() != lower) {
                    if (wrong++ < 5) ADD_FAILURE() << "cell " << x << "," << y;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DrawTerminalFrame, AnOddPixelHeightLeavesTheLastLowerHalfInColourZero) {
    const TestScreen screen([](int, int) { return std::uint8_t{5}; });
    FakeTerminal t = Draw(screen, 6, 3);  // a 6x5 picture
    ExpectEveryCellOnce(t, 6, 3);
    for (int x = 0; x < 6; ++x) {
        SCOPED_TRACE(x);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(t.At(x, y).Upper(), screen.Colour(5));
            EXPECT_EQ(t.At(x, y).Lower(), screen.Colour(5));
        }
        EXPECT_EQ(t.At(x, 2).Upper(), screen.Colour(5));
        EXPECT_EQ(t.At(x, 2).Lower(), screen.Colour(0));
    }
}

TEST(DrawTerminalFrame, AColourIsSentOnlyWhenItChanges) {
    const TestScreen uniform([](int, int) { return std::uint8_t{0}; });
    EXPECT_EQ(Draw(uniform, 80, 24).colourSettings, 1);
    // Two colours in horizontal bands: the upper and lower halves differ in
    // one row of cells only, and each row of cells repeats one colour pair.
    const TestScreen bands([](int, int y) { return static_cast<std::uint8_t>(y < 240 ? 1 : 2); });
    FakeTerminal t = Draw(bands, 160, 60);
    ExpectEveryCellOnce(t, 160, 60);
    EXPECT_LE(t.colourSettings, 4);
}

TEST(DrawTerminalFrame, EverySizeStaysOnTheScreen) {
    const TestScreen screen(BlockIndex);
    for (int cols : {1, 2, 3, 5, 17, 80, 133, 250}) {
        for (int rows : {1, 2, 7, 24, 51, 90}) {
            SCOPED_TRACE(testing::Message() << cols << "x" << rows);
            ExpectEveryCellOnce(Draw(screen, cols, rows), cols, rows);
        }
    }
    EXPECT_EQ(frontends::terminal::DrawTerminalFrame(screen.Screen(), 0, 24), "");
    EXPECT_EQ(frontends::terminal::DrawTerminalFrame(screen.Screen(), 80, 0), "");
}

// ---- The terminal given back ------------------------------------------------

// A pseudo-terminal with a child process on its slave side as standard input
// and output; the parent keeps the master and the slave.
class PtyChild {
public:
    // size: the terminal's, as the kernel has it (80x24 cells, no pixels, unless given).
    explicit PtyChild(const std::function<int()>& body, winsize size = {24, 80, 0, 0}) {
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        before_ = Settings();
        tcgetattr(slave_, &original_);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, STDIN_FILENO);
            dup2(slave_, STDOUT_FILENO);
            close(master_);
            int code = 99;
            try {
                code = body();
            } catch (...) {
            }
            std::fflush(stdout);
            _exit(code);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyChild() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Reads what the child wrote until text appears (or the time is up),
    // from the byte at from on.
    bool ReadUntil(const std::string& text, int ms = 5000, std::size_t from = 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (output.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            Drain(20);
        }
        return true;
    }
    void Drain(int ms) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, ms) <= 0) return;
        char buffer[65536];
        ssize_t n;
        while ((n = read(master_, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    }
    // Reads what the child writes for a while.
    void Pause(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) Drain(10);
    }
    int Master() const { return master_; }
    void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Waits for the child's end, reading all it writes meanwhile.
    int Wait() {
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            Drain(10);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                waited_ = true;
                Drain(10);
                return status;
            }
        }
        ADD_FAILURE() << "the child did not end";
        return -1;
    }
    pid_t Pid() const { return pid_; }

    // The terminal's settings that raw mode changes.
    struct Modes {
        tcflag_t iflag, lflag;
        bool operator==(const Modes&) const = default;
    };
    Modes Settings() const {
        termios t{};
        tcgetattr(slave_, &t);
        return Modes{t.c_iflag, t.c_lflag};
    }
    // Puts the terminal's settings back as they were before the child, as a
    // shell does while the child is stopped.
    void Cook() { tcsetattr(slave_, TCSANOW, &original_); }
    Modes before_{};
    std::string output;

private:
    termios original_{};
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
};

// The half-block view asks the terminal nothing: these tests need no answers.
const frontends::terminal::TerminalOptions HalfBlocks{frontends::terminal::TerminalMode::HalfBlocks, 300};

const std::string EnterAlternate = "\x1b[?1049h";
const std::string LeaveAlternate = "\x1b[?1049l";
const std::string ShowCursor = "\x1b[?25h";

TEST(TerminalHost, HoldsConsoleLinesUntilTheTerminalIsGivenBack) {
    PtyChild child([] {
        static const TestScreen screen(BlockIndex);
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.Output("before\r\n");
        host.ScreenModeChanged(screen.Screen());
        host.Output("Runtime error 200 at 0x00001234\r\n");
        pc::Screen text = screen.Screen();
        text.graphics = false;
        host.ScreenModeChanged(text);
        host.Output("after\r\n");
        return 0;
    });
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& out = child.output;
    std::size_t before = out.find("before"), enter = out.find(EnterAlternate), leave = out.find(LeaveAlternate);
    std::size_t line = out.find("Runtime error 200"), after = out.find("after");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    ASSERT_NE(line, std::string::npos);
    EXPECT_LT(before, enter);
    EXPECT_GT(line, leave) << "the line was written onto the alternate screen, where it is lost";
    EXPECT_GT(after, line);
    // No frame was presented: the screen of the mode set is not painted.
    EXPECT_EQ(out.find("\xe2\x96\x80", enter), std::string::npos) << "the mode set's screen was painted";
    EXPECT_EQ(child.Settings(), child.before_);
}

// The mode set's blank screen is not painted on its own: the first frame,
// when the program waits for its first key, is the first picture, painted
// whole once (a whole picture is followed by the status row, written
// between saving and restoring the cursor).
TEST(TerminalHost, TheFirstFrameIsPaintedOnce) {
    // The mode set's screen in a colour of its own, which the frame never shows.
    static const TestScreen blank = [] {
        TestScreen screen([](int, int) { return std::uint8_t{0}; });
        screen.dac[0] = 21;
        screen.dac[1] = 42;
        screen.dac[2] = 7;
        return screen;
    }();
    PtyChild child([] {
        static const TestScreen frame(BlockIndex);
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.ScreenModeChanged(blank.Screen());
        host.FramePresented(frame.Screen());
        pc::KeyPress key = host.WaitKey(frame.Screen());
        host.Finish();
        return key.count == 1 && key.codes[0] == 'x' ? 0 : 1;
    });
    ASSERT_TRUE(child.ReadUntil(EnterAlternate));
    ASSERT_TRUE(child.ReadUntil("\x1b" "8"));  // the first picture is complete
    child.Type("x");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string painted = child.output.substr(child.output.find(EnterAlternate));
    std::size_t pictures = 0;
    for (std::size_t at = painted.find("\x1b" "7"); at != std::string::npos; at = painted.find("\x1b" "7", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 1u);
    const TestScreen frame(BlockIndex);
    const long colour = frame.Colour(BlockIndex(0, 0));
    const std::string first = "38;2;" + std::to_string(colour >> 16) + ";" + std::to_string(colour >> 8 & 255) + ";" +
                              std::to_string(colour & 255);
    EXPECT_NE(painted.find(first), std::string::npos) << "the first frame is not what was painted";
    const long background = blank.Colour(0);
    const std::string blankColour = "2;" + std::to_string(background >> 16) + ";" +
                                    std::to_string(background >> 8 & 255) + ";" + std::to_string(background & 255) + "m";
    EXPECT_EQ(painted.find(blankColour), std::string::npos) << "the mode set's screen was painted";
}

TEST(TerminalHost, KeysCtrlCAndTheEndOfInput) {
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    PtyChild child([&] {
        static const TestScreen screen(BlockIndex);
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.ScreenModeChanged(screen.Screen());
        std::string keys;
        for (int i = 0; i < 5; ++i) {
            pc::KeyPress key = host.WaitKey(screen.Screen());
            keys += static_cast<char>(key.count);
            keys.append(reinterpret_cast<const char*>(key.codes), 2);
        }
        host.Finish();
        return write(results[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()) ? 0 : 1;
    });
    close(results[1]);
    ASSERT_TRUE(child.ReadUntil(EnterAlternate));
    ASSERT_TRUE(child.ReadUntil("\x1b[0m"));  // the first frame is complete
    // Each key on its own, as typed.
    child.Type("\x1b[D");
    child.Pause(200);
    child.Type("x");
    child.Pause(200);
    child.Type("\x1b");  // alone: Escape once nothing follows
    child.Pause(300);
    child.Type("\x03");  // Ctrl-C ends the program: Escape, and Escape from then on
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char keys[15] = {};
    ASSERT_EQ(read(results[0], keys, sizeof keys), 15);
    close(results[0]);
    const char expected[15] = {2, 0, 75, 1, 'x', 0, 1, 27, 0, 1, 27, 0, 1, 27, 0};
    for (int i = 0; i < 15; i += 3) {
        SCOPED_TRACE(i / 3);
        EXPECT_EQ(keys[i], expected[i]);
        EXPECT_EQ(keys[i + 1], expected[i + 1]);
        if (keys[i] == 2) {
            EXPECT_EQ(keys[i + 2], expected[i + 2]);
        }
    }
    EXPECT_NE(child.output.find(LeaveAlternate), std::string::npos);
    EXPECT_EQ(child.Settings(), child.before_);
}

TEST(TerminalHost, AnEndingSignalGivesTheTerminalBackThenEndsTheProcess) {
    // Those a person sends, the limits' and the timers', and the rest that
    // end a process: every one of them.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXFSZ, SIGXCPU, SIGALRM, SIGVTALRM, SIGUSR1, SIGUSR2,
                    SIGRTMIN + 2, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child([]() -> int {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            static const TestScreen screen(BlockIndex);
            frontends::terminal::TerminalHost host(HalfBlocks);
            host.ScreenModeChanged(screen.Screen());
            for (;;) host.WaitKey(screen.Screen());
        });
        ASSERT_TRUE(child.ReadUntil(EnterAlternate));
        ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
        EXPECT_NE(child.Settings(), child.before_) << "not in raw mode";
        kill(child.Pid(), sig);
        int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        std::size_t enter = child.output.find(EnterAlternate);
        EXPECT_NE(child.output.find(LeaveAlternate, enter), std::string::npos);
        EXPECT_NE(child.output.find(ShowCursor, enter), std::string::npos);
        EXPECT_EQ(child.Settings(), child.before_);
    }
}

// The terminal's restoring and the output module's clean-up both run on an
// ending signal, whichever was set up first, and also once the file
// written aside is in place (when the output module's part is done with):
// the terminal is given back, the file is in place or, still aside, gone.
TEST(TerminalHost, AnEndingSignalGivesTheTerminalBackAndCleansUpInEitherOrder) {
    struct Case {
        const char* what;
        bool fileFirst, inPlace;
        int signal;
    };
    const Case cases[] = {
        {"the file first, put in place", true, true, SIGTERM},
        {"the file first, put in place, SIGINT", true, true, SIGINT},
        {"the file first, put in place, SIGHUP", true, true, SIGHUP},
        {"the file first, still aside", true, false, SIGTERM},
        {"the terminal first, put in place", false, true, SIGTERM},
        {"the terminal first, still aside", false, false, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_pc::WorkFolder folder;
        const std::string path = (folder.path() / "walk.txt").string();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        PtyChild child([&]() -> int {
            static const TestScreen screen(BlockIndex);
            output::StreamFile file;
            frontends::terminal::TerminalHost host(HalfBlocks);
            std::string error;
            if (c.fileFirst && !file.Open(path, error)) return 3;
            host.ScreenModeChanged(screen.Screen());
            if (!c.fileFirst && !file.Open(path, error)) return 3;
            std::fputs("a walk\n", file.file());
            if (c.inPlace && !file.PutInPlace(error)) return 4;
            if (write(ready[1], "r", 1) != 1) return 5;
            for (;;) host.WaitKey(screen.Screen());
        });
        close(ready[1]);
        char r = 0;
        ASSERT_EQ(read(ready[0], &r, 1), 1) << "the child did not get ready";
        close(ready[0]);
        ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
        kill(child.Pid(), c.signal);
        int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
        const std::size_t enter = child.output.find(EnterAlternate);
        EXPECT_NE(child.output.find(LeaveAlternate, enter), std::string::npos) << "the alternate screen stays up";
        EXPECT_NE(child.output.find(ShowCursor, enter), std::string::npos) << "the cursor stays hidden";
        EXPECT_EQ(child.Settings(), child.before_) << "the terminal stays raw";
        if (c.inPlace) EXPECT_EQ(testing_run::ReadFile(path), "a walk\n");
        else EXPECT_FALSE(std::filesystem::exists(path));
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_NE(entry.path().filename().string().rfind(".pillars-", 0), 0u) << entry.path();
    }
}

// A stop (SIGTSTP: a shell's Ctrl-Z, or kill) gives the terminal back, as
// it was, for the shell; going on takes it again, raw, with the picture
// drawn anew on the alternate screen. Here no shell waits for the child
// (its process group is orphaned), so the stop itself is dropped and the
// terminal is taken again at once. After a stop by SIGSTOP, which cannot
// be caught, the shell has had the terminal: SIGCONT sets raw mode again
// and draws the picture anew.
TEST(TerminalHost, AStopGivesTheTerminalBackAndGoingOnTakesItAgain) {
    PtyChild child([]() -> int {
        static const TestScreen screen(BlockIndex);
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.ScreenModeChanged(screen.Screen());
        for (;;) {
            pc::KeyPress key = host.WaitKey(screen.Screen());
            if (key.count == 1 && key.codes[0] == 27) return 0;
        }
    });
    ASSERT_TRUE(child.ReadUntil(EnterAlternate));
    ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
    child.Pause(100);
    for (int sig : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::size_t before = child.output.size();
        kill(child.Pid(), sig);
        if (sig == SIGSTOP) {
            child.Pause(100);
            child.Cook();
            kill(child.Pid(), SIGCONT);
        }
        ASSERT_TRUE(child.ReadUntil(std::string(frontends::terminal::EnterSequence), 5000, before))
            << "the terminal was not taken again";
        // The whole picture again after it.
        ASSERT_TRUE(child.ReadUntil("\x1b[0m", 2000, child.output.find(frontends::terminal::EnterSequence, before)));
        child.Pause(200);
        const std::string after = child.output.substr(before);
        const std::size_t leave = after.find(LeaveAlternate), enter = after.rfind(EnterAlternate);
        if (sig == SIGTSTP) {
            ASSERT_NE(leave, std::string::npos) << "the terminal was not given back";
            EXPECT_LT(leave, enter);
            EXPECT_NE(after.find(ShowCursor), std::string::npos) << "the cursor was not shown";
        }
        ASSERT_NE(enter, std::string::npos);
        EXPECT_NE(after.find("\xe2\x96\x80", enter), std::string::npos) << "no picture drawn anew";
        EXPECT_NE(child.Settings(), child.before_) << "not in raw mode again";
    }
    child.Type("\x1b");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(child.Settings(), child.before_);
}

// An arrow key whose bytes come apart, 60 ms from one to the next (a slow
// link), is the arrow, not Escape and then letters; a lone Escape is still
// Escape once nothing follows it.
TEST(TerminalHost, AnArrowWhoseBytesComeApartIsTheArrow) {
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    PtyChild child([&] {
        static const TestScreen screen(BlockIndex);
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.ScreenModeChanged(screen.Screen());
        std::string keys;
        for (int i = 0; i < 4; ++i) {
            pc::KeyPress key = host.WaitKey(screen.Screen());
            keys += static_cast<char>(key.count);
            keys.append(reinterpret_cast<const char*>(key.codes), 2);
        }
        host.Finish();
        return write(results[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()) ? 0 : 1;
    });
    close(results[1]);
    ASSERT_TRUE(child.ReadUntil(EnterAlternate));
    ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
    for (const char* rest : {"[D", "OC"}) {
        child.Type("\x1b");
        child.Pause(60);
        child.Type(std::string(1, rest[0]));
        child.Pause(60);
        child.Type(std::string(1, rest[1]));
        child.Pause(300);
    }
    child.Type("\x1b[A");
    child.Pause(200);
    child.Type("\x1b");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char keys[12] = {};
    ASSERT_EQ(read(results[0], keys, sizeof keys), 12);
    close(results[0]);
    const char expected[12] = {2, 0, 75, 2, 0, 77, 2, 0, 72, 1, 27, 0};
    for (int i = 0; i < 12; i += 3) {
        SCOPED_TRACE(i / 3);
        EXPECT_EQ(keys[i], expected[i]);
        EXPECT_EQ(keys[i + 1], expected[i + 1]);
        if (keys[i] == 2) {
            EXPECT_EQ(keys[i + 2], expected[i + 2]);
        }
    }
}

// A file growing past the limit on file sizes (ulimit -f) ends the process
// with SIGXFSZ, as ever, but with the terminal given back first, and a line
// that says what happened.
TEST(TerminalHost, AFileGrowingPastTheSizeLimitEndsTheProcessWithTheTerminalBack) {
    testing_pc::WorkFolder folder;
    const std::string path = (folder.path() / "big").string();
    PtyChild child([&]() -> int {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        rlimit limits{0, 0};
        setrlimit(RLIMIT_CORE, &limits);
        limits.rlim_cur = limits.rlim_max = 20 * 1024;
        setrlimit(RLIMIT_FSIZE, &limits);
        static const TestScreen screen(BlockIndex);
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.ScreenModeChanged(screen.Screen());
        host.WaitKey(screen.Screen());
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (!file) return 3;
        const std::string block(4096, 'x');
        for (int i = 0; i < 100; ++i) std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
        return 0;
    });
    ASSERT_TRUE(child.ReadUntil(EnterAlternate));
    ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
    child.Type("w");
    int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the file was written whole";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    std::size_t enter = child.output.find(EnterAlternate), leave = child.output.find(LeaveAlternate, enter);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_NE(child.output.find(ShowCursor, enter), std::string::npos);
    EXPECT_NE(child.output.find("pillars: a file grew past the limit on file sizes", leave), std::string::npos)
        << child.output.substr(leave);
    EXPECT_EQ(child.Settings(), child.before_);
}

// A walk recorded, or the frames' sums written, to a pipe whose reader has
// gone: the write fails (EPIPE), the program goes on, and once the terminal
// is back a line says so; the session's end reports the failure. It was
// SIGPIPE, the process gone with the terminal left raw under the picture.
TEST(TerminalHost, AWalkFileOrSumsOnAPipeWithoutReaderFailToBeWrittenNotToEndTheProcess) {
    struct Case {
        const char* name;
        bool sums;
        const char* told;
    };
    const Case cases[] = {
        {"--record", false, "the walk from here on is not recorded"},
        {"PILLARS_SUMS", true, "the frames' sums are not all written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        PtyChild child([&]() -> int {
            dup2(STDOUT_FILENO, STDERR_FILENO);
            close(ends[0]);
            static const TestScreen screen(BlockIndex);
            walks::WalkSession session;
            std::string error;
            const std::string path = "/dev/fd/" + std::to_string(ends[1]);
            if (c.sums) {
                auto sums = std::make_unique<output::StreamFile>();
                if (!sums->Open(path, error)) return 4;
                session.WriteSums(std::move(sums), path);
            } else {
                auto file = walks::WalkFile::Create(path, error);
                if (!file) return 4;
                session.Record(std::move(file));
            }
            frontends::terminal::TerminalHost host(HalfBlocks);
            frontends::WalkHost walkHost(host, session);
            walkHost.ScreenModeChanged(screen.Screen());
            for (int i = 0; i < 3; ++i) {
                walkHost.FramePresented(screen.Screen());
                walkHost.WaitKey(screen.Screen());
            }
            pc::Screen text = screen.Screen();
            text.graphics = false;
            walkHost.ScreenModeChanged(text);
            host.Finish();
            bool written = session.Finish();
            std::fputs(session.TakeMessages().c_str(), stderr);
            return written ? 0 : 2;
        });
        close(ends[1]);
        ASSERT_TRUE(child.ReadUntil(EnterAlternate));
        ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
        close(ends[0]);  // the reader goes, as head -c does
        for (const char* key : {"x", "y", "z"}) {
            child.Type(key);
            child.Pause(100);
        }
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::size_t leave = child.output.find(LeaveAlternate);
        ASSERT_NE(leave, std::string::npos);
        std::size_t told = child.output.find(c.told, leave);
        EXPECT_NE(told, std::string::npos) << child.output.substr(leave);
        EXPECT_NE(child.output.rfind(std::strerror(EPIPE), told), std::string::npos) << child.output.substr(leave);
        EXPECT_EQ(child.Settings(), child.before_);
    }
}

TEST(TerminalHost, InTextModeAKeyIsReadWithoutThePicture) {
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    PtyChild child([&] {
        static const TestScreen screen(BlockIndex);
        pc::Screen text = screen.Screen();
        text.graphics = false;
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.Output("FATAL ERROR\r\n");
        pc::KeyPress key = host.WaitKey(text);
        host.Finish();
        return write(results[1], key.codes, 1) == 1 ? 0 : 1;
    });
    close(results[1]);
    ASSERT_TRUE(child.ReadUntil("FATAL ERROR"));
    child.Pause(100);
    child.Type("q");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char key = 0;
    ASSERT_EQ(read(results[0], &key, 1), 1);
    close(results[0]);
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(child.output.find(EnterAlternate), std::string::npos);
    EXPECT_EQ(child.output.find("q"), std::string::npos) << "the key was echoed";
    EXPECT_EQ(child.Settings(), child.before_);
}

TEST(TerminalHost, F12SavesTheFrameOnScreenAndTellsWhereOnceTheTerminalIsBack) {
    testing_pc::WorkFolder folder;
    static const TestScreen screen(BlockIndex);
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    PtyChild child([&] {
        // Standard error is the terminal too, as when a person runs it.
        dup2(STDOUT_FILENO, STDERR_FILENO);
        setenv("XDG_PICTURES_DIR", folder.path().c_str(), 1);
        frontends::terminal::TerminalHost host;
        host.ScreenModeChanged(screen.Screen());
        pc::KeyPress key = host.WaitKey(screen.Screen());
        pc::Screen text = screen.Screen();
        text.graphics = false;
        host.ScreenModeChanged(text);
        host.Finish();
        char codes[3] = {static_cast<char>(key.count), static_cast<char>(key.codes[0]), static_cast<char>(key.codes[1])};
        return write(results[1], codes, 3) == 3 ? 0 : 1;
    });
    close(results[1]);
    ASSERT_TRUE(child.ReadUntil(EnterAlternate));
    ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
    child.Type("\x1b[24~");  // F12, as xterm and the Linux console send it
    child.Pause(200);
    child.Type("\x1b[24;2~x");  // Shift+F12, then a key for the program
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char key[3] = {};
    ASSERT_EQ(read(results[0], key, 3), 3);
    close(results[0]);
    EXPECT_EQ(key[0], 1);
    EXPECT_EQ(key[1], 'x') << "F12 reached the program";

    const std::string first = (folder.path() / "pillars-0001.png").string();
    const std::string second = (folder.path() / "pillars-0002.png").string();
    EXPECT_TRUE(testing_pc::ReadScreenPng(first) == pictures::ScreenToRgb(screen.Screen()));
    EXPECT_TRUE(testing_pc::ReadScreenPng(second) == pictures::ScreenToRgb(screen.Screen()));
    std::size_t leave = child.output.find(LeaveAlternate);
    std::size_t told = child.output.find("pillars: screenshot saved as " + first + "\r\n");
    ASSERT_NE(leave, std::string::npos);
    ASSERT_NE(told, std::string::npos) << child.output.substr(leave);
    EXPECT_GT(told, leave) << "the line was written onto the picture";
    EXPECT_NE(child.output.find("pillars: screenshot saved as " + second, told), std::string::npos);
    EXPECT_EQ(child.Settings(), child.before_);
}

// The bytes that write a note on the status row of a terminal of rows: the
// cursor and attributes kept, the last row erased in plain attributes and
// the note written from its first cell.
std::string StatusNote(int rows, const std::string& text) {
    return "\x1b" "7\x1b[" + std::to_string(rows) + ";1H\x1b[0m\x1b[2K" + text + "\x1b" "8";
}

// F12 and F11 tell on the terminal's last row what they did, for two
// seconds (F12, a clip saved) or while the clip records; the picture never
// goes on that row, and the lines still come once the terminal is back. A
// terminal too small for a status row shows no note.
TEST(TerminalHost, F12AndF11TellWhatTheyDidOnTheStatusRowForAWhile) {
    for (unsigned short rows : {24, 9}) {
        SCOPED_TRACE(rows);
        const bool status = rows >= 10;
        testing_pc::WorkFolder folder;
        testing_pc::ScopedEnv pictures("XDG_PICTURES_DIR", folder.path().string());
        testing_pc::ScopedEnv home("HOME", folder.path().string());
        static const TestScreen screen(BlockIndex);
        PtyChild child(
            [&] {
                frontends::terminal::TerminalHost host(HalfBlocks);
                host.ScreenModeChanged(screen.Screen());
                host.WaitKey(screen.Screen());
                host.Finish();
                return 0;
            },
            winsize{rows, 80, 0, 0});
        ASSERT_TRUE(child.ReadUntil(EnterAlternate));
        ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
        child.Pause(100);
        const std::size_t first = child.output.size();
        const std::string blank = StatusNote(rows, "");
        const std::string saved = StatusNote(rows, "Saved pillars-0001.png in ~");
        child.Type("\x1b[24~");  // F12
        auto pressed = std::chrono::steady_clock::now();
        if (status) {
            ASSERT_TRUE(child.ReadUntil(saved, 1000));
            EXPECT_EQ(child.output.find(blank, first), std::string::npos) << "cleared at once";
            // Gone after two seconds, with no key meanwhile.
            ASSERT_TRUE(child.ReadUntil(saved + blank, 3000)) << "not cleared";
            auto shown = std::chrono::steady_clock::now() - pressed;
            EXPECT_GE(shown, std::chrono::milliseconds(1900));
            EXPECT_LT(shown, std::chrono::milliseconds(2600));
        } else {
            child.Pause(300);
        }
        // A clip: its note while it records, then where it went.
        const std::size_t second = child.output.size();
        child.Type("\x1b[23~");
        child.Pause(200);
        child.Type("\x1b[23~");
        const std::string clipSaved = StatusNote(rows, "Saved pillars-0001.gif in ~");
        if (status) {
            ASSERT_TRUE(child.ReadUntil(clipSaved, 2000));
            EXPECT_NE(child.output.find(StatusNote(rows, "Recording clip") + clipSaved, second), std::string::npos);
        } else {
            child.Pause(300);
        }
        child.Type("x");
        int exit = child.Wait();
        ASSERT_TRUE(WIFEXITED(exit));
        EXPECT_EQ(WEXITSTATUS(exit), 0);
        std::size_t leave = child.output.find(LeaveAlternate);
        ASSERT_NE(leave, std::string::npos);
        const std::string picture = child.output.substr(0, leave);
        EXPECT_EQ(picture.find("Saved") != std::string::npos, status);
        EXPECT_EQ(picture.find("Recording") != std::string::npos, status);
        // The frames never go to the last row: it is written only by the
        // notes (and blank after a frame drawn whole).
        const std::string lastRow = "\x1b[" + std::to_string(rows) + ";1H";
        std::size_t notes = 0, at = 0;
        while (status && (at = picture.find(lastRow, at)) != std::string::npos) {
            EXPECT_EQ(picture.compare(at - 2, 2, "\x1b" "7"), 0) << "the picture on the status row at " << at;
            ++notes;
            at += lastRow.size();
        }
        if (status) EXPECT_EQ(notes, 5u);  // blank, saved, blank, recording, clip saved
        else EXPECT_NE(picture.find(lastRow), std::string::npos) << "a small terminal's last row is the picture's";
        // The lines on standard error are still told once the terminal is back.
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "pillars-0001.png"));
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "pillars-0001.gif"));
    }
}

// The keys a host in a child hands out: count, first and second code each.
std::string KeyBytes(pc::Host& host, const pc::Screen& screen, int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) {
        pc::KeyPress key = host.WaitKey(screen);
        keys += static_cast<char>(key.count);
        keys += static_cast<char>(key.codes[0]);
        keys += static_cast<char>(key.count == 2 ? key.codes[1] : 0);
    }
    return keys;
}

struct WalkCase {
    const char* name;
    const char* walk;
    double rate;
    std::string typed;     // once the first frame is drawn, after `pause` ms
    int pause;
    std::string expected;  // the keys the program gets
};

TEST(TerminalHost, AWalkPlaysThenTheKeyboardTakesOverOrAKeyTakesOverAtOnce) {
    const std::string left("\x02\x00\x4b", 3), up("\x02\x00\x48", 3), x("\x01x\x00", 3),
        escape("\x01\x1b\x00", 3);
    const WalkCase cases[] = {
        // F2 is no key for the program, nor does it stop the walk; Ctrl-C
        // from the walk is a key like any other.
        {"played, then the keyboard", "left*2 code:3 esc", 100, "\x1bOQ\x1b[12~x\x1b", 400,
         left + left + std::string("\x01\x03\x00", 3) + x + escape},
        {"a key takes over at once", "up*50", 0.5, "x\x1b", 100, x + escape},
        {"F12 does not take over", "up*2", 5, "\x1b[24~", 0, up + up},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_pc::WorkFolder folder;
        testing_pc::ScopedEnv pictures("XDG_PICTURES_DIR", folder.path().string());
        int results[2];
        ASSERT_EQ(pipe(results), 0);
        const int n = static_cast<int>(c.expected.size() / 3);
        PtyChild child([&] {
            static const TestScreen screen(BlockIndex);
            std::string error;
            auto walk = walks::ParseWalk(c.walk, error);
            if (!walk) return 3;
            walks::WalkSession session;
            session.Play(*walk, c.rate, "walk.txt");
            frontends::terminal::TerminalHost host(HalfBlocks);
            frontends::WalkHost walkHost(host, session);
            walkHost.ScreenModeChanged(screen.Screen());
            std::string keys = KeyBytes(walkHost, screen.Screen(), n);
            host.Finish();
            return write(results[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()) ? 0 : 1;
        });
        close(results[1]);
        ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
        child.Pause(c.pause);
        for (char ch : c.typed) {
            child.Type(std::string(1, ch));
            if (ch == 'x' || ch == '~' || ch == 'Q') child.Pause(100);
        }
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string keys(c.expected.size(), '\0');
        EXPECT_EQ(read(results[0], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        close(results[0]);
        EXPECT_EQ(keys, c.expected);
    }
}

// The front end's keys beside F12 and F11: F1 shows the keys over the
// picture and the next key only hides them (the frame then drawn whole
// again); Home starts the walk again (the PC is reset: WaitKey throws); F2
// says on the status row where the map is. None is a key for the program.
TEST(TerminalHost, F1HomeAndF2AreTheFrontEndsKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;  // each after the output so far settles
        std::string shown;               // what the terminal is sent meanwhile ("" for nothing checked)
        std::string result;              // the program's key, or "reset"
    };
    const std::string keys = "Keys", again = "start again from the start";
    const Case cases[] = {
        {"F1 shows the keys; the next key only hides them", {"\x1bOP", "x", "y"}, again, "y"},
        {"F1 (vt) shows them, F1 again hides them", {"\x1b[11~", "\x1bOP", "y"}, again, "y"},
        {"F1 and then Escape: Escape only hides them", {"\x1b[[A", "\x1b", "y"}, again, "y"},
        {"Home starts the walk again", {"\x1b[H"}, "", "reset"},
        {"Home (vt) starts the walk again", {"\x1b[1~"}, "", "reset"},
        {"F1 then Home: hidden, and the walk starts again", {"\x1bOP", "\x1bOH"}, again, "reset"},
        {"F2 says where the map is", {"\x1bOQ", "y"}, StatusNote(24, "The map is in the window and the page"), "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int results[2];
        ASSERT_EQ(pipe(results), 0);
        PtyChild child([&] {
            static const TestScreen screen(BlockIndex);
            frontends::terminal::TerminalHost host(HalfBlocks);
            host.ScreenModeChanged(screen.Screen());
            std::string result;
            try {
                pc::KeyPress key = host.WaitKey(screen.Screen());
                result = std::string(1, static_cast<char>(key.codes[0]));
            } catch (const pc::ResetPressed&) {
                result = "reset";
            }
            host.Finish();
            return write(results[1], result.data(), result.size()) == static_cast<ssize_t>(result.size()) ? 0 : 1;
        });
        close(results[1]);
        ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
        child.Pause(100);
        std::size_t help = std::string::npos, hidden = std::string::npos;
        for (const std::string& bytes : c.typed) {
            const std::size_t before = child.output.size();
            child.Type(bytes);
            child.Pause(bytes == "\x1b" ? 300 : 150);
            if (help == std::string::npos && child.output.find(again, before) != std::string::npos) {
                help = before;
            } else if (help != std::string::npos && hidden == std::string::npos) {
                hidden = before;
            }
        }
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        char result[8] = {};
        EXPECT_EQ(read(results[0], result, sizeof result), static_cast<ssize_t>(c.result.size()));
        close(results[0]);
        EXPECT_EQ(std::string(result), c.result);
        if (!c.shown.empty()) {
            EXPECT_NE(child.output.find(c.shown), std::string::npos);
        }
        if (c.shown == again) {
            // The keys in a box of their own, every one of them; then the
            // frame drawn whole in their place.
            ASSERT_NE(help, std::string::npos);
            for (const frontends::KeyHelp& key : frontends::KeyList(frontends::FrontEnd::Terminal)) {
                EXPECT_NE(child.output.find(key.keys, help), std::string::npos) << key.keys;
                EXPECT_NE(child.output.find(key.what, help), std::string::npos) << key.what;
            }
            EXPECT_NE(child.output.find(keys, help), std::string::npos);
            ASSERT_NE(hidden, std::string::npos);
            if (c.result != "reset") {
                const TestScreen screen(BlockIndex);
                EXPECT_NE(child.output.find(frontends::terminal::DrawTerminalFrame(screen.Screen(), 80, 23), hidden),
                          std::string::npos)
                    << "the frame was not drawn again";
            }
        }
        EXPECT_EQ(child.Settings(), child.before_);
    }
}

// The hint of the keys, asked for, goes on the status row with the first
// frame, and goes after a while; a terminal without a status row shows none.
TEST(TerminalHost, TheKeyHintIsOnTheStatusRowAtStart) {
    for (unsigned short rows : {24, 9}) {
        SCOPED_TRACE(rows);
        PtyChild child(
            [] {
                static const TestScreen screen(BlockIndex);
                frontends::terminal::TerminalHost host(HalfBlocks);
                host.ShowKeyHintAtStart();
                host.ScreenModeChanged(screen.Screen());
                host.WaitKey(screen.Screen());
                host.Finish();
                return 0;
            },
            winsize{rows, 80, 0, 0});
        ASSERT_TRUE(child.ReadUntil("\x1b[0m"));
        child.Pause(200);
        const std::string hint = StatusNote(rows, frontends::KeyHint());
        EXPECT_EQ(child.output.find(hint) != std::string::npos, rows >= 10);
        EXPECT_NE(frontends::KeyHint().find("F1 help"), std::string::npos);
        if (rows >= 10) {
            // Gone, with no key meanwhile, once its time is up.
            const std::size_t shown = child.output.find(hint);
            const auto end = std::chrono::steady_clock::now() + frontends::KeyHintTime + std::chrono::seconds(1);
            while (child.output.find(StatusNote(rows, ""), shown) == std::string::npos &&
                   std::chrono::steady_clock::now() < end)
                child.Pause(50);
            EXPECT_NE(child.output.find(StatusNote(rows, ""), shown), std::string::npos) << "the hint stays";
        }
        child.Type("x");
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status));
    }
}

// A mode in pixels asked for inside tmux: the symbols instead, said on the
// status row and, once the terminal is given back, in a line; a tmux that
// lists sixels of its own gets them.
TEST(TerminalHost, APixelModeAskedForInsideTmuxGivesSymbolsAndSaysWhy) {
    using frontends::terminal::TerminalMode;
    struct Case {
        TerminalMode asked;
        std::string answer;  // to the queries
        TerminalMode shown;
        std::string line;    // on standard error; "" for none
    };
    const std::string sixelLine =
        "pillars: PILLARS_TERMINAL=sixel: tmux passes no sixel pictures to the terminal it runs in; drawing in "
        "symbols instead\n";
    const Case cases[] = {
        {TerminalMode::Sixel, "\x1b[?62;22c", TerminalMode::Symbols, sixelLine},
        {TerminalMode::Kitty, "\x1b[?62;22c", TerminalMode::Symbols,
         "pillars: PILLARS_TERMINAL=kitty: tmux passes no kitty pictures to the terminal it runs in; drawing in "
         "symbols instead\n"},
        {TerminalMode::Sixel, "\x1b[?62;4;22c", TerminalMode::Sixel, ""},
        {TerminalMode::HalfBlocks, "", TerminalMode::HalfBlocks, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(frontends::terminal::TerminalModeName(c.asked)) + " " +
                     testing::PrintToString(c.answer));
        int results[2];
        ASSERT_EQ(pipe(results), 0);
        PtyChild child(
            [&] {
                dup2(STDOUT_FILENO, STDERR_FILENO);
                setenv("TERM", "tmux-256color", 1);
                setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
                static const TestScreen screen(BlockIndex);
                frontends::terminal::TerminalHost host(frontends::terminal::TerminalOptions{c.asked, 500});
                host.ScreenModeChanged(screen.Screen());
                const char mode = static_cast<char>(host.Mode().value_or(TerminalMode::HalfBlocks));
                host.WaitKey(screen.Screen());
                host.Finish();
                return write(results[1], &mode, 1) == 1 ? 0 : 1;
            },
            winsize{24, 80, 800, 384});
        close(results[1]);
        if (!c.answer.empty()) {
            ASSERT_TRUE(child.ReadUntil("\x1b[c"));
            child.Type(c.answer);
        }
        child.Pause(700);
        child.Type("x");
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        char mode = 0;
        EXPECT_EQ(read(results[0], &mode, 1), 1);
        close(results[0]);
        EXPECT_EQ(mode, static_cast<char>(c.shown));
        const std::size_t leave = child.output.find(LeaveAlternate);
        ASSERT_NE(leave, std::string::npos);
        if (c.line.empty()) {
            EXPECT_EQ(child.output.find("pillars: PILLARS_TERMINAL"), std::string::npos);
        } else {
            const std::size_t line = child.output.find(std::string(c.line.begin(), c.line.end() - 1));
            EXPECT_NE(line, std::string::npos) << child.output.substr(leave);
            EXPECT_GT(line, leave) << "the line went onto the picture";
            EXPECT_NE(child.output.find("; symbols instead"), std::string::npos) << "not on the status row";
        }
    }
}

// ---- A burst of keys over a slow link ------------------------------------

constexpr int BurstKeys = 50, BurstCols = 160, BurstRows = 50;

// Frame n of a burst: the screen in five bands of rows, band b showing the
// blocks moved by the last m <= n with m % 5 == b. Each frame differs from
// the one before in one band only, so a painter that sends only what
// changed shows a wrong band if it takes a frame it never sent as shown.
TestScreen BurstFrame(int n) {
    return TestScreen([n](int x, int y) {
        int band = y / 96;
        int m = n < band ? 0 : n - (n - band) % 5;
        return BlockIndex(x + 4 * m, y);
    });
}

// Reads fd as a terminal on a slow link takes the bytes: at most perMs a
// millisecond, until nothing has come for quietMs (or the time is up).
bool ReadSlowly(int fd, std::string& out, std::size_t perMs, int quietMs, int ms = 60000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto last = std::chrono::steady_clock::now();
    std::vector<char> buffer(perMs);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now > end) return false;
        if (now - last > std::chrono::milliseconds(quietMs)) return true;
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
            last = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Burst {
    std::string picture;  // what went to the terminal between entering and leaving the alternate screen
    std::string sums;     // PILLARS_SUMS
};

// The host shows frame 0, then BurstKeys left arrows come at once, each
// taken as the program does (the frame presented, then the key read) while
// the terminal takes 1000 bytes a millisecond; once all is quiet, 'q'. The
// frames go to the terminal, or (throughPipe) to a pipe that holds 4 KB.
Burst RunBurst(const frontends::terminal::TerminalOptions& options, bool throughPipe) {
    testing_pc::WorkFolder folder;
    const std::string sums = (folder.path() / "sums.txt").string();
    int pipeEnds[2] = {-1, -1};
    if (throughPipe) {
        EXPECT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
        fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    }
    PtyChild child(
        [&] {
            if (throughPipe) dup2(pipeEnds[1], STDOUT_FILENO);
            walks::WalkSession session;
            std::string error;
            auto file = std::make_unique<output::StreamFile>();
            if (!file->Open(sums, error)) return 4;
            session.WriteSums(std::move(file), sums);
            frontends::terminal::TerminalHost host(options);
            frontends::WalkHost walkHost(host, session);
            TestScreen screen = BurstFrame(0);
            walkHost.ScreenModeChanged(screen.Screen());
            for (int n = 0;; ++n) {
                walkHost.FramePresented(screen.Screen());
                pc::KeyPress key = walkHost.WaitKey(screen.Screen());
                if (n == BurstKeys) break;
                if (key.count != 2 || key.codes[1] != 75) return 3;
                screen = BurstFrame(n + 1);
            }
            pc::Screen text = screen.Screen();
            text.graphics = false;
            walkHost.ScreenModeChanged(text);
            host.Finish();
            return session.Finish() ? 0 : 2;
        },
        winsize{BurstRows, BurstCols, 0, 0});
    if (throughPipe) close(pipeEnds[1]);
    const int from = throughPipe ? pipeEnds[0] : child.Master();
    std::string output;
    Burst burst;
    EXPECT_TRUE(ReadSlowly(from, output, 1 << 20, 300));  // the first frame
    std::string keys;
    for (int i = 0; i < BurstKeys; ++i) keys += "\x1b[D";
    child.Type(keys);
    EXPECT_TRUE(ReadSlowly(from, output, 1000, 500));
    child.Type("q");
    EXPECT_TRUE(ReadSlowly(from, output, 1 << 20, 300));
    int status = child.Wait();
    if (throughPipe) {
        ReadSlowly(from, output, 1 << 20, 50);
        close(pipeEnds[0]);
    } else {
        output += child.output;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::size_t enter = output.find(EnterAlternate), leave = output.find(LeaveAlternate);
    EXPECT_NE(enter, std::string::npos);
    EXPECT_NE(leave, std::string::npos);
    if (enter == std::string::npos || leave == std::string::npos) return burst;
    std::size_t start = enter + frontends::terminal::EnterSequence.size();
    std::size_t end = output.rfind(frontends::terminal::LeaveSequence, leave);
    burst.picture = output.substr(start, end - start);
    std::FILE* file = std::fopen(sums.c_str(), "r");
    EXPECT_NE(file, nullptr);
    if (file) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) burst.sums.append(buffer, n);
        std::fclose(file);
    }
    return burst;
}

// The sums of frames 0 to BurstKeys, as PILLARS_SUMS has every presented frame.
std::string BurstSums() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&text, &size);
    for (int n = 0; n <= BurstKeys; ++n) pictures::WriteSumLine(file, static_cast<std::uint64_t>(n), BurstFrame(n).Screen());
    std::fclose(file);
    std::string sums(text, size);
    std::free(text);
    return sums;
}

// What the terminal shows in the end of bytes that place the cursor and
// then write along a row, as both character painters do, each piece whole:
// the last text written at each place.
std::map<std::string, std::string> FinalRows(const std::string& bytes) {
    std::map<std::string, std::string> rows;
    std::string place;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t start = bytes.find("\x1b[", i), end = start;
        while (start != std::string::npos) {
            end = start + 2;
            while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
            if (end < bytes.size() && bytes[end] == 'H') break;
            start = bytes.find("\x1b[", start + 1);
        }
        if (!place.empty()) rows[place] = bytes.substr(i, start == std::string::npos ? std::string::npos : start - i);
        if (start == std::string::npos) break;
        place = bytes.substr(start + 2, end - start - 2);
        i = end + 1;
    }
    return rows;
}

const frontends::terminal::TerminalGeometry BurstGeometry{BurstCols, BurstRows, 0, 0};

// The status row written anew, blank, as the host does after a frame drawn
// whole: the cursor and attributes kept, the last row erased in plain ones.
std::string BlankStatusRow(int rows) {
    return "\x1b" "7\x1b[" + std::to_string(rows) + ";1H\x1b[0m\x1b[2K\x1b" "8";
}

// The picture's bytes without the blank status row, which comes once,
// after the first frame.
std::string WithoutBlankStatusRow(std::string picture) {
    const std::string blank = BlankStatusRow(BurstRows);
    std::size_t at = picture.find(blank);
    EXPECT_NE(at, std::string::npos) << "the status row was not cleared";
    if (at == std::string::npos) return picture;
    picture.erase(at, blank.size());
    EXPECT_EQ(picture.find(blank), std::string::npos) << "the status row cleared again";
    return picture;
}

// Half blocks: every frame is drawn whole, so each can be told apart. On a
// terminal the frames are written without waiting; on a pipe (standard
// output is no terminal), a piece at a time once it has room.
TEST(TerminalHost, ABurstOfKeysOverASlowLinkPaintsTheNewestFrameOnceTheLastIsTaken) {
    for (bool throughPipe : {false, true}) {
        SCOPED_TRACE(throughPipe ? "through a pipe" : "to the terminal");
        Burst burst = RunBurst(HalfBlocks, throughPipe);
        EXPECT_EQ(burst.sums, BurstSums()) << "a frame was not presented";
        burst.picture = WithoutBlankStatusRow(burst.picture);
        // The rows above the status row.
        std::vector<std::string> frames;
        for (int n = 0; n <= BurstKeys; ++n)
            frames.push_back(frontends::terminal::DrawTerminalFrame(BurstFrame(n).Screen(), BurstCols, BurstRows - 1));
        // Each frame begins at the top left cell, and there only.
        std::vector<int> painted;
        std::size_t at = 0;
        int next = 0;
        while (at < burst.picture.size()) {
            std::size_t end = burst.picture.find("\x1b[1;1H", at + 1);
            std::string piece = burst.picture.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (next <= BurstKeys && frames[static_cast<std::size_t>(next)] != piece) ++next;
            ASSERT_LE(next, BurstKeys) << "piece " << painted.size() << " is no frame that came later, or is cut";
            painted.push_back(next);
            at = end == std::string::npos ? burst.picture.size() : end;
        }
        ASSERT_FALSE(painted.empty());
        EXPECT_EQ(painted.front(), 0);
        EXPECT_EQ(painted.back(), BurstKeys) << "the terminal is left showing an earlier frame";
        EXPECT_LT(painted.size(), static_cast<std::size_t>(BurstKeys / 2))
            << "frames the terminal had not begun to take were painted all the same";
    }
}

// Symbols send only the rows that changed: each frame painted is measured
// against what was sent, never against a frame that was skipped.
TEST(TerminalHost, ABurstOfKeysOverASlowLinkLeavesTheLastFrameInRowsSentOnlyWhenChanged) {
    const frontends::terminal::TerminalOptions symbols{frontends::terminal::TerminalMode::Symbols, 300, frontends::terminal::ColourDepth::Direct};
    Burst burst = RunBurst(symbols, false);
    EXPECT_EQ(burst.sums, BurstSums()) << "a frame was not presented";
    auto painter = frontends::terminal::MakeSymbolPainter(frontends::terminal::ColourDepth::Direct);
    std::size_t everyFrame = 0;
    for (int n = 0; n < BurstKeys; ++n) everyFrame += painter->Paint(BurstFrame(n).Screen(), BurstGeometry, n == 0).size();
    auto fresh = frontends::terminal::MakeSymbolPainter(frontends::terminal::ColourDepth::Direct);
    const std::string last = fresh->Paint(BurstFrame(BurstKeys).Screen(), BurstGeometry, true);
    everyFrame += painter->Paint(BurstFrame(BurstKeys).Screen(), BurstGeometry, false).size();
    std::map<std::string, std::string> shown = FinalRows(WithoutBlankStatusRow(burst.picture)), wanted = FinalRows(last);
    EXPECT_EQ(shown.size(), wanted.size());
    int wrong = 0;
    for (const auto& [place, text] : wanted) wrong += shown[place] != text;
    EXPECT_EQ(wrong, 0) << "rows the terminal is left showing differ from the last frame's";
    EXPECT_LT(burst.picture.size(), everyFrame / 2) << "frames the terminal had not begun to take were painted all the same";
}

TEST(TerminalHost, NothingIsDrawnBeforeTheGraphicsMode) {
    PtyChild child([] {
        frontends::terminal::TerminalHost host(HalfBlocks);
        host.Output("Hiba\r\n");
        host.Finish();
        return 0;
    });
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(child.output.find("Hiba"), std::string::npos);
    EXPECT_EQ(child.output.find('\x1b'), std::string::npos) << "the terminal was drawn on";
}

// ---- Asking the terminal ------------------------------------------------------

// The terminal as the environment tells of it, the same in every run.
void PlainXterm() {
    setenv("TERM", "xterm", 1);
    for (const char* name : {"TMUX", "STY", "TERM_PROGRAM", "KITTY_WINDOW_ID", "COLORTERM", "VTE_VERSION"}) unsetenv(name);
}

TEST(TerminalHost, TheTerminalsAnswerPicksTheModeAndKeysTypedMeanwhileAreKept) {
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    PtyChild child([&] {
        PlainXterm();
        static const TestScreen screen(BlockIndex);
        frontends::terminal::TerminalHost host(frontends::terminal::TerminalOptions{std::nullopt, 10000});
        host.ScreenModeChanged(screen.Screen());
        pc::KeyPress key = host.WaitKey(screen.Screen());
        char report[2] = {static_cast<char>(host.Mode().value_or(frontends::terminal::TerminalMode::HalfBlocks)),
                          static_cast<char>(key.codes[0])};
        host.Finish();
        return write(results[1], report, 2) == 2 ? 0 : 1;
    });
    close(results[1]);
    ASSERT_TRUE(child.ReadUntil("\x1b[c")) << "no device attributes query";
    for (const char* query : {"\x1b[16t", "\x1b[?1;1;0S", "\x1bP$qm\x1b\\"})
        EXPECT_NE(child.output.find(query), std::string::npos) << query;
    child.Type("x");  // typed before the answer
    child.Type("\x1b[?63;1;2;4;6;9;15;22c");
    ASSERT_TRUE(child.ReadUntil("\x1bP0;1;0q")) << "no sixel image";
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char report[2] = {};
    ASSERT_EQ(read(results[0], report, 2), 2);
    close(results[0]);
    EXPECT_EQ(report[0], static_cast<char>(frontends::terminal::TerminalMode::Sixel));
    EXPECT_EQ(report[1], 'x') << "the key typed while the terminal answered is lost";
    EXPECT_EQ(child.Settings(), child.before_);
}

TEST(TerminalHost, ASilentTerminalGetsSymbolsInTheColoursItsNameTells) {
    // TERM=xterm tells of 256 colours; a terminal that says it keeps 24-bit
    // ones gets those.
    for (bool answersColour : {false, true}) {
        SCOPED_TRACE(answersColour ? "24-bit colour answered" : "no answer");
        PtyChild child([] {
            PlainXterm();
            static const TestScreen screen(BlockIndex);
            frontends::terminal::TerminalHost host(frontends::terminal::TerminalOptions{std::nullopt, 300});
            host.ScreenModeChanged(screen.Screen());
            host.WaitKey(screen.Screen());  // the frame is painted
            bool symbols = host.Mode() == frontends::terminal::TerminalMode::Symbols;
            host.Finish();
            return symbols ? 0 : 1;
        });
        ASSERT_TRUE(child.ReadUntil("\x1b[c"));
        if (answersColour) child.Type("\x1bP1$r0;48:2::1:2:3m\x1b\\");
        child.Type("x");
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not drawn in symbols";
        std::size_t picture = child.output.find("\x1b[?1049h");
        std::string drawn = child.output.substr(child.output.find("\x1b[c", picture));
        EXPECT_EQ(drawn.find("38;2;") != std::string::npos, answersColour);
        EXPECT_EQ(drawn.find("38;5;") != std::string::npos, !answersColour);
    }
}

// A terminal whose sizes are past belief, from the kernel or in answer to
// the queries: a clear mode, chosen or as asked, drawn at the cost of a real
// terminal. A claimed 65535x65535 pixels cost the kitty and iTerm2 modes
// gigabytes and minutes (iTerm2's ended in a crash), a cell of
// 2147483647x2147483647 pixels an overflow and a crash.
TEST(TerminalHost, ATerminalClaimingSizesPastBeliefGetsAClearModeAtLittleCost) {
    const winsize lyingKernel{24, 80, 65535, 65535};
    const winsize noPixels{24, 80, 0, 0};
    using frontends::terminal::TerminalMode;
    struct Case {
        const char* name;
        winsize size;
        const char* term;
        std::optional<TerminalMode> asked;
        std::string answers;  // before the device attributes
        std::string attributes;
        TerminalMode expected;
    };
    const Case cases[] = {
        {"the kernel's 65535x65535 pixels, kitty confirmed", lyingKernel, "xterm-kitty", std::nullopt,
         "\x1b_Gi=31;OK\x1b\\", "\x1b[?62;22c", TerminalMode::Symbols},
        {"the kernel's 65535x65535 pixels, sixel listed", lyingKernel, "xterm", std::nullopt, "", "\x1b[?63;4c",
         TerminalMode::Symbols},
        {"the kernel's 65535x65535 pixels, kitty asked for", lyingKernel, "xterm", TerminalMode::Kitty, "",
         "\x1b[?62c", TerminalMode::Kitty},
        {"the kernel's 65535x65535 pixels, iTerm2 asked for", lyingKernel, "xterm", TerminalMode::Iterm, "",
         "\x1b[?62c", TerminalMode::Iterm},
        {"a cell of 2147483647 pixels, sixel listed", noPixels, "xterm", std::nullopt, "\x1b[6;2147483647;2147483647t",
         "\x1b[?63;4c", TerminalMode::Symbols},
        {"a cell of 2147483647 pixels, sixel asked for", noPixels, "xterm", TerminalMode::Sixel,
         "\x1b[6;2147483647;2147483647t", "\x1b[?63;4c", TerminalMode::Sixel},
        {"a cell of 5000x5000 pixels, kitty asked for", noPixels, "xterm", TerminalMode::Kitty, "\x1b[6;5000;5000t",
         "\x1b[?62c", TerminalMode::Kitty},
        {"a cell of 5000x5000 pixels, iTerm2 asked for", noPixels, "xterm", TerminalMode::Iterm, "\x1b[6;5000;5000t",
         "\x1b[?62c", TerminalMode::Iterm},
        {"an area of 2147483647 pixels, kitty asked for", noPixels, "xterm", TerminalMode::Kitty,
         "\x1b[4;2147483647;2147483647t", "\x1b[?62c", TerminalMode::Kitty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int results[2];
        ASSERT_EQ(pipe(results), 0);
        auto start = std::chrono::steady_clock::now();
        PtyChild child(
            [&] {
                PlainXterm();
                setenv("TERM", c.term, 1);
                static const TestScreen screen(BlockIndex);
                frontends::terminal::TerminalHost host(frontends::terminal::TerminalOptions{c.asked, 5000});
                host.ScreenModeChanged(screen.Screen());
                char mode = static_cast<char>(host.Mode().value_or(TerminalMode::HalfBlocks));
                host.Finish();
                return write(results[1], &mode, 1) == 1 ? 0 : 1;
            },
            c.size);
        close(results[1]);
        ASSERT_TRUE(child.ReadUntil("\x1b[c")) << "no device attributes query";
        child.Type(c.answers + c.attributes);
        int status = child.Wait();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
        EXPECT_EQ(WEXITSTATUS(status), 0);
        char mode = 0;
        ASSERT_EQ(read(results[0], &mode, 1), 1);
        close(results[0]);
        EXPECT_EQ(mode, static_cast<char>(c.expected));
        // A frame of a terminal this size, not of what it claimed.
        EXPECT_LT(child.output.size(), 8u << 20);
        EXPECT_LT(seconds, 4.0);
        EXPECT_NE(child.output.find(LeaveAlternate), std::string::npos);
    }
}

// What a call writes on standard error.
std::string StandardErrorOf(const std::function<void()>& call) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    return text;
}

TEST(TerminalOptionsFromEnvironment, PillarsTerminalNamesTheModeAnythingElseIsOneLine) {
    struct Case {
        const char* value;  // nullptr: unset
        std::optional<frontends::terminal::TerminalMode> mode;
        bool warns;
        const char* shown = nullptr;  // the value as the line shows it, where not as it is
    };
    const Case cases[] = {
        {nullptr, std::nullopt, false},
        {"", std::nullopt, false},
        {"kitty", frontends::terminal::TerminalMode::Kitty, false},
        {"halfblocks", frontends::terminal::TerminalMode::HalfBlocks, false},
        {"sixels", std::nullopt, true},
        {"Symbols", std::nullopt, true},
        // An escape sequence in it reaches the terminal as text.
        {"\x1b]0;title\x07sixel", std::nullopt, true, "\\x1b]0;title\\x07sixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) setenv("PILLARS_TERMINAL", c.value, 1);
        else unsetenv("PILLARS_TERMINAL");
        frontends::terminal::TerminalOptions options;
        std::string err = StandardErrorOf([&] { options = frontends::terminal::TerminalOptionsFromEnvironment(); });
        EXPECT_EQ(options.mode, c.mode);
        if (c.warns) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_TRUE(err.starts_with("pillars: PILLARS_TERMINAL=" + std::string(c.shown ? c.shown : c.value) + " "))
                << err;
            EXPECT_TRUE(err.ends_with("\n"));
        } else {
            EXPECT_EQ(err, "");
        }
    }
    unsetenv("PILLARS_TERMINAL");
}

}  // namespace
