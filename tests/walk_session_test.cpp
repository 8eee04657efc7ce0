// What pillars does with walks beside the screen: which keys --play leaves
// to the keyboard, when the walk's keys are due, and the walk and the
// frames' sums written as the program goes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pictures/capture.h"
#include "walks/session.h"
#include "pc_test_support.h"

using frontend::ScriptedKey;
using frontend::WalkSession;
using namespace std::chrono_literals;

namespace {

const pc::KeyPress Up = pc::KeyPress::Extended(72), Left = pc::KeyPress::Extended(75);

std::vector<ScriptedKey> Walk(const std::string& text) {
    std::string error;
    auto keys = frontend::ParseWalk(text, error);
    EXPECT_TRUE(keys) << error;
    return keys ? *keys : std::vector<ScriptedKey>{};
}

std::string Tokens(const std::vector<ScriptedKey>& keys) {
    std::string text;
    for (const ScriptedKey& k : keys) text += frontend::KeyToken(k.key) + "*" + std::to_string(k.count) + " ";
    return text;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WalkSession, PlayingLeavesTheWalksLastEscapesToTheKeyboard) {
    const std::pair<const char*, const char*> cases[] = {
        {"up*3 left esc", "up*3 left*1 "},           // as a recorded walk ends
        {"up esc*3", "up*1 "},                       // every Escape at the end
        {"up ext:27", "up*1 "},                      // the extended key that ends the loop too
        {"up esc up", "up*1 esc*1 up*1 "},           // one in the middle ends the program there
        {"esc", ""},                                 // nothing to play
        {"up code:27*2 up*0", "up*1 "},              // code:27 is Escape
        {"up ext:28", "up*1 ext:28*1 "},             // another extended key is a key
        {"", ""},
    };
    for (auto [walk, played] : cases) {
        SCOPED_TRACE(walk);
        EXPECT_EQ(Tokens(frontend::WithoutFinalEnd(Walk(walk))), played);
    }
    EXPECT_TRUE(frontend::EndsTheWalk(pc::EscapeKey));
    EXPECT_TRUE(frontend::EndsTheWalk(pc::KeyPress::Extended(27)));
    EXPECT_FALSE(frontend::EndsTheWalk(pc::KeyPress::Char(0)));
    EXPECT_FALSE(frontend::EndsTheWalk(Up));

    WalkSession onlyEscape;
    onlyEscape.Play(Walk("esc"), 15, "walk.txt");
    EXPECT_FALSE(onlyEscape.Playing());
}

TEST(WalkSession, KeysComeAPeriodApartAndALateOneDelaysTheRest) {
    WalkSession session;
    session.Play(Walk("up*2 left esc"), 10, "walk.txt");
    ASSERT_TRUE(session.Playing());
    EXPECT_EQ(session.PlayName(), "walk.txt");
    const auto t0 = WalkSession::Clock::now();
    // The first key a period after the first frame is shown.
    EXPECT_EQ(session.NextDue(t0), t0 + 100ms);
    EXPECT_FALSE(session.TakeDue(t0 + 99ms));
    auto key = session.TakeDue(t0 + 100ms);
    ASSERT_TRUE(key);
    EXPECT_TRUE(frontend::SameKey(*key, Up));
    EXPECT_EQ(session.NextDue(t0 + 100ms), t0 + 200ms);
    // Late (a slow frame): the next one is a whole period after it, no burst.
    key = session.TakeDue(t0 + 350ms);
    ASSERT_TRUE(key);
    EXPECT_TRUE(frontend::SameKey(*key, Up));
    EXPECT_FALSE(session.TakeDue(t0 + 400ms));
    key = session.TakeDue(t0 + 450ms);
    ASSERT_TRUE(key);
    EXPECT_TRUE(frontend::SameKey(*key, Left));
    // The final Escape is the keyboard's.
    EXPECT_FALSE(session.Playing());
    EXPECT_FALSE(session.NextDue(t0 + 450ms));
    EXPECT_FALSE(session.TakeDue(t0 + 10s));
}

TEST(WalkSession, AKeyFromTheKeyboardStopsTheWalk) {
    WalkSession session;
    session.Play(Walk("up*100"), 1000, "walk.txt");
    const auto t0 = WalkSession::Clock::now();
    ASSERT_TRUE(session.NextDue(t0));
    session.StopPlaying();
    EXPECT_FALSE(session.Playing());
    EXPECT_FALSE(session.NextDue(t0));
    EXPECT_FALSE(session.TakeDue(t0 + 1s));
}

TEST(WalkSession, RecordsTheKeysTakenAndTheSumsOfTheFrames) {
    testing_pc::WorkFolder folder;
    std::string error;
    WalkSession session;
    auto file = frontend::WalkFile::Create("walk.txt", error);
    ASSERT_TRUE(file) << error;
    session.Record(std::move(file));
    std::FILE* sums = std::fopen("sums.txt", "w");
    ASSERT_TRUE(sums);
    session.WriteSums(sums, "sums.txt");

    std::vector<std::uint8_t> pixels(640 * 480, 3);
    std::uint8_t dac[768] = {};
    pc::Screen screen{true, pixels.data(), dac, true};
    std::string expected;
    frontend::WalkRecorder recorder;
    int n = 0;
    for (pc::KeyPress key : {Up, Up, Left, pc::EscapeKey}) {
        session.Presented(screen);
        char line[32];
        std::snprintf(line, sizeof line, "%d %08x\n", n, frontend::ScreenCrc(screen));
        expected += line;
        pixels[++n] = 9;  // each frame unlike the last
        session.Taken(key);
        recorder.Press(key);
        // Every key reaches the file at once.
        EXPECT_EQ(ReadAll("walk.txt"), recorder.Text());
        EXPECT_EQ(ReadAll("sums.txt"), expected);
    }
    EXPECT_TRUE(session.Finish());
    EXPECT_EQ(session.TakeNotes(), "");
    EXPECT_EQ(ReadAll("walk.txt"), frontend::WalkRecorder::DefaultHeader + std::string("up*2\nleft\nesc\n"));
}

TEST(WalkSession, SumsThatCannotBeWrittenAreSaidOnceAndFail) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    WalkSession session;
    session.WriteSums(full, "/dev/full");
    std::vector<std::uint8_t> pixels(640 * 480, 0);
    std::uint8_t dac[768] = {};
    pc::Screen screen{true, pixels.data(), dac, true};
    session.Presented(screen);
    session.Presented(screen);
    std::string notes = session.TakeNotes();
    EXPECT_EQ(notes, "pillars: /dev/full: No space left on device: the frames' sums are not all written\n");
    EXPECT_FALSE(session.Finish());
    EXPECT_EQ(session.TakeNotes(), "");
}

}  // namespace
