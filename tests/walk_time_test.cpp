// The times in walks: the tokens read (wait:S, @S), the times written as
// keys are taken (to the hundredth, runs of a held key paced), and the
// clips pillars-snap makes at a walk's times (rounded to the GIF's
// hundredths so that they keep pace, frames too short to show merged
// with the next).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gif_reader.h"
#include "pc_test_support.h"
#include "png_test_support.h"
#include "run_program.h"
#include "walks/key_tokens.h"
#include "walks/walk_file.h"

using namespace testing_pc;
namespace fs = std::filesystem;
using walks::Ticks;

namespace {

const pc::KeyPress Up = pc::KeyPress::Extended(72), Left = pc::KeyPress::Extended(75),
                   Right = pc::KeyPress::Extended(77);

constexpr Ticks Ms(double ms) { return static_cast<Ticks>(ms * 30 + 0.5); }

// Each press of a walk and when it comes after the one before, then the
// delay of the Escape the keyboard gives at its end.
struct Timed {
    std::vector<std::string> tokens;
    std::vector<Ticks> delays;
};

Timed TimesOf(const std::vector<walks::ScriptedKey>& keys) {
    Timed timed;
    std::uint64_t presses = 0;
    for (const walks::ScriptedKey& k : keys) presses += k.count;
    walks::KeyFeed feed(keys);
    Ticks before = 0;
    for (std::uint64_t i = 0; i <= presses; ++i) {
        const pc::KeyPress key = feed.Next();
        timed.tokens.push_back(i < presses ? walks::KeyToken(key) : "end");
        timed.delays.push_back(feed.Now() - before);
        before = feed.Now();
    }
    return timed;
}

TEST(WalkTimes, ReadAsTheTokensSay) {
    using walks::DefaultPace;
    struct Case {
        const char* text;
        bool timed;
        std::vector<std::string> tokens;  // the presses, then the end
        std::vector<Ticks> delays;
    };
    const Case cases[] = {
        {"up left", false, {"up", "left", "end"}, {DefaultPace, DefaultPace, DefaultPace}},
        {"wait:0.5 up", true, {"up", "end"}, {Ms(500), DefaultPace}},
        {"wait:1.2 up*3@0.05", true, {"up", "up", "up", "end"}, {Ms(1200), Ms(50), Ms(50), DefaultPace}},
        {"up*2@0.0333", true, {"up", "up", "end"}, {Ms(33.3), Ms(33.3), DefaultPace}},
        {"up@0.25", true, {"up", "end"}, {Ms(250), DefaultPace}},
        // Waits add up, across lines and keys without presses.
        {"wait:0.25\nwait:0.5 up*0@3 right", true, {"right", "end"}, {Ms(750), DefaultPace}},
        // A key with no time of its own comes a fifteenth of a second on.
        {"wait:0.5 up left", true, {"up", "left", "end"}, {Ms(500), DefaultPace, DefaultPace}},
        // A wait at the end: the last frame's time, until the Escape.
        {"up wait:1", true, {"up", "end"}, {DefaultPace, Ms(1000)}},
        {"wait:2", true, {"end"}, {Ms(2000)}},
        {"", false, {"end"}, {DefaultPace}},
        {"wait:0 up*3@0", true, {"up", "up", "up", "end"}, {0, 0, 0, DefaultPace}},
        // A lone @ or * is the character; a pace may follow either.
        {"@@0.5 *@0.1 @*2@0.02", true, {"@", "*", "@", "@", "end"}, {Ms(500), Ms(100), Ms(20), Ms(20), DefaultPace}},
        {"wait:99999.99 x", true, {"x", "end"}, {walks::MaxWait, DefaultPace}},
        {"x@99999.9999", true, {"x", "end"}, {walks::MaxPace, DefaultPace}},
        // Groups at a time: the first after the wait, the rest of its
        // group with it, each next group a pace on.
        {"wait:0.5 up*5@0.04/2",
         true,
         {"up", "up", "up", "up", "up", "end"},
         {Ms(500), 0, Ms(40), 0, Ms(40), DefaultPace}},
        {"up*3@0.1/3", true, {"up", "up", "up", "end"}, {Ms(100), 0, 0, DefaultPace}},
        // Comments and CR LF as anywhere in a walk file.
        {"wait:0.1 up # wait:5\r\nwait:0.2 left\r\n", true, {"up", "left", "end"}, {Ms(100), Ms(200), DefaultPace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto keys = walks::ParseWalk(c.text, error);
        ASSERT_TRUE(keys) << error;
        EXPECT_EQ(walks::IsTimed(*keys), c.timed);
        const Timed timed = TimesOf(*keys);
        EXPECT_EQ(timed.tokens, c.tokens);
        EXPECT_EQ(timed.delays, c.delays);
        // --keys reads them alike.
        if (std::string(c.text).find('#') == std::string::npos) {
            auto asKeys = walks::ParseKeys(c.text, error);
            ASSERT_TRUE(asKeys) << error;
            EXPECT_EQ(TimesOf(*asKeys).delays, c.delays);
        }
    }
    // The walk's clock holds at MaxWalkTime, whatever the waits add up to.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "wait:99999.99 ";
    std::string error;
    auto keys = walks::ParseWalk(many + "up", error);
    ASSERT_TRUE(keys) << error;
    EXPECT_EQ(TimesOf(*keys).delays.front(), walks::MaxWalkTime);
}

TEST(WalkTimes, BadTimesAreNamed) {
    const std::string wait = " (seconds to the hundredth, up to 99999.99)",
                      pace = " (S or S/N: every S seconds, to the ten-thousandth up to 99999.9999, N at a time)";
    const std::pair<const char*, std::string> cases[] = {
        {"wait:", "bad wait in key token \"wait:\"" + wait},
        {"wait:1.234", "bad wait in key token \"wait:1.234\"" + wait},
        {"wait:.5", "bad wait in key token \"wait:.5\"" + wait},
        {"wait:5.", "bad wait in key token \"wait:5.\"" + wait},
        {"wait:100000", "bad wait in key token \"wait:100000\"" + wait},
        {"wait:-1", "bad wait in key token \"wait:-1\"" + wait},
        {"wait:1e3", "bad wait in key token \"wait:1e3\"" + wait},
        {"wait:000001", "bad wait in key token \"wait:000001\"" + wait},
        {"wait:1@0.5", "bad wait in key token \"wait:1@0.5\"" + wait},
        {"up@", "bad pace in key token \"up@\"" + pace},
        {"up@0.12345", "bad pace in key token \"up@0.12345\"" + pace},
        {"up@0.5*2", "bad pace in key token \"up@0.5*2\"" + pace},
        {"up@100000", "bad pace in key token \"up@100000\"" + pace},
        {"up@0.5/0", "bad pace in key token \"up@0.5/0\"" + pace},
        {"up@0.5/", "bad pace in key token \"up@0.5/\"" + pace},
        {"up@/3", "bad pace in key token \"up@/3\"" + pace},
        {"up@0.5/3/3", "bad pace in key token \"up@0.5/3/3\"" + pace},
        {"up*@0.5", "bad repeat count in key token \"up*@0.5\""},
        {"upp@0.5", "unknown key token \"upp@0.5\""},
        {"@0.5", "unknown key token \"@0.5\""},
        {"Wait:1", "unknown key token \"Wait:1\""},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(walks::ParseWalk(std::string("up\n") + text, error));
        EXPECT_EQ(error, "line 2: " + why);
        EXPECT_FALSE(walks::ParseKeys(text, error));
        EXPECT_EQ(error, why);
    }
}

TEST(WalkTimes, SecondsAsWalkFilesWriteThem) {
    const std::pair<Ticks, const char*> waits[] = {
        {0, "wait:0"},
        {149, "wait:0"},
        {150, "wait:0.01"},
        {300, "wait:0.01"},
        {Ms(500), "wait:0.5"},
        {Ms(1200), "wait:1.2"},
        {Ms(1250), "wait:1.25"},
        {Ms(60000), "wait:60"},
        {Ms(1005), "wait:1.01"},
        {walks::MaxWait, "wait:99999.99"},
        {walks::MaxWait + 300, "wait:99999.99 wait:0.01"},
        {2 * walks::MaxWait + Ms(3000), "wait:99999.99 wait:99999.99 wait:3"},
    };
    for (const auto& [ticks, text] : waits) EXPECT_EQ(walks::WaitTokens(ticks), text) << ticks;
    const std::pair<Ticks, const char*> paces[] = {
        {0, "0"},
        {999, "0.0333"},
        {Ms(50), "0.05"},
        {Ms(60), "0.06"},
        {Ms(33), "0.033"},
        {Ms(2000), "2"},
        {walks::MaxPace, "99999.9999"},
        {1, "0"},
        {2, "0.0001"},
    };
    for (const auto& [ticks, text] : paces) EXPECT_EQ(walks::SecondsText(ticks, 4), text) << ticks;
    // Each reads back as itself.
    for (const auto& [ticks, text] : waits) {
        std::string error;
        auto keys = walks::ParseKeys(std::string(text) + " up", error);
        ASSERT_TRUE(keys) << error;
        EXPECT_EQ(TimesOf(*keys).delays.front(), walks::ToHundredths(ticks) * walks::TicksPerHundredth) << text;
    }
}

// A press and when it was taken, in milliseconds from the first frame.
struct Taken {
    pc::KeyPress key;
    double ms;
};

std::string Recorded(const std::vector<Taken>& presses) {
    walks::WalkRecorder recorder("");
    for (const Taken& p : presses) {
        const std::string before = recorder.Text().substr(0, recorder.LastLineStart());
        recorder.Press(p.key, Ms(p.ms));
        // What came before the last line never changes.
        EXPECT_EQ(recorder.Text().compare(0, before.size(), before), 0);
    }
    return recorder.Text();
}

// The walk's presses read back in order, each within a hundredth of a
// second of when it was taken (or of the last time, for one taken before).
void ExpectTimesKept(const std::string& text, const std::vector<Taken>& presses) {
    std::string error;
    auto keys = walks::ParseWalk(text, error);
    ASSERT_TRUE(keys) << error;
    walks::KeyFeed feed(*keys);
    double latest = 0;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const pc::KeyPress key = feed.Next();
        ASSERT_TRUE(walks::SameKey(key, presses[i].key)) << "press " << i;
        latest = std::max(latest, presses[i].ms);
        EXPECT_LT(std::abs(static_cast<double>(feed.Now()) / 30 - latest), 10.0) << "press " << i << " of\n" << text;
    }
    EXPECT_TRUE(walks::SameKey(feed.Next(), pc::EscapeKey)) << "more presses than taken";
}

TEST(WalkTimes, WrittenAsTheKeysWereTaken) {
    const pc::KeyPress Esc = pc::EscapeKey;
    auto every = [](pc::KeyPress key, double from, double step, int n) {
        std::vector<Taken> presses;
        for (int i = 0; i < n; ++i) presses.push_back({key, from + step * i});
        return presses;
    };
    auto join = [](std::vector<std::vector<Taken>> parts) {
        std::vector<Taken> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    std::vector<Taken> repeats = every(Up, 500, 100.0 / 3, 40);
    for (std::size_t i = 0; i < repeats.size(); ++i) repeats[i].ms += i % 2 ? 0.5 : -0.5;  // the clock's jitter
    std::vector<Taken> bursts, drawn;
    for (int i = 0; i < 15; ++i) bursts.push_back({Up, 1500 + (i / 3) * 40.0 + (i % 3) * 2.5});
    // The same, each of the three taken once the frame before is drawn.
    for (int i = 0; i < 15; ++i) drawn.push_back({Up, 1503 + (i / 3) * 40.0 + (i % 3) * 6});
    struct Case {
        const char* what;
        std::vector<Taken> presses;
        const char* text;
    };
    const Case cases[] = {
        {"single keys", {{Up, 500}, {Left, 1250}, {Esc, 2000}}, "wait:0.5 up\nwait:0.75 left\nwait:0.75 esc\n"},
        {"to the nearest hundredth, a half up, from the written time",
         {{Up, 5}, {Left, 14.9}},
         "wait:0.01 up\nwait:0 left\n"},
        {"a held key: its first repeat later than the rest", join({{{Up, 1000}}, every(Up, 1250, 60, 6)}),
         "wait:1 up\nwait:0.25 up*6@0.06\n"},
        {"repeats 30 a second, to the ten-thousandth", repeats, "wait:0.5 up*40@0.0333\n"},
        {"a press off the run's pace starts one of its own", join({every(Up, 100, 100, 5), {{Up, 800}}}),
         "up*5@0.1\nwait:0.3 up\n"},
        {"two presses make a run of any pace; a third off it starts one with the second",
         {{Up, 850}, {Up, 1160}, {Up, 1860}, {Up, 2160}},
         "wait:0.85 up\nwait:0.31 up\nwait:0.7 up*2@0.3\n"},
        {"a run's first press a pace after the key before needs no wait", join({{{Left, 100}}, every(Up, 200, 100, 3)}),
         "wait:0.1 left\nup*3@0.1\n"},
        {"at once", join({every(Up, 300, 0, 3), {{Left, 600}}}), "wait:0.3 up*3@0\nwait:0.3 left\n"},
        {"held with Shift: three at once a repeat; the next key from the last group",
         join({{{Up, 1000}}, bursts, {{Left, 1700}}}), "wait:1 up\nwait:0.5 up*15@0.04/3\nwait:0.04 left\n"},
        {"three a repeat a frame apart: the group's time within a hundredth of each", join({{{Up, 1000}}, drawn}),
         "wait:1 up\nwait:0.51 up*15@0.04/3\n"},
        {"a pause past the longest wait",
         {{Up, 0}, {Left, 100000.5 * 1000}},
         "wait:0 up\nwait:99999.99 wait:0.51 left\n"},
        {"a time before the last is the last", {{Up, 500}, {Left, 400}}, "wait:0.5 up\nwait:0 left\n"},
        {"a new start at its time, the times going on through it",
         {{Up, 500}, {walks::RestartPress, 1200}, {Up, 1500}},
         "wait:0.5 up\nwait:0.7 restart\nwait:0.3 up\n"},
        {"two codes that are not an extended key: both at its time",
         {{pc::KeyPress{2, {5, 7}}, 200}, {Esc, 300}},
         "wait:0.2 code:5\nwait:0 code:7\nwait:0.1 esc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Recorded(c.presses);
        EXPECT_EQ(text, c.text);
        std::vector<Taken> expanded;
        for (const Taken& p : c.presses) {
            if (p.key.count == 2 && p.key.codes[0] != 0) {
                expanded.push_back({pc::KeyPress::Char(p.key.codes[0]), p.ms});
                expanded.push_back({pc::KeyPress::Char(p.key.codes[1]), p.ms});
            } else {
                expanded.push_back(p);
            }
        }
        ExpectTimesKept(text, expanded);
    }
}

// Keys a person types or holds, of every kind: whatever the runs, every
// press is read back within a hundredth of its time, and the rounding of
// the waits never adds up, however long the walk.
TEST(WalkTimes, LongWalksKeepPace) {
    std::vector<Taken> alternating, bursts;
    for (int i = 0; i < 2000; ++i) alternating.push_back({i % 2 ? Left : Up, 7 + i * 100.0 / 3});
    // Shift held: three steps a repeat, a few milliseconds apart.
    for (int i = 0; i < 300; ++i) bursts.push_back({Up, 400 + (i / 3) * 40.0 + (i % 3) * 2.5});
    for (const auto* presses : {&alternating, &bursts}) {
        const std::string text = Recorded(*presses);
        ExpectTimesKept(text, *presses);
        std::string error;
        auto keys = walks::ParseWalk(text, error);
        ASSERT_TRUE(keys);
        walks::KeyFeed feed(*keys);
        for (std::size_t i = 0; i < presses->size(); ++i) feed.Next();
        EXPECT_LE(std::abs(static_cast<double>(feed.Now()) / 30 - presses->back().ms), 5.0);
    }
    // A held key makes a short file: a run of groups, not a line a press.
    EXPECT_EQ(Recorded(bursts), "wait:0.4 up*300@0.04/3\n");
}

using Result = testing_run::ProgramRun;

Result Snap(const std::vector<std::string>& args) { return testing_run::RunProgram(PILLARS_SNAP, args); }

// The clip of a walk: the frames shown (as --png numbers them) and how long
// each is, in hundredths of a second.
struct ClipCase {
    const char* what;
    std::string walk;
    std::vector<std::string> options;
    std::vector<int> frames;
    std::vector<int> delays;
};

TEST(WalkTimes, ClipsAtTheWalksTimes) {
    WorkFolder folder;
    folder.WriteDataFiles();
    const ClipCase cases[] = {
        {"each frame from its key to the next", "wait:0.5 up wait:0.25 left wait:1 esc", {}, {0, 1, 2}, {50, 25, 100}},
        {"the end's wait is the last frame's", "wait:0.2 up wait:1.5", {}, {0, 1}, {20, 150}},
        {"without one it lasts a fifteenth", "wait:0.2 up", {}, {0, 1}, {20, 7}},
        {"a frame under 2/100 s is passed over: the next comes on at its time",
         "wait:0.5 up wait:0.01 left wait:0.3 right",
         {},
         {0, 2, 3},
         {50, 31, 7}},
        {"frames at once: the last of them shows", "wait:0.3 up*3@0 wait:0.3 left", {}, {0, 3, 4}, {30, 30, 7}},
        {"the first frame too", "up@0 wait:0.5 left", {}, {1, 2}, {50, 7}},
        {"rounded to the hundredth from the start: the clip keeps pace",
         "up*10@0.0333",
         {},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 7}},
        {"groups at once: the last of each shows", "wait:0.3 up*6@0.1/3", {}, {0, 3, 6}, {30, 10, 7}},
        {"a new start's first frame comes at its time",
         "wait:0.5 up wait:0.5 restart wait:0.3 left",
         {},
         {0, 1, 2, 3},
         {50, 50, 30, 7}},
        {"a frame like the one before lengthens it", "wait:0.5 x wait:0.5 up", {}, {0, 2}, {100, 7}},
        {"keys without times among them, a fifteenth each", "wait:0.5 up left", {}, {0, 1, 2}, {50, 7, 6}},
        {"past the longest GIF delay, a frame goes on in pieces", "wait:700 up", {}, {0, 0, 1}, {65535, 4465, 7}},
        {"--rate sets the pace instead", "wait:1 up wait:2 left", {"--rate", "10"}, {0, 1, 2}, {10, 10, 10}},
        {"a walk without times: 15 keys a second", "up left", {}, {0, 1, 2}, {7, 6, 7}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("walk.txt", c.walk);
        std::vector<std::string> args{"--keys-file", "walk.txt", "--gif", "clip.gif", "--png", "shots"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        fs::remove_all("shots");
        Result r = Snap(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string bytes = testing_run::ReadFile("clip.gif");
        std::string why;
        auto clip = testing_gif::DecodeClip(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &why);
        ASSERT_TRUE(clip) << why;
        std::vector<int> delays;
        for (const testing_gif::ShownFrame& f : clip->frames) delays.push_back(f.delay);
        EXPECT_EQ(delays, c.delays);
        ASSERT_EQ(clip->frames.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "shots/frame-%04d.png", c.frames[i]);
            int w = 0, h = 0;
            EXPECT_TRUE(clip->frames[i].rgb == ReadPngRgb(name, w, h)) << "shown frame " << i << " is not " << name;
        }
    }
}

}  // namespace
