// The terminal view's capabilities: the modes and how they are chosen,
// what the environment and the terminal's replies tell, the queries sent at
// start, and the terminal's size in cells and pixels.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontends/terminal/capabilities.h"

using namespace frontends::terminal;

namespace {

// Parsing is an exact match: upper case, a plural, an added hyphen, a leading blank and the empty
// string each give no mode instead of the nearest one. A name that is accepted must also come back
// unchanged from TerminalModeName, so the two functions have to keep one spelling between them.
TEST(TerminalMode, NamesOfPillarsTerminal) {
    const std::pair<const char*, std::optional<TerminalMode>> cases[] = {
        {"sixel", TerminalMode::Sixel},   {"kitty", TerminalMode::Kitty},
        {"iterm", TerminalMode::Iterm},   {"symbols", TerminalMode::Symbols},
        {"halfblocks", TerminalMode::HalfBlocks},
        {"", std::nullopt},               {"SIXEL", std::nullopt},
        {"sixels", std::nullopt},         {"half-blocks", std::nullopt},
        {" kitty", std::nullopt},
    };
    for (const auto& [name, mode] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ParseTerminalMode(name), mode);
        // A refused name has no mode to turn back into text, and dereferencing the empty optional
        // would be undefined, so the round trip runs for accepted names alone.
        if (mode) {
            EXPECT_STREQ(TerminalModeName(*mode), name);
        }
    }
}

// A colour depth may follow the colon for symbols and for no other mode tried here. A colon with
// nothing after it, an unknown depth or a second colon refuses the whole value; it does not fall
// back to plain symbols.
TEST(TerminalChoice, SymbolsMayNameTheirColours) {
    struct Case {
        const char* value;
        // There are two levels of absence. An empty choice means the value was refused, while a
        // choice whose second member is empty means the mode was accepted and no depth was named,
        // which leaves the depth open to whoever reads the choice.
        std::optional<TerminalChoice> choice;
    };
    const Case cases[] = {
        {"symbols", TerminalChoice{TerminalMode::Symbols, std::nullopt}},
        {"symbols:24bit", TerminalChoice{TerminalMode::Symbols, ColourDepth::Direct}},
        {"symbols:256", TerminalChoice{TerminalMode::Symbols, ColourDepth::Indexed256}},
        {"symbols:16", TerminalChoice{TerminalMode::Symbols, ColourDepth::Indexed16}},
        {"kitty", TerminalChoice{TerminalMode::Kitty, std::nullopt}},
        {"symbols:", std::nullopt},
        {"symbols:8", std::nullopt},
        {"symbols:256:16", std::nullopt},
        {"symbols:24-bit", std::nullopt},
        {"halfblocks:256", std::nullopt},
        {"sixel:16", std::nullopt},
        {":256", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ParseTerminalChoice(c.value), c.choice);
    }
}

struct TraitsCase {
    // Entries have the NAME=value form of a process environment, without the closing null pointer;
    // the test adds that to its own copy.
    std::vector<const char*> env;
    // The picture mode that the environment alone vouches for. It stays empty where there is
    // merely a hint: KITTY_WINDOW_ID beside TERM=xterm-256color sets maybeKitty but leaves this
    // without a value.
    std::optional<TerminalMode> pixels;
    bool maybeKitty;
    ColourDepth colours;
};

