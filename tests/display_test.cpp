/*
 * Runs the program, or single display routines, on a simulated PC and checks what reaches the
 * screen, the ports and the BIOS. An adapter configuration decides which path the display code
 * takes: a linear frame buffer, a 64 KB bank window moved by BIOS calls, or a start-up failure.
 * The recording host gathers frames, output and mode changes, while lower-level traces are read
 * from pc::CurrentMachine() after a run or from inside it. Those traces belong to the latest run,
 * so they must be checked before the next one starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "app/program.h"
#include "display/vesa.h"
#include "pc_test_support.h"
#include "platform/console.h"
#include "platform/dpmi.h"
#include "platform/video_bios.h"
#include "render/column_drawing.h"

using namespace testing_pc;

namespace {

// Ten keys, so a run shows eleven frames: the opening picture, then one after each key. Forward
// steps and turns both ways make the compared pictures differ.
std::vector<pc::KeyPress> Walk() {
    auto up = pc::KeyPress::Extended(72), left = pc::KeyPress::Extended(75), right = pc::KeyPress::Extended(77);
    return {up, up, up, left, left, up, right, right, right, up};
}

// Keeps the host together with the exit code, so that the frames of one run can still be compared
// after later runs have replaced the current machine.
struct RunResult {
    int code;
    RecordingHost host;
};

RunResult RunWithAdapter(const pc::AdapterConfig& config, std::vector<pc::KeyPress> keys = {}) {
    RunResult r;
    r.host.keys = std::move(keys);
    r.code = pc::RunPc(r.host, config, &StartProgram);
    return r;
}

// Refusing the linear buffer is what forces the bank window when the VBE version would otherwise
// offer both. With version 0x0102 the refusal makes no difference, as no such buffer is requested
// there.
pc::AdapterConfig Banked(std::uint16_t granularity, std::uint16_t vbe = 0x0300) {
    pc::AdapterConfig c;
    c.vbeVersion = vbe;
    c.granularityKb = granularity;
    c.refuseLinearBuffer = true;
    return c;
}

TEST(Display, EveryAccessPathShowsTheSameScreens) {
    WorkFolder folder;
    folder.WriteDataFiles();
    RunResult linear = RunWithAdapter(pc::AdapterConfig{}, Walk());
    ASSERT_EQ(linear.code, 0);
    ASSERT_EQ(linear.host.frames.size(), 11u);
    EXPECT_NE(linear.host.frames[0], linear.host.frames[1]);
    // Drawing through the linear buffer must not move the bank window even once.
    EXPECT_TRUE(pc::CurrentMachine().windowPositions.empty());

    struct Case {
        pc::AdapterConfig config;
        // A position counts granularity units, so window k starts at k * 64 / granularityKb. With
        // 16 KB units, window 2 starts at 128 KB, which is position 8.
        std::vector<std::uint16_t> positions;  // of one present
    };
    const Case cases[] = {
        {Banked(64), {0, 1, 2, 3, 4}},     {Banked(16), {0, 4, 8, 12, 16}},
        {Banked(4), {0, 16, 32, 48, 64}},  {Banked(1), {0, 64, 128, 192, 256}},
        {Banked(64, 0x0102), {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "granularity " << c.config.granularityKb << " VBE " << std::hex
                                        << c.config.vbeVersion);
        RunResult banked = RunWithAdapter(c.config, Walk());
        EXPECT_EQ(banked.code, 0);
        EXPECT_TRUE(banked.host.frames == linear.host.frames);
        const auto& positions = pc::CurrentMachine().windowPositions;
        // A frame of 307200 bytes needs five 64 KB windows, the last one partly filled, and eleven
        // frames are presented. The next check looks at the first frame's five moves only.
        ASSERT_EQ(positions.size(), 5 * 11u);
        EXPECT_EQ(std::vector<std::uint16_t>(positions.begin(), positions.begin() + 5), c.positions);
    }
}

TEST(Display, MappingRequests) {
    WorkFolder folder;
    folder.WriteDataFiles();
    struct Case {
        pc::AdapterConfig config;
        // The two lists run in parallel, one entry for each expected request in order. The
        // Banked(64) row shows the fallback: the linear buffer is asked for first and refused,
        // then the window at 0xA0000 is requested.
        std::vector<std::uint32_t> physical, sizes;
        bool linear;
    };
    pc::AdapterConfig vbe12;
    vbe12.vbeVersion = 0x0102;
    const Case cases[] = {
        {pc::AdapterConfig{}, {pc::LinearBufferBase}, {307200}, true},
        {Banked(64), {pc::LinearBufferBase, 0xA0000}, {307200, 0xFFFF}, false},
        {vbe12, {0xA0000}, {0xFFFF}, false},  // no frame buffer request before VBE 2.0
    };
    for (const Case& c : cases) {
        RunResult r = RunWithAdapter(c.config);
        EXPECT_EQ(r.code, 0);
        const auto& requests = pc::CurrentMachine().mappingRequests;
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // lists by the number of actual requests.
        ASSERT_EQ(requests.size(), c.physical.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].physical, c.physical[i]);
            EXPECT_EQ(requests[i].size, c.sizes[i]);
        }
        EXPECT_EQ(UseLinearBuffer, c.linear ? 1 : 0);
    }
}

// The failures of the display's start-up, each with its exact output.
TEST(Display, StartUpFailures) {
    WorkFolder folder;
    folder.WriteDataFiles();
    struct Case {
        const char* what;
        pc::AdapterConfig config;
        std::string output;
        int keyWaits;
        bool textModeBeforeOutput;
        int modeSets;  // attempts to set mode 0101h
    };
    // Starts from the default adapter, which works, and applies one row's change, so a row fails
    // only through the settings it names.
    auto with = [](auto change) {
        pc::AdapterConfig c;
        change(c);
        return c;
    };
    const std::string noWindow = "FATAL ERROR : Nem latom a kepernyomemoriat\r\n";
    const std::string noMode = "FATAL ERROR : Hiba a VESA mod beallitasa kozben\r\n";
    // The granularity rows also need the banked path, reached by refusing the linear buffer or by
    // VBE 1.2. They expect the same message as a refused mode set, yet no attempt at setting the
    // mode: the granularity is rejected beforehand.
    const Case cases[] = {
        {"no VBE", with([](auto& c) { c.vbeVersion = 0; }), "", 0, false, 0},
        {"window refused, VBE 1.2", with([](auto& c) { c.vbeVersion = 0x0102; c.refuseWindow = true; }), noWindow, 1, false, 0},
        {"window refused, no frame buffer", with([](auto& c) { c.refuseLinearBuffer = true; c.refuseWindow = true; }), noWindow, 1, false, 0},
        {"mode set refused", with([](auto& c) { c.refuseModeSet = true; }), noMode, 1, true, 1},
        {"mode set refused, banked", with([](auto& c) { c.refuseModeSet = true; c.refuseLinearBuffer = true; }), noMode, 1, true, 1},
        {"granularity 0", with([](auto& c) { c.granularityKb = 0; c.refuseLinearBuffer = true; }), noMode, 1, true, 0},
        {"granularity 128", with([](auto& c) { c.granularityKb = 128; c.vbeVersion = 0x0102; }), noMode, 1, true, 0},
        {"conventional memory refused", with([](auto& c) { c.refuseDosMemory = true; }),
         "Error while allocating real mode memory, halting\r\n", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = RunWithAdapter(c.config);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.host.output, c.output);
        EXPECT_EQ(r.host.keyWaits, c.keyWaits);
        EXPECT_TRUE(r.host.modeChanges.empty());  // never in graphics mode
        EXPECT_TRUE(r.host.frames.empty());
        const auto& bios = pc::CurrentMachine().biosCalls;
        EXPECT_EQ(std::count(bios.begin(), bios.end(), 0x4F02), c.modeSets);
        if (c.textModeBeforeOutput) {
            ASSERT_EQ(r.host.biosCallsAtOutput.size(), 1u);
            // The number of BIOS calls made by the time of the output, so the entry at before - 1
            // is the last call preceding it. It must be 0x0003, the return to text mode, or the
            // message would not be readable. The check for at least 1 keeps the index from
            // wrapping.
            std::size_t before = r.host.biosCallsAtOutput[0];
            ASSERT_GE(before, 1u);
            EXPECT_EQ(bios[before - 1], 0x0003);
        }
    }
}

// Runs fn on the PC after the display is set up.
template <typename Fn>
int RunOnDisplay(const pc::AdapterConfig& config, Fn fn) {
    // The lambda given to RunPc captures nothing, so it reaches fn through this static pointer.
    // The pointer refers to the parameter and is good only until this call returns; each Fn type
    // gets its own pointer.
    static Fn* body;
    body = &fn;
    RecordingHost host;
    return pc::RunPc(host, config, [] {
        InitDisplayModule();
        InitVesaDisplay();
        (*body)();
    });
}

TEST(Display, ClearFrameStoresTheWordLeastSignificantByteFirst) {
    // Four guard bytes lie on either side of the frame, and the nearest on each side is checked
    // for a write that runs over. The word 0x04030201 must come out as 1, 2, 3, 4, repeated.
    std::vector<u8> frame(307200 + 8, 0xEE);
    ClearFrame(frame.data() + 4, 0x04030201);
    for (int i = 0; i < 307200; ++i) ASSERT_EQ(frame[4 + i], i % 4 + 1) << i;
    EXPECT_EQ(frame[3], 0xEE);
    EXPECT_EQ(frame[4 + 307200], 0xEE);
}

TEST(Display, BankedPresentSplitsRowsAtWindowEdges) {
    for (std::uint16_t granularity : {64, 16, 4, 1}) {
        SCOPED_TRACE(granularity);
        RunOnDisplay(Banked(granularity), [] {
            auto& video = pc::CurrentMachine().video;
            std::fill(video.begin(), video.end(), 0xAA);
            std::vector<u8> frame(307200);
            // The n / 65536 term tells the windows apart. Since 65536 * 7 is a multiple of 256, n
            // * 7 alone would repeat exactly in each window, and a row written to the wrong bank
            // would go unnoticed. With it, byte 0 is 0 and byte 65536 is 1.
            for (std::size_t n = 0; n < frame.size(); ++n) frame[n] = static_cast<u8>(n * 7 + n / 65536);
            PresentFrame(frame.data());
            EXPECT_TRUE(std::equal(frame.begin(), frame.end(), video.begin()));
            // Row 102, columns 255 and 256 straddle the first window edge.
            EXPECT_EQ(video[102 * 640 + 255], frame[65535]);
            EXPECT_EQ(video[102 * 640 + 256], frame[65536]);
            // The fifth window takes 45056 bytes, from row 409, column 384.
            EXPECT_EQ(4 * 65536, 409 * 640 + 384);
            // The rest of the fifth window, 20480 bytes past the picture, must keep its fill
            // value.
            EXPECT_TRUE(std::all_of(video.begin() + 307200, video.begin() + 5 * 65536, [](u8 b) { return b == 0xAA; }));
        });
    }
}

TEST(Display, SetPaletteWritesTheDacInOneRun) {
    RunOnDisplay(pc::AdapterConfig{}, [] {
        u8 palette[768];
        // Values stay within 0 to 63, the range of a 6-bit DAC component.
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<u8>(i % 64);
        // Drops the port writes made during start-up, so that the count below covers SetPalette
        // alone: one index write to 0x3C8, then 768 data writes to 0x3C9.
        pc::CurrentMachine().portWrites.clear();
        SetPalette(palette);
        const auto& writes = pc::CurrentMachine().portWrites;
        ASSERT_EQ(writes.size(), 769u);
        EXPECT_EQ(writes[0], std::make_pair(std::uint16_t{0x3C8}, std::uint8_t{0}));
        for (int i = 0; i < 768; ++i) {
            ASSERT_EQ(writes[1 + i].first, 0x3C9);
            ASSERT_EQ(writes[1 + i].second, palette[i]);
        }
        EXPECT_TRUE(std::equal(palette, palette + 768, pc::CurrentMachine().dac));
    });
}

TEST(Display, RestoreTextModeFreesTheScreenSelector) {
    RecordingHost host;
    pc::RunPc(host, pc::AdapterConfig{}, [] {
        InitDisplayModule();
        InitVesaDisplay();
        // Copied before the text mode returns, so the write below uses the selector that was valid
        // while the display was up.
        u16 selector = ScreenSelector;
        RestoreTextMode();
        u8 byte = 1;
        pc::WriteSelector(selector, 0, &byte, 1);  // a freed selector faults
    });
    EXPECT_EQ(host.modeChanges, (std::vector<bool>{true, false}));
    // Compares only the fixed start of the message, 21 characters, and leaves out whatever follows
    // "at".
    EXPECT_EQ(host.output.substr(0, 21), "Runtime error 216 at ");
}

// Bytes written across the first megabyte and video memory, page edges
// included, so that a clear that skips pages it takes for zero shows.
void DirtyMemories() {
    auto& m = pc::CurrentMachine();
    const u8 bytes[3] = {0x11, 0x22, 0x33};
    for (std::uint32_t a : {0x0u, 0x4FFu, 0x9FFFFu, 0xFFFFEu}) m.WritePhysical(a, bytes, 2);
    // Offset 0xFFF puts 0x11 at the end of one 4 KB page and 0x22 at the start of the next. Offset
    // 0x4B000 is 307200, the first byte after the visible picture, so a clear limited to the
    // picture would show too.
    for (std::uint32_t a : {0x0u, 0xFFFu, 0x4B000u, 0xFFFFDu}) m.WritePhysical(pc::LinearBufferBase + a, bytes, 3);
}

bool AllZero(const pc::Memory& memory) {
    return std::all_of(memory.begin(), memory.end(), [](u8 b) { return b == 0; });
}

TEST(Display, MemoriesStartZeroAndTheModeSetClearsVideoMemory) {
    // Static because the captureless lambda below has to set them; the checks after each run read
    // them.
    static bool startedZero, clearedByModeSet, keptWithBit15, conventionalKept;
    RecordingHost host;
    for (int run = 0; run < 2; ++run) {
        // The second run takes over the first one's dirtied memories.
        pc::RunPc(host, pc::AdapterConfig{}, [] {
            auto& m = pc::CurrentMachine();
            // The sizes are compared as well because AllZero is also true for an empty memory.
            startedZero = m.conventional.size() == pc::ConventionalSize &&
                          m.video.size() == pc::VideoMemorySize && AllZero(m.conventional) && AllZero(m.video);
            DirtyMemories();
            // Bit 15 of the mode number asks for video memory to be kept. This call must come
            // before the plain mode set, which wipes the bytes it is checked against.
            pc::ProtectedModeInt10(0x4F02, 0x8000 | pc::VesaMode640x480, 0);
            keptWithBit15 = m.video[0xFFF] == 0x11 && m.video[0x1000] == 0x22 && m.video[0xFFFFF] == 0x33;
            pc::ProtectedModeInt10(0x4F02, pc::VesaMode640x480, 0);
            clearedByModeSet = AllZero(m.video);
            conventionalKept = m.conventional[0x4FF] == 0x11 && m.conventional[0x500] == 0x22;
            // Dirties both memories again, as the mode set has just cleared the video memory and
            // the next run needs leftovers in both to prove that it starts from zero.
            DirtyMemories();
        });
        SCOPED_TRACE(run);
        EXPECT_TRUE(startedZero);
        EXPECT_TRUE(keptWithBit15);
        EXPECT_TRUE(clearedByModeSet);
        EXPECT_TRUE(conventionalKept);
    }
}

}  // namespace
