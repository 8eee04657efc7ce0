// What pillars does with walks beside the screen: which keys --play leaves
// to the keyboard, when the walk's keys are due, and the walk and the
// frames' sums written as the program goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "frontends/keyboard_host.h"
#include "pc_test_support.h"
#include "pictures/capture.h"
#include "walk_support.h"
#include "walks/session.h"

using frontends::KeyboardHost;
using walks::ScriptedKey;
using walks::WalkSession;
using namespace std::chrono_literals;

namespace {

const pc::KeyPress Up = pc::KeyPress::Extended(72), Left = pc::KeyPress::Extended(75);

std::vector<ScriptedKey> Walk(const std::string& text) {
    std::string error;
    auto keys = walks::ParseWalk(text, error);
    EXPECT_TRUE(keys) << error;
    return keys ? *keys : std::vector<ScriptedKey>{};
}

std::string Tokens(const std::vector<ScriptedKey>& keys) {
    std::string text;
    for (const ScriptedKey& k : keys) text += walks::KeyToken(k.key) + "*" + std::to_string(k.count) + " ";
    return text;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::unique_ptr<output::StreamFile> Opened(const std::string& path) {
    auto file = std::make_unique<output::StreamFile>();
    std::string error;
    EXPECT_TRUE(file->Open(path, error)) << error;
    return file;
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
        EXPECT_EQ(Tokens(walks::WithoutFinalEnd(Walk(walk))), played);
    }
    EXPECT_TRUE(walks::EndsTheWalk(pc::EscapeKey));
    EXPECT_TRUE(walks::EndsTheWalk(pc::KeyPress::Extended(27)));
    EXPECT_FALSE(walks::EndsTheWalk(pc::KeyPress::Char(0)));
    EXPECT_FALSE(walks::EndsTheWalk(Up));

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
    EXPECT_TRUE(walks::SameKey(*key, Up));
    EXPECT_EQ(session.NextDue(t0 + 100ms), t0 + 200ms);
    // Late (a slow frame): the next one is a whole period after it, no burst.
    key = session.TakeDue(t0 + 350ms);
    ASSERT_TRUE(key);
    EXPECT_TRUE(walks::SameKey(*key, Up));
    EXPECT_FALSE(session.TakeDue(t0 + 400ms));
    key = session.TakeDue(t0 + 450ms);
    ASSERT_TRUE(key);
    EXPECT_TRUE(walks::SameKey(*key, Left));
    // The final Escape is the keyboard's.
    EXPECT_FALSE(session.Playing());
    EXPECT_FALSE(session.NextDue(t0 + 450ms));
    EXPECT_FALSE(session.TakeDue(t0 + 10s));
}

// Without --rate a walk plays at its own times, each key its time after
// the one before was due: a key handed out a little late (the wait for
// the keyboard wakes up late) keeps the walk's pace, a slow frame delays
// the rest.
TEST(WalkSession, AWalkWithTimesPlaysAtThem) {
    WalkSession session;
    session.Play(Walk("wait:0.5 up*3@0.1/2 wait:1.25 left up esc"), std::nullopt, "walk.txt");
    const auto t0 = WalkSession::Clock::now();
    EXPECT_EQ(session.NextDue(t0), t0 + 500ms);
    EXPECT_FALSE(session.TakeDue(t0 + 499ms));
    ASSERT_TRUE(session.TakeDue(t0 + 505ms));
    // Its group's second press at once, from when the first was due.
    EXPECT_EQ(session.NextDue(t0 + 505ms), t0 + 500ms);
    ASSERT_TRUE(session.TakeDue(t0 + 506ms));
    EXPECT_EQ(session.NextDue(t0 + 506ms), t0 + 600ms);
    // 30 ms late: from then on.
    ASSERT_TRUE(session.TakeDue(t0 + 630ms));
    EXPECT_EQ(session.NextDue(t0 + 630ms), t0 + 1880ms);
    auto key = session.TakeDue(t0 + 1880ms);
    ASSERT_TRUE(key);
    EXPECT_TRUE(walks::SameKey(*key, Left));
    // A key with no time of its own: 1/15 s on.
    const auto next = session.NextDue(t0 + 1880ms);
    ASSERT_TRUE(next);
    EXPECT_EQ(std::chrono::round<std::chrono::microseconds>(*next - t0), 1946667us);
    ASSERT_TRUE(session.TakeDue(*next));
    EXPECT_FALSE(session.Playing()) << "the final Escape is the keyboard's";

    // --rate sets its own pace.
    WalkSession even;
    even.Play(Walk("wait:5 up wait:9 left"), 4, "walk.txt");
    EXPECT_EQ(even.NextDue(t0), t0 + 250ms);
    ASSERT_TRUE(even.TakeDue(t0 + 250ms));
    EXPECT_EQ(even.NextDue(t0 + 250ms), t0 + 500ms);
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
    WriteText("walk.txt", "old walk\n");
    WriteText("sums.txt", "old sums\n");
    auto file = walks::WalkFile::Create("walk.txt", error);
    ASSERT_TRUE(file) << error;
    session.Record(std::move(file));
    session.WriteSums(Opened("sums.txt"), "sums.txt");
    // Until the first frame the old files stay.
    EXPECT_EQ(ReadAll("walk.txt"), "old walk\n");
    EXPECT_EQ(ReadAll("sums.txt"), "old sums\n");

    std::vector<std::uint8_t> pixels(640 * 480, 3);
    std::uint8_t dac[768] = {};
    pc::Screen screen{true, pixels.data(), dac, true};
    std::string expected;
    walks::WalkRecorder recorder;
    int n = 0;
    // Each key taken some time after the first frame was on screen.
    const auto t0 = WalkSession::Clock::now();
    const std::pair<pc::KeyPress, std::chrono::milliseconds> taken[] = {
        {Up, 500ms}, {Up, 800ms}, {Left, 2004ms}, {pc::EscapeKey, 2254ms}};
    for (auto [key, at] : taken) {
        session.Presented(screen);
        if (n == 0) {
            EXPECT_FALSE(session.NextDue(t0)) << "the frame on screen; no walk played";
        }
        char line[32];
        std::snprintf(line, sizeof line, "%d %08x\n", n, pictures::ScreenCrc(screen));
        expected += line;
        pixels[++n] = 9;  // each frame unlike the last
        session.Taken(key, t0 + at);
        recorder.Press(key, static_cast<walks::Ticks>(at.count() * 30));
        // Every key reaches the file at once.
        EXPECT_EQ(ReadAll("walk.txt"), recorder.Text());
        EXPECT_EQ(ReadAll("sums.txt"), expected);
    }
    EXPECT_TRUE(session.Finish());
    EXPECT_EQ(session.TakeMessages(), "");
    EXPECT_EQ(ReadAll("walk.txt"),
              walks::WalkRecorder::DefaultHeader + std::string("wait:0.5 up*2@0.3\nwait:1.2 left\nwait:0.25 esc\n"));
}

TEST(WalkSession, SumsThatCannotBeWrittenAreSaidOnceAndFail) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    WalkSession session;
    session.WriteSums(Opened("/dev/full"), "/dev/full");
    std::vector<std::uint8_t> pixels(640 * 480, 0);
    std::uint8_t dac[768] = {};
    pc::Screen screen{true, pixels.data(), dac, true};
    session.Presented(screen);
    session.Presented(screen);
    std::string messages = session.TakeMessages();
    EXPECT_EQ(messages, "pillars: /dev/full: No space left on device: the frames' sums are not all written\n");
    EXPECT_FALSE(session.Finish());
    EXPECT_EQ(session.TakeMessages(), "");
}