// Each row is a small environment and the traits expected from it. TMUX or STY overrides the hints
// of the terminal around the multiplexer: TERM_PROGRAM=iTerm.app gives Iterm on its own and no
// picture mode beside TMUX, and KITTY_WINDOW_ID beside STY does not even set maybeKitty.
TEST(TraitsFromEnvironment, ChafasDatabaseWithMultiplexersLeftOut) {
    const TraitsCase cases[] = {
        {{"TERM=xterm-kitty"}, TerminalMode::Kitty, true, ColourDepth::Direct},
        {{"TERM=xterm-256color", "KITTY_WINDOW_ID=3"}, std::nullopt, true, ColourDepth::Direct},
        {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, TerminalMode::Iterm, false, ColourDepth::Direct},
        {{"TERM=foot"}, TerminalMode::Sixel, false, ColourDepth::Indexed256},
        {{"TERM=mlterm"}, TerminalMode::Sixel, false, ColourDepth::Indexed256},
        {{"TERM=xterm-256color"}, std::nullopt, false, ColourDepth::Direct},
        {{"TERM=xterm"}, std::nullopt, false, ColourDepth::Indexed256},
        {{"TERM=xterm", "COLORTERM=truecolor"}, std::nullopt, false, ColourDepth::Direct},
        {{"TERM=linux"}, std::nullopt, false, ColourDepth::Indexed16},
        // tmux passes 24-bit colour on; pictures from outside do not get through.
        {{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, std::nullopt, false, ColourDepth::Direct},
        {{"TERM=tmux-256color", "TMUX=x", "TERM_PROGRAM=iTerm.app"}, std::nullopt, false, ColourDepth::Direct},
        {{"TERM=screen", "STY=1.pts-0", "KITTY_WINDOW_ID=1"}, std::nullopt, false, ColourDepth::Indexed256},
    };
    for (const TraitsCase& c : cases) {
        std::vector<const char*> env = c.env;
        // The trace has to be built before the null is appended. With a single variable the size
        // is 1 and env[1] is not touched; after the push the size would be 2 and a null pointer
        // would be made into a string.
        SCOPED_TRACE(env[0] + std::string(env.size() > 1 ? std::string(" ") + env[1] : ""));
        // The callee gets a bare pointer with no length, so the null entry is what ends the list.
        // data() is taken after this push, since growing the vector may move its storage.
        env.push_back(nullptr);
        TerminalTraits traits = TraitsFromEnvironment(env.data());
        EXPECT_EQ(traits.pixels, c.pixels);
        EXPECT_EQ(traits.maybeKitty, c.maybeKitty);
        EXPECT_EQ(traits.colours, c.colours);
    }
}

// Each case feeds one reply to Take and looks at the fields that this reply concerns. Window
// reports name the height before the width, so 6;18;9 must give a cell 9 wide and 18 high, and
// 4;720;1280 an area 1280 wide.
TEST(TerminalReplies, WhatEachAnswerTells) {
    struct Case {
        const char* name;
        // The parts are the character that introduced the sequence, its body, and its final byte.
        // The replies introduced by P and _ are strings that have no final byte, hence their 0.
        TerminalReply reply;
        // A predicate lets a case state just what matters to it, including that a field kept its
        // default of zero or false after a reply that should be ignored.
        std::function<bool(const TerminalReplies&)> holds;
    };
    // The class in front of a DA1 reply is not a feature: ?4;6 has 4 in first place and must not
    // count as sixel, while the 4 later in ?63;1;2;4 must. Of the sizes, 256 per cell side and
    // 1048576 per area side are the largest kept. One side of 257 drops the whole cell and sets
    // implausible, but 99999999999, which does not fit an int, is dropped without setting it.
    const Case cases[] = {
        {"DA1 with sixels", {'[', "?63;1;2;4;6;9;15;22", 'c'}, [](auto& r) { return r.attributes && r.sixel; }},
        {"DA1 without", {'[', "?62;22", 'c'}, [](auto& r) { return r.attributes && !r.sixel; }},
        {"DA1 whose class is 4 (not sixel)", {'[', "?4;6", 'c'}, [](auto& r) { return r.attributes && !r.sixel; }},
        {"DA2 is not DA1", {'[', ">41;379;0", 'c'}, [](auto& r) { return !r.attributes; }},
        {"cell size", {'[', "6;18;9", 't'}, [](auto& r) { return r.cellWidth == 9 && r.cellHeight == 18; }},
        {"text area", {'[', "4;720;1280", 't'}, [](auto& r) { return r.areaWidth == 1280 && r.areaHeight == 720; }},
        {"a window report of no size", {'[', "4;0;0", 't'}, [](auto& r) { return r.areaWidth == 0; }},
        {"colour registers", {'[', "?1;0;256", 'S'}, [](auto& r) { return r.sixelRegisters == 256; }},
        {"sixel size", {'[', "?2;0;1000;1000", 'S'}, [](auto& r) { return r.sixelWidth == 1000 && r.sixelHeight == 1000; }},
        {"a refused XTSMGRAPHICS", {'[', "?1;3;0", 'S'}, [](auto& r) { return r.sixelRegisters == 0; }},
        {"kitty's OK", {'_', "Gi=31;OK", 0}, [](auto& r) { return r.kitty; }},
        {"kitty's error", {'_', "Gi=31;EINVAL:bad", 0}, [](auto& r) { return !r.kitty; }},
        {"kitty's OK for another image", {'_', "Gi=7;OK", 0}, [](auto& r) { return !r.kitty; }},
        {"24-bit colour kept (xterm)", {'P', "1$r0;48:2::1:2:3m", 0}, [](auto& r) { return r.directColour; }},
        {"24-bit colour kept", {'P', "1$r0;48;2;1;2;3m", 0}, [](auto& r) { return r.directColour; }},
        {"24-bit colour turned into an index", {'P', "1$r0;48;5;16m", 0}, [](auto& r) { return !r.directColour; }},
        {"DECRQSS refused", {'P', "0$r", 0}, [](auto& r) { return !r.directColour; }},
        {"garbage", {'[', "?1;x;2", 'c'}, [](auto& r) { return r.attributes && !r.sixel; }},
        {"a key-like sequence", {'[', "200", '~'}, [](auto& r) { return !r.attributes && !r.kitty && r.cellWidth == 0; }},
        // Sizes past belief are not kept, and tell that the terminal's are not to be believed.
        {"the largest cell believed", {'[', "6;256;256", 't'},
         [](auto& r) { return r.cellWidth == 256 && r.cellHeight == 256 && !r.implausible; }},
        {"a cell of 5000x5000 pixels", {'[', "6;5000;5000", 't'},
         [](auto& r) { return r.cellWidth == 0 && r.cellHeight == 0 && r.implausible; }},
        {"a cell as large as an int", {'[', "6;2147483647;2147483647", 't'},
         [](auto& r) { return r.cellWidth == 0 && r.implausible; }},
        {"a cell too wide only", {'[', "6;16;257", 't'}, [](auto& r) { return r.cellWidth == 0 && r.implausible; }},
        {"a cell larger than an int", {'[', "6;99999999999;8", 't'},
         [](auto& r) { return r.cellWidth == 0 && !r.implausible; }},
        {"a text area as large as an int", {'[', "4;2147483647;2147483647", 't'},
         [](auto& r) { return r.areaWidth == 0 && r.implausible; }},
        {"the largest text area believed", {'[', "4;1048576;1048576", 't'},
         [](auto& r) { return r.areaWidth == 1048576 && !r.implausible; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because Take adds to what is already there: a flag set by an
        // earlier reply would make a later case pass or fail for the wrong reason.
        TerminalReplies replies;
        replies.Take(c.reply);
        EXPECT_TRUE(c.holds(replies));
    }
}

// The device attributes query closes the string because practically every terminal answers it and
// answers come in order. Once its reply is there, a question asked earlier and still open can be
// taken as unanswered. It is therefore sent even when nothing else is wanted.
TEST(TerminalQueries, EndWithDeviceAttributesAndAskOnlyWhatIsWanted) {
    EXPECT_EQ(TerminalQueries(false, false, false, false), "\x1b[c");
    std::string all = TerminalQueries(true, true, true, true);
    EXPECT_TRUE(all.ends_with("\x1b[c"));
    for (const char* part : {"\x1b[16t", "\x1b[14t", "\x1b[?1;1;0S", "\x1b[?2;1;0S", "\x1b_Gi=31,", "\x1bP$qm\x1b\\"})
        EXPECT_NE(all.find(part), std::string::npos) << part;
    EXPECT_EQ(TerminalQueries(false, true, false, false).find("\x1b[16t"), std::string::npos);
    // A capital S is the final byte of both XTSMGRAPHICS questions, the one for colour registers
    // and the one for the sixel size. Its absence shows in one search that neither was asked.
    EXPECT_EQ(TerminalQueries(true, false, false, false).find("S"), std::string::npos);
}

// The order under test is: the mode asked for, then distrust of the sizes, then what the replies
// confirm, then the environment. A terminal that answered without confirming kitty or sixel
// outweighs the environment's claim, but one that stayed silent does not. Iterm is taken on the
// environment's word even from a terminal that answered.
TEST(ChooseTerminalMode, AskedThenConfirmedThenTheEnvironmentsWord) {
    TerminalTraits none, kitty, iterm, sixel;
    kitty.pixels = TerminalMode::Kitty;
    kitty.maybeKitty = true;
    iterm.pixels = TerminalMode::Iterm;
    sixel.pixels = TerminalMode::Sixel;
    TerminalReplies silent, plain, withSixel, kittyOk, fewRegisters;
    // The attributes flag is what tells an answer from silence. With it set, a missing kitty or
    // sixel flag counts as a denial; without it, the same missing flags say nothing.
    plain.attributes = true;
    withSixel.attributes = withSixel.sixel = true;
    kittyOk.attributes = kittyOk.kitty = true;
    // The copy must follow the line that fills withSixel, or the sixel flag would be lost. There
    // are three register counts to tell apart: 0 for not reported, which still allows sixels, 16,
    // which is too few, and 1024, which is enough.
    fewRegisters = withSixel;
    fewRegisters.sixelRegisters = 16;
    TerminalReplies manyRegisters = withSixel;
    manyRegisters.sixelRegisters = 1024;
    // The replies are taken by value, so that the marked copy leaves the shared ones unmarked for
    // the other cases.
    auto lying = [](TerminalReplies r) {
        r.implausible = true;
        return r;
    };
    struct Case {
        const char* name;
        std::optional<TerminalMode> asked;
        TerminalTraits traits;
        TerminalReplies replies;
        TerminalMode expected;
    };
    const Case cases[] = {
        {"asked wins over everything", TerminalMode::HalfBlocks, kitty, kittyOk, TerminalMode::HalfBlocks},
        {"asked sixel in a terminal without", TerminalMode::Sixel, none, plain, TerminalMode::Sixel},
        {"kitty confirmed", std::nullopt, kitty, kittyOk, TerminalMode::Kitty},
        {"kitty unconfirmed by a terminal that answered", std::nullopt, kitty, plain, TerminalMode::Symbols},
        {"kitty said by the environment, no answers", std::nullopt, kitty, silent, TerminalMode::Kitty},
        {"kitty confirmed, whatever the environment", std::nullopt, none, kittyOk, TerminalMode::Kitty},
        {"iTerm2 by the environment", std::nullopt, iterm, plain, TerminalMode::Iterm},
        {"sixel listed in DA1", std::nullopt, none, withSixel, TerminalMode::Sixel},
        {"sixel listed, 1024 registers", std::nullopt, none, manyRegisters, TerminalMode::Sixel},
        {"sixel listed, 16 registers: colours would merge", std::nullopt, none, fewRegisters, TerminalMode::Symbols},
        {"sixel said by the environment, DA1 without", std::nullopt, sixel, plain, TerminalMode::Symbols},
        {"sixel said by the environment, no answers", std::nullopt, sixel, silent, TerminalMode::Sixel},
        {"nothing known", std::nullopt, none, silent, TerminalMode::Symbols},
        {"nothing offered", std::nullopt, none, plain, TerminalMode::Symbols},
        {"kitty confirmed, sizes past belief", std::nullopt, kitty, lying(kittyOk), TerminalMode::Symbols},
        {"iTerm2 by the environment, sizes past belief", std::nullopt, iterm, lying(plain), TerminalMode::Symbols},
        {"sixel listed, sizes past belief", std::nullopt, none, lying(withSixel), TerminalMode::Symbols},
        {"kitty said, no answers, the kernel's sizes past belief", std::nullopt, kitty, lying(silent),
         TerminalMode::Symbols},
        {"asked for, sizes past belief", TerminalMode::Kitty, kitty, lying(kittyOk), TerminalMode::Kitty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseTerminalMode(c.asked, c.traits, c.replies), c.expected);
    }
}

// The size of a cell comes from the first source that gives a believable one: the kernel's pixels
// over its cells, here 800/100 by 640/40 for 8x16, then the cell size replied, then the replied
// text area over the cells there were at the start.
TEST(MeasureTerminal, TheKernelsPixelsThenTheAnswersThenTheAreaAtStart) {
    TerminalReplies cell;
    cell.cellWidth = 9;
    cell.cellHeight = 18;
    TerminalReplies area;
    area.areaWidth = 1600;
    area.areaHeight = 960;
    TerminalReplies huge;  // as made by hand: Take keeps no such size
    huge.cellWidth = huge.cellHeight = 2147483647;
    struct Case {
        const char* name;
        WindowSize size;
        TerminalReplies replies;
        // The cells that go with the replied area, which may differ from the present ones.
        // 1600x960 over 200x60 gives 8x16; dividing by the 100x40 of the present window would give
        // 16x24. When these are 0 the area tells nothing.
        int startCols, startRows;
        TerminalGeometry expected;
    };
    // Fifty pixels over 100 columns would be a cell of width 0, so the reply is used. 65535 over
    // 80 columns is 819, past the 256 believed, and is passed over too. With 65535 cells the
    // division uses the cells as reported, giving 1x1, and the count is cut to 4096 separately;
    // dividing by the cut count would give 15. Either dimension missing replaces both by 80x24 and
    // leaves the pixels unused.
    const Case cases[] = {
        {"the kernel's pixels", {100, 40, 800, 640}, cell, 0, 0, {100, 40, 8, 16}},
        {"fewer pixels than cells: the answer", {100, 40, 50, 640}, cell, 0, 0, {100, 40, 9, 18}},
        {"no pixels: the answer", {100, 40, 0, 0}, cell, 0, 0, {100, 40, 9, 18}},
        {"the area over the cells at start", {100, 40, 0, 0}, area, 200, 60, {100, 40, 8, 16}},
        {"the area without the cells at start", {100, 40, 0, 0}, area, 0, 0, {100, 40, 0, 0}},
        {"nothing known", {100, 40, 0, 0}, TerminalReplies{}, 200, 60, {100, 40, 0, 0}},
        {"no size: 80x24, the kernel's pixels unused", {0, 0, 800, 600}, TerminalReplies{}, 0, 0, {80, 24, 0, 0}},
        {"no rows: 80x24 and the answer", {120, 0, 960, 0}, cell, 0, 0, {80, 24, 9, 18}},
        // Sizes past belief are passed over.
        {"the kernel's 65535x65535 pixels: the answer", {80, 24, 65535, 65535}, cell, 0, 0, {80, 24, 9, 18}},
        {"the kernel's 65535x65535 pixels, nothing else", {80, 24, 65535, 65535}, TerminalReplies{}, 0, 0,
         {80, 24, 0, 0}},
        {"the kernel's largest cells believed", {80, 24, 80 * 256, 24 * 256}, cell, 0, 0, {80, 24, 256, 256}},
        {"65535x65535 cells: as many as are believed", {65535, 65535, 0, 0}, cell, 0, 0, {4096, 4096, 9, 18}},
        {"65535x65535 cells with their pixels", {65535, 65535, 65535, 65535}, cell, 0, 0, {4096, 4096, 1, 1}},
        {"cells past belief in the area", {100, 40, 0, 0}, area, 2, 2, {100, 40, 0, 0}},
        {"a cell past belief in the answer", {100, 40, 0, 0}, huge, 0, 0, {100, 40, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeasureTerminal(c.size, c.replies, c.startCols, c.startRows), c.expected);
    }
}

TEST(TerminalReplies, TheKernelsSizePastBeliefIsToldAsSuch) {
    struct Case {
        WindowSize size;
        bool implausible;
    };
    // The limit is 256 pixels per cell: 20480 over 80 columns is just 256 and passes, 20560 is 257
    // and does not. Sizes with no cells, no pixels or fewer pixels than cells are unknown, which
    // is not the same as implausible.
    const Case cases[] = {
        {{80, 24, 640, 384}, false},     {{80, 24, 0, 0}, false},           {{80, 24, 40, 12}, false},
        {{80, 24, 20480, 6144}, false},  {{80, 24, 65535, 65535}, true},    {{80, 24, 20560, 384}, true},
        {{0, 0, 65535, 65535}, false},   {{65535, 65535, 65535, 65535}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.cols << "x" << c.size.rows << " cells, " << c.size.width << "x"
                                        << c.size.height << " pixels");
        TerminalReplies replies;
        replies.TakeWindowSize(c.size);
        EXPECT_EQ(replies.implausible, c.implausible);
        // The expected value is worked out from the row itself: a known cell size needs columns,
        // at least one pixel for each, and a plausible result. The width suffices for this
        // because, in these rows, the height does not change the answer.
        EXPECT_EQ(KnowsCellPixels(c.size), c.size.cols > 0 && c.size.width >= c.size.cols && !c.implausible);
    }
}

}  // namespace
