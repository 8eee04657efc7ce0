#include <gtest/gtest.h>

#include "app/camera.h"
#include "app/program.h"
#include "pc_test_support.h"

using namespace testing_pc;

namespace {

const pc::KeyPress Up = pc::KeyPress::Extended(72), Down = pc::KeyPress::Extended(80),
                   Left = pc::KeyPress::Extended(75), Right = pc::KeyPress::Extended(77);

struct Outcome {
    int code;
    RecordingHost host;
};

// The folder lasts only for this call: on return the old current directory is back and the data
// files are gone, so tests can look only at the outcome and the globals.
Outcome RunKeys(std::vector<pc::KeyPress> keys) {
    WorkFolder folder;
    folder.WriteDataFiles();
    Outcome r;
    r.host.keys = std::move(keys);
    r.code = pc::RunPc(r.host, pc::AdapterConfig{}, &StartProgram);
    return r;
}

// The two Up presses must stay unread, so one wait is expected, not three.
TEST(Program, EscapeFirstDrawsExactlyOneFrame) {
    Outcome r = RunKeys({pc::EscapeKey, Up, Up});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.host.frames.size(), 1u);
    EXPECT_EQ(r.host.keyWaits, 1);
    EXPECT_EQ(r.host.modeChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(r.host.output, "");
}

TEST(Program, WaysToEndTheLoop) {
    struct Case {
        const char* what;
        std::vector<pc::KeyPress> keys;
        std::size_t frames;
    };
    // A key is read as a code, and after a 0 a second code; 27 in either place ends the loop.
    const Case cases[] = {
        {"extended key with second code 27", {pc::KeyPress::Extended(27)}, 1},
        {"a lone 0, then 27", {pc::KeyPress{1, {0, 0}}, pc::KeyPress{1, {27, 0}}}, 1},
        {"Escape after two keys", {Up, Left, pc::EscapeKey}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = RunKeys(c.keys);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.host.frames.size(), c.frames);
        EXPECT_EQ(r.host.modeChanges, (std::vector<bool>{true, false}));
    }
}

// The host hears of every presented frame, also of one whose key read the
// keyboard answers from the scan code it holds back, without a wait.
TEST(Program, EveryPresentedFrameReachesTheHost) {
    const pc::KeyPress lone0{1, {0, 0}};
    struct Case {
        const char* what;
        std::vector<pc::KeyPress> keys;
        std::size_t frames;
        int waits;
    };
    // In the first case the lone 0 takes Up's 0 as its second code. The 72 left over answers the
    // next read without a wait, so three frames need only three waits, the last for Escape.
    const Case cases[] = {
        {"a lone 0, then an arrow", {lone0, Up}, 3, 3},
        {"a lone 0, then an extended 27", {lone0, pc::KeyPress::Extended(27)}, 2, 2},
        {"two arrows", {Up, Left}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = RunKeys(c.keys);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.host.frames.size(), c.frames);
        EXPECT_EQ(r.host.keyWaits, c.waits);
    }
}

TEST(Program, OtherKeysDrawTheSameFrameAgain) {
    Outcome r = RunKeys({pc::KeyPress::Char('a'), pc::KeyPress::Char('7'), pc::KeyPress::Char(13),
                     pc::KeyPress::Extended(59), pc::KeyPress::Extended(71)});
    ASSERT_EQ(r.host.frames.size(), 6u);
    for (std::size_t i = 1; i < r.host.frames.size(); ++i) EXPECT_EQ(r.host.frames[i], r.host.frames[0]) << i;
}

TEST(Program, ArrowKeysMoveTheCamera) {
    struct Case {
        const char* what;
        std::vector<pc::KeyPress> keys;
        i32 angle;
        float x, y;
        std::size_t frames;
    };
    std::vector<pc::KeyPress> rightTurns(204, Right);  // to heading 2040
    std::vector<pc::KeyPress> pastFull = rightTurns;
    pastFull.push_back(Right);
    // A turn is 10 units modulo 2048: 0 - 10 gives 2038, and 2040 + 10 gives 2. The cases share
    // one process, so each run has to start again from heading 0 at the origin.
    const Case cases[] = {
        {"left from 0", {Left}, 2038, 0, 0, 2},
        {"right to 2040", rightTurns, 2040, 0, 0, 205},
        {"right past a full turn", pastFull, 2, 0, 0, 206},
        {"forward", {Up}, 0, 0, 20, 2},
        {"forward and back", {Up, Down}, 0, 0, 0, 3},
        {"lone codes 0 and 72 walk too", {pc::KeyPress{1, {0, 0}}, pc::KeyPress{1, {72, 0}}}, 0, 0, 20, 2},
        {"walks through the wall", std::vector<pc::KeyPress>(100, Up), 0, 0, 2000, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = RunKeys(c.keys);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.host.frames.size(), c.frames);
        EXPECT_EQ(CameraAngle, c.angle);
        EXPECT_EQ(CameraX, c.x);
        EXPECT_EQ(CameraY, c.y);
    }
}

TEST(Program, TurningChangesTheFrame) {
    Outcome r = RunKeys({Right, Left});
    ASSERT_EQ(r.host.frames.size(), 3u);
    EXPECT_NE(r.host.frames[1], r.host.frames[0]);
    EXPECT_EQ(r.host.frames[2], r.host.frames[0]);
}

}  // namespace