// A walk due at a fixed time.
class DueAt : public KeyboardHost::PlayingWalk {
public:
    explicit DueAt(std::optional<KeyboardHost::Clock::time_point> due) : due_(due) {}
    std::optional<KeyboardHost::Clock::time_point> Due() override { return due_; }
    std::string_view Name() const override { return "walk.txt"; }

private:
    std::optional<KeyboardHost::Clock::time_point> due_;
};

TEST(PlayingWalk, AWaitStepEndsWhenTheKeyIsDueAndTakesAtMostASecond) {
    const auto now = KeyboardHost::Clock::now();
    EXPECT_EQ(DueAt(std::nullopt).WaitMs(), -1) << "no walk: no limit";
    EXPECT_EQ(DueAt(now).WaitMs(), std::nullopt);
    EXPECT_EQ(DueAt(now - 1s).WaitMs(), std::nullopt);
    EXPECT_EQ(DueAt(now + 1h).WaitMs(), 1000);
    std::optional<int> soon = DueAt(now + 500ms).WaitMs();
    ASSERT_TRUE(soon);
    EXPECT_LE(*soon, 500);
    EXPECT_GE(*soon, 400);
    // Never a wait of 0 ms while the key is not yet due: it would spin.
    EXPECT_EQ(DueAt(KeyboardHost::Clock::now() + 10us).WaitMs().value_or(1), 1);
}

// A front end whose keyboard has a key, or none, for each wait in turn;
// with none it waits until the walk's key is due, or gives Escape when no
// walk is played. It keeps what the walk host told it.
class ScriptedKeyboard : public KeyboardHost {
public:
    explicit ScriptedKeyboard(std::vector<std::optional<pc::KeyPress>> keys) : keys_(std::move(keys)) {}
    std::vector<std::string> names;  // the walk's name at each wait
    int stopped = 0;
    int frames = 0;
    std::string messages;

    void FramePresented(const pc::Screen&) override { ++frames; }
    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen&, PlayingWalk& walk) override {
        names.emplace_back(walk.Name());
        std::optional<pc::KeyPress> key = next_ < keys_.size() ? keys_[next_++] : std::nullopt;
        if (key) return key;
        while (std::optional<int> ms = walk.WaitMs()) {
            if (*ms < 0) return pc::EscapeKey;
            std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
        }
        return std::nullopt;
    }
    void WalkStopped() override { ++stopped; }
    void WriteMessages(std::string_view lines) override { messages += lines; }

private:
    std::vector<std::optional<pc::KeyPress>> keys_;
    std::size_t next_ = 0;
};

struct WalkHostCase {
    const char* name;
    const char* walk;
    std::vector<std::optional<pc::KeyPress>> keyboard;  // nothing: the walk's key
    std::string taken;                                  // the keys the program gets
    std::vector<std::string> names;                     // the walk's name at each wait
};

TEST(WalkHost, PlaysTheWalkThroughTheFrontEndsWaitsUntilTheKeyboardTakesOver) {
    const pc::KeyPress X = pc::KeyPress::Char('x');
    const std::string walk = "walk.txt";
    const WalkHostCase cases[] = {
        {"the walk to its end, then the keyboard", "up left", {}, "up left esc ", {walk, walk, ""}},
        {"a key takes over", "up*5", {std::nullopt, X}, "up x esc ", {walk, walk, ""}},
        {"a key before the first", "up*5", {X, Left}, "x left esc ", {walk, "", ""}},
        {"no walk", "esc", {X}, "x esc ", {"", ""}},
    };
    for (const WalkHostCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkSession session;
        session.Play(Walk(c.walk), 1000, walk);
        const bool played = session.Playing();
        ScriptedKeyboard keyboard(c.keyboard);
        frontends::WalkHost host(keyboard, session);
        std::vector<std::uint8_t> pixels(640 * 480, 1);
        std::uint8_t dac[768] = {};
        pc::Screen screen{true, pixels.data(), dac, true};
        std::string taken;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            host.FramePresented(screen);
            taken += walks::KeyToken(host.WaitKey(screen)) + " ";
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(keyboard.names, c.names);
        EXPECT_EQ(keyboard.stopped, played ? 1 : 0) << "told of the walk's end once";
        EXPECT_EQ(keyboard.frames, static_cast<int>(c.names.size()));
        EXPECT_FALSE(session.Playing());
    }
}

TEST(WalkHost, RecordsAndSumsAndHandsItsNotesToTheFrontEnd) {
    testing_pc::WorkFolder folder;
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::string error;
    WalkSession session;
    auto file = walks::WalkFile::Create("walk.txt", error);
    ASSERT_TRUE(file) << error;
    session.Record(std::move(file));
    session.WriteSums(Opened("/dev/full"), "/dev/full");
    session.Play(Walk("up"), 1000, "played.txt");
    ScriptedKeyboard keyboard({std::nullopt, Left});
    frontends::WalkHost host(keyboard, session);
    std::vector<std::uint8_t> pixels(640 * 480, 1);
    std::uint8_t dac[768] = {};
    pc::Screen screen{true, pixels.data(), dac, true};
    host.FramePresented(screen);
    EXPECT_EQ(keyboard.messages, "pillars: /dev/full: No space left on device: the frames' sums are not all written\n")
        << "the note waited for the next key";
    host.WaitKey(screen);
    host.FramePresented(screen);
    host.WaitKey(screen);
    EXPECT_TRUE(testing_walks::IsRecordingOf(ReadAll("walk.txt"),
                                             walks::WalkRecorder::DefaultHeader + std::string("up\nleft\n")));
    EXPECT_FALSE(session.Finish());
    EXPECT_EQ(session.TakeMessages(), "") << "the messages were the front end's already";
}

}  // namespace
