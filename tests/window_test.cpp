// The desktop window: where the picture goes, which key gives which code,
// and the window itself on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/program.h"
#include "drawing/cairo_painter.h"
#include "frontends/guidance.h"
#include "frontends/window/host.h"
#include "frontends/window/keys.h"
#include "frontends/window/layout.h"
#include "frontends/window/map_pane.h"
#include "frontends/window/notes.h"
#include "gif_reader.h"
#include "native/environment.h"
#include "output/output.h"
#include "pc_test_support.h"
#include "pictures/capture.h"
#include "pictures/colours.h"
#include "pictures/gif.h"
#include "png_test_support.h"
#include "walk_support.h"
#include "walks/session.h"

using frontends::window::KeyAction;
using frontends::window::Rect;

namespace {

// ---- Where the picture goes ----------------------------------------------

struct FitCase {
    int w, h;
    Rect expected;
};

TEST(FitPicture, Examples) {
    const FitCase cases[] = {
        {640, 480, {0, 0, 640, 480}},        // exactly 1x
        {1280, 960, {0, 0, 1280, 960}},      // exactly 2x
        {1300, 1000, {10, 20, 1280, 960}},   // 2x with a letterbox all round
        {1000, 800, {180, 160, 640, 480}},   // 1x fits, 2x does not
        {1920, 1080, {320, 60, 1280, 960}},  // a full-HD screen: 2x, not a stretched 2.25x
        {2560, 960, {640, 0, 1280, 960}},    // height decides
        {320, 240, {0, 0, 320, 240}},        // below 1x: shrunk, still 4:3
        {400, 240, {40, 0, 320, 240}},
        {320, 400, {0, 80, 320, 240}},
        {639, 480, {0, 0, 639, 479}},
        {0, 0, {0, 0, 0, 0}},
        {-5, 100, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(frontends::window::FitPicture(c.w, c.h, frontends::window::AnyWholeScale), c.expected);
    }
}

TEST(FitPicture, SmoothFillsTheAreaAtFourToThree) {
    const FitCase cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1266, 740, {140, 0, 986, 740}},     // a maximised window: as high as it is, not 1x in the middle
        {1920, 1080, {240, 0, 1440, 1080}},  // full screen
        {1300, 1000, {0, 12, 1300, 975}},
        {320, 400, {0, 80, 320, 240}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(frontends::window::FitPicture(c.w, c.h), c.expected);
    }
}

TEST(FitPicture, AWholeScaleAsked) {
    const frontends::window::PictureScale two{2};
    EXPECT_EQ(frontends::window::FitPicture(3000, 2000, two), (Rect{860, 520, 1280, 960}));  // 2x, not more
    EXPECT_EQ(frontends::window::FitPicture(1000, 800, two), (Rect{180, 160, 640, 480}));    // 1x where 2x does not fit
    EXPECT_EQ(frontends::window::FitPicture(400, 300, two), (Rect{0, 0, 400, 300}));         // shrunk below 1x
}

TEST(SharpPrescale, TheSmallestWholeScaleThatCoversOrNoneForAWholeMultiple) {
    struct Case {
        Rect place;
        int prescale;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, 0},   {{0, 0, 1280, 960}, 0}, {{10, 0, 1920, 1440}, 0},
        {{0, 0, 986, 740}, 2},   {{0, 0, 1440, 1080}, 3}, {{0, 0, 1300, 975}, 3},
        {{0, 0, 320, 240}, 1},   {{0, 0, 2000, 1500}, 4}, {{0, 0, 1280, 959}, 2},
        {{0, 0, 896, 672}, 2},   {{0, 0, 9000, 6750}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.place.w << "x" << c.place.h);
        EXPECT_EQ(frontends::window::SharpPrescale(c.place), c.prescale);
    }
}

TEST(FitPicture, StaysInsideKeepsShapeAndCentres) {
    for (int w = 1; w <= 2000; w += 7) {
        for (int h = 1; h <= 1600; h += 11) {
            Rect smooth = frontends::window::FitPicture(w, h);
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            ASSERT_LE(smooth.x + smooth.w, w);
            ASSERT_LE(smooth.y + smooth.h, h);
            ASSERT_LE(std::abs(smooth.w * 3 - smooth.h * 4), 4);
            ASSERT_TRUE(smooth.w == w || smooth.h == h);
            ASSERT_LE(std::abs((w - smooth.x - smooth.w) - smooth.x), 1);
            Rect r = frontends::window::FitPicture(w, h, frontends::window::AnyWholeScale);
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            // Centred, to the pixel.
            ASSERT_LE(std::abs((w - r.x - r.w) - r.x), 1);
            ASSERT_LE(std::abs((h - r.y - r.h) - r.y), 1);
            if (w >= 640 && h >= 480) {
                // A whole number of screen pixels per screen pixel, as large as fits.
                int k = r.w / 640;
                ASSERT_EQ(r.w, 640 * k);
                ASSERT_EQ(r.h, 480 * k);
                ASSERT_TRUE(640 * (k + 1) > w || 480 * (k + 1) > h);
            } else {
                // 4:3 within a pixel's rounding, touching two sides.
                ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 4);
                ASSERT_TRUE(r.w == w || r.h == h);
            }
        }
    }
}

struct LayoutCase {
    int w, h;
    Rect picture, map;
};

TEST(LayOutWindow, ThePictureKeepsItsWholeScaleTheMapTakesTheRest) {
    const LayoutCase cases[] = {
        {1280, 480, {0, 0, 640, 480}, {640, 0, 640, 480}},      // the window widened by a pane as large
        {2560, 960, {0, 0, 1280, 960}, {1280, 0, 1280, 960}},   // at 2x
        {992, 480, {0, 0, 640, 480}, {640, 0, 352, 480}},       // a desktop too narrow for a whole second picture
        {1600, 960, {0, 0, 1280, 960}, {1280, 0, 320, 960}},    // 2x still leaves the narrowest pane
        {1599, 960, {0, 240, 640, 480}, {640, 0, 959, 960}},    // not any more: 1x, centred
        {1280, 1000, {0, 260, 640, 480}, {640, 0, 640, 1000}},  // taller: the picture centred in its part
        {900, 400, {0, 31, 450, 337}, {450, 0, 450, 400}},      // no whole scale: halves
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        frontends::window::WindowLayout layout = frontends::window::LayOutWindow(c.w, c.h, true, frontends::window::AnyWholeScale);
        EXPECT_EQ(layout.picture, c.picture);
        EXPECT_EQ(layout.map, c.map);
        // Without the pane: as FitPicture places it.
        for (frontends::window::PictureScale scale : {frontends::window::AnyWholeScale, frontends::window::SmoothScale}) {
            EXPECT_EQ(frontends::window::LayOutWindow(c.w, c.h, false, scale).picture, frontends::window::FitPicture(c.w, c.h, scale));
            EXPECT_EQ(frontends::window::LayOutWindow(c.w, c.h, false, scale).map, (Rect{0, 0, 0, 0}));
        }
    }
}

TEST(LayOutWindow, SmoothThePictureAsLargeAsLeavesThePaneAThird) {
    const LayoutCase cases[] = {
        {1280, 480, {0, 0, 640, 480}, {640, 0, 640, 480}},      // a window sized for both
        {1920, 1080, {0, 60, 1280, 960}, {1280, 0, 640, 1080}}, // full screen: not 1x in a quarter
        {1024, 768, {0, 128, 683, 512}, {683, 0, 341, 768}},
        {992, 480, {0, 0, 640, 480}, {640, 0, 352, 480}},       // the narrower pane of a narrow desktop
        {1972, 740, {0, 0, 986, 739}, {986, 0, 986, 740}},
        {3000, 768, {0, 0, 1024, 768}, {1024, 0, 1976, 768}},  // very wide: the pane takes the rest
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        frontends::window::WindowLayout layout = frontends::window::LayOutWindow(c.w, c.h, true);
        EXPECT_EQ(layout.picture, c.picture);
        EXPECT_EQ(layout.map, c.map);
    }
}

struct ScaleCase {
    int w, h, scale;
};

TEST(StartScale, LeavesRoomForTheWindowFrame) {
    const ScaleCase cases[] = {
        {1024, 768, 1}, {1366, 740, 1}, {1600, 1200, 2}, {1920, 1050, 2},
        {2560, 1400, 2}, {3840, 2100, 4}, {1280, 960, 1},  // 2x would fill it to the edges
        {800, 600, 1}, {640, 480, 1}, {320, 200, 1},       // at least 1x
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(frontends::window::StartScale(c.w, c.h), c.scale);
    }
}

TEST(StartPictureArea, AskedElseTheScaleThatFits) {
    using frontends::window::Size;
    const Size desktop{1920, 1050};
    EXPECT_EQ(frontends::window::StartPictureArea(Size{900, 700}, frontends::window::SmoothScale, desktop), (Size{900, 700}));
    EXPECT_EQ(frontends::window::StartPictureArea(std::nullopt, frontends::window::SmoothScale, desktop), (Size{1280, 960}));
    EXPECT_EQ(frontends::window::StartPictureArea(std::nullopt, frontends::window::PictureScale{1}, desktop), (Size{640, 480}));
    EXPECT_EQ(frontends::window::StartPictureArea(std::nullopt, frontends::window::PictureScale{3}, desktop), (Size{1280, 960}));
    EXPECT_EQ(frontends::window::StartPictureArea(std::nullopt, frontends::window::SmoothScale, std::nullopt), (Size{640, 480}));
}

struct WindowedCase {
    const char* name;
    frontends::window::Size area;
    bool map;
    std::optional<frontends::window::Size> usable;
    frontends::window::Size expected;
};

TEST(WindowedSize, ThePaneAsLargeAsThePictureInsideTheDesktop) {
    using frontends::window::Size;
    const WindowedCase cases[] = {
        {"1x", {640, 480}, false, Size{1024, 740}, {640, 480}},
        {"1x with the pane", {640, 480}, true, Size{1920, 1050}, {1280, 480}},
        {"the desktop unknown", {640, 480}, true, std::nullopt, {1280, 480}},
        {"a 1024-wide desktop: a narrower pane", {640, 480}, true, Size{1024, 740}, {992, 480}},
        {"too narrow for the narrowest pane: the picture shrinks", {640, 480}, true, Size{800, 600}, {768, 336}},
        {"2x on full HD with the pane", {1280, 960}, true, Size{1920, 1050}, {1888, 943}},
        {"too tall", {640, 960}, false, Size{1024, 740}, {450, 676}},
        {"never below a quarter frame", {100, 50}, false, std::nullopt, {160, 120}},
    };
    for (const WindowedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frontends::window::WindowedSize(c.area, c.map, c.usable), c.expected);
    }
}

TEST(WindowedSize, AnyOrderOfPaneAndFullScreenEndsWhereItStarted) {
    // The windowed size is the state's alone: whatever happened before, the
    // window without the pane is the picture's part, and with it twice as wide.
    using frontends::window::Size;
    const Size usable{1366, 740};
    const Size area = frontends::window::StartPictureArea(std::nullopt, frontends::window::SmoothScale, usable);
    for (bool map : {false, true}) {
        Size window = frontends::window::WindowedSize(area, map, usable);
        EXPECT_EQ(frontends::window::PictureAreaOf(window, map), area);
        EXPECT_EQ(frontends::window::WindowedSize(frontends::window::PictureAreaOf(window, map), map, usable), window);
        EXPECT_EQ(frontends::window::PictureAreaOf(frontends::window::WindowedSize(area, map, std::nullopt), map), area);
        // The picture's place in the window is the picture's part.
        frontends::window::WindowLayout layout = frontends::window::LayOutWindow(window.w, window.h, map);
        EXPECT_EQ(layout.picture, (Rect{0, 0, area.w, area.h}));
    }
    EXPECT_EQ(frontends::window::WindowedSize(area, false, usable), (Size{640, 480}));
    EXPECT_EQ(frontends::window::WindowedSize(area, true, usable), (Size{1280, 480}));
}

TEST(ParseWindowSize, WidthByHeight) {
    using frontends::window::Size;
    struct Case {
        const char* text;
        std::optional<Size> size;
    };
    const Case cases[] = {
        {"1280x960", Size{1280, 960}}, {"160x120", Size{160, 120}}, {"16384x16384", Size{16384, 16384}},
        {"159x120", std::nullopt},     {"1280", std::nullopt},      {"1280x", std::nullopt},
        {"x960", std::nullopt},        {"1280X960", std::nullopt},  {"+1280x960", std::nullopt},
        {"1280x960x2", std::nullopt},  {"99999x960", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frontends::window::ParseWindowSize(c.text), c.size);
    }
}

TEST(WindowWidths, AWindowPastTheDesktopsRightEdgeMovesLeft) {
    struct Case {
        int x, width;
        std::optional<int> moved;
    };
    // A desktop from x = 100, 1000 wide: windows end 16 short of its edge.
    const Case cases[] = {
        {100, 500, std::nullopt}, {584, 500, std::nullopt}, {585, 500, 584},
        {900, 500, 584}, {100, 1200, 116},  // wider than the desktop: its left edge stays on it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.width);
        EXPECT_EQ(frontends::window::XInsideDesktop(c.x, c.width, 100, 1000), c.moved);
    }
}

// ---- The palette's colours ---------------------------------------------------

TEST(PaletteColours, EachLayoutPacksTheWidenedDacValues) {
    std::uint8_t dac[768] = {};
    const std::uint8_t entry[3] = {63, 1, 32};  // widened: 255, 4, 130
    std::memcpy(&dac[7 * 3], entry, 3);
    struct Case {
        const char* name;
        pictures::PixelLayout layout;
        std::uint32_t seven, zero;
    };
    const Case cases[] = {
        {"the window's texture", pictures::OpaqueArgb, 0xFFFF0482u, 0xFF000000u},
        {"the terminal's", pictures::Rgb32, 0x00FF0482u, 0},
        {"the page's bytes", pictures::OpaqueRgbaBytes, 0xFF8204FFu, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint32_t, 256> colour = pictures::PaletteColours(dac, c.layout);
        EXPECT_EQ(colour[7], c.seven);
        EXPECT_EQ(colour[0], c.zero);
        EXPECT_EQ(colour[255], c.zero);
    }
    auto rgb = pictures::PaletteRgb(dac);
    EXPECT_EQ(rgb[7], (std::array<std::uint8_t, 3>{255, 4, 130}));
    EXPECT_EQ(rgb[6], (std::array<std::uint8_t, 3>{0, 0, 0}));
}

// ---- Keys ----------------------------------------------------------------

SDL_Keysym Key(SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 mod = KMOD_NONE) {
    SDL_Keysym k{};
    k.scancode = scancode;
    k.sym = sym;
    k.mod = mod;
    return k;
}

struct KeyCase {
    const char* name;
    SDL_Keysym keysym;
    KeyAction::Kind kind;
    std::vector<std::uint8_t> codes;  // of the key pressed
    // SDL can report one key twice, as a key press and then as the text it types. True means that
    // the text to follow must be dropped: w is already the up arrow and must not arrive as a
    // letter too.
    bool swallowText;
};

TEST(KeyFromKeyDown, GivesTheBiosCodes) {
    using enum KeyAction::Kind;
    const KeyCase cases[] = {
        {"up", Key(SDL_SCANCODE_UP), Press, {0, 72}, true},
        {"left", Key(SDL_SCANCODE_LEFT), Press, {0, 75}, true},
        {"right", Key(SDL_SCANCODE_RIGHT), Press, {0, 77}, true},
        {"down", Key(SDL_SCANCODE_DOWN), Press, {0, 80}, true},
        {"up, NumLock on", Key(SDL_SCANCODE_UP, SDLK_UP, KMOD_NUM), Press, {0, 72}, true},
        {"up with Shift", Key(SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT), Press, {0, 72}, true},
        {"keypad 8", Key(SDL_SCANCODE_KP_8, SDLK_KP_8), Press, {0, 72}, true},
        {"keypad 4", Key(SDL_SCANCODE_KP_4, SDLK_KP_4), Press, {0, 75}, true},
        {"keypad 6", Key(SDL_SCANCODE_KP_6, SDLK_KP_6), Press, {0, 77}, true},
        {"keypad 2", Key(SDL_SCANCODE_KP_2, SDLK_KP_2), Press, {0, 80}, true},
        {"keypad 7", Key(SDL_SCANCODE_KP_7, SDLK_KP_7), Press, {0, 71}, true},
        {"keypad 9", Key(SDL_SCANCODE_KP_9, SDLK_KP_9), Press, {0, 73}, true},
        {"keypad 1", Key(SDL_SCANCODE_KP_1, SDLK_KP_1), Press, {0, 79}, true},
        {"keypad 3", Key(SDL_SCANCODE_KP_3, SDLK_KP_3), Press, {0, 81}, true},
        {"keypad 0", Key(SDL_SCANCODE_KP_0, SDLK_KP_0), Press, {0, 82}, true},
        {"keypad .", Key(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), Press, {0, 83}, true},
        // NumLock on: the keypad's arrows stay arrows; its other digits
        // arrive as text input.
        {"keypad 8, NumLock on", Key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), Press, {0, 72}, true},
        {"keypad 4, NumLock on", Key(SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM), Press, {0, 75}, true},
        {"keypad 6, NumLock on", Key(SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NUM), Press, {0, 77}, true},
        {"keypad 2, NumLock on", Key(SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM), Press, {0, 80}, true},
        {"keypad 7, NumLock on", Key(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), Nothing, {}, false},
        // WASD: the arrows, by the letter the layout types, Shift or not.
        {"w", Key(SDL_SCANCODE_W, SDLK_w), Press, {0, 72}, true},
        {"a", Key(SDL_SCANCODE_A, SDLK_a), Press, {0, 75}, true},
        {"s", Key(SDL_SCANCODE_S, SDLK_s), Press, {0, 80}, true},
        {"d", Key(SDL_SCANCODE_D, SDLK_d), Press, {0, 77}, true},
        {"shift+w (running)", Key(SDL_SCANCODE_W, SDLK_w, KMOD_LSHIFT), Press, {0, 72}, true},
        {"w on an AZERTY layout is z's place", Key(SDL_SCANCODE_Z, SDLK_w), Press, {0, 72}, true},
        {"alt+w", Key(SDL_SCANCODE_W, SDLK_w, KMOD_LALT), Nothing, {}, true},
        {"escape", Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), Press, {27}, true},
        {"enter", Key(SDL_SCANCODE_RETURN, SDLK_RETURN), Press, {13}, true},
        {"keypad enter", Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM), Press, {13}, true},
        {"backspace", Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), Press, {8}, true},
        {"tab", Key(SDL_SCANCODE_TAB, SDLK_TAB), Press, {9}, true},
        {"shift+tab", Key(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_RSHIFT), Press, {0, 15}, true},
        {"F1: the window's keys", Key(SDL_SCANCODE_F1, SDLK_F1), Help, {}, true},
        {"F3", Key(SDL_SCANCODE_F3, SDLK_F3), Press, {0, 61}, true},
        {"F5", Key(SDL_SCANCODE_F5, SDLK_F5), Press, {0, 63}, true},
        {"F10", Key(SDL_SCANCODE_F10, SDLK_F10), Press, {0, 68}, true},
        {"home: start again", Key(SDL_SCANCODE_HOME, SDLK_HOME), Restart, {}, true},
        {"shift+home", Key(SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LSHIFT), Restart, {}, true},
        {"page up", Key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), Press, {0, 73}, true},
        {"end", Key(SDL_SCANCODE_END, SDLK_END), Press, {0, 79}, true},
        {"page down", Key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), Press, {0, 81}, true},
        {"insert", Key(SDL_SCANCODE_INSERT, SDLK_INSERT), Press, {0, 82}, true},
        {"delete", Key(SDL_SCANCODE_DELETE, SDLK_DELETE), Press, {0, 83}, true},
        {"ctrl+a", Key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), Press, {1}, true},
        {"ctrl+c", Key(SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL), Press, {3}, true},
        {"ctrl+shift+z", Key(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT), Press, {26}, true},
        // The key's letter on the layout counts, not its place.
        {"ctrl+y on a QWERTZ layout", Key(SDL_SCANCODE_Z, SDLK_y, KMOD_LCTRL), Press, {25}, true},
        // The window's own key.
        {"alt+enter", Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), ToggleFullScreen, {}, true},
        {"altgr+enter", Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT), ToggleFullScreen, {}, true},
        {"F12", Key(SDL_SCANCODE_F12, SDLK_F12), Screenshot, {}, true},
        {"F2", Key(SDL_SCANCODE_F2, SDLK_F2), ToggleMap, {}, true},
        {"shift+F2", Key(SDL_SCANCODE_F2, SDLK_F2, KMOD_LSHIFT), ToggleMap, {}, true},
        {"shift+F12", Key(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT), Screenshot, {}, true},
        {"F11", Key(SDL_SCANCODE_F11, SDLK_F11), Clip, {}, true},
        {"ctrl+F11", Key(SDL_SCANCODE_F11, SDLK_F11, KMOD_LCTRL), Clip, {}, true},
        // Characters come as text input.
        {"b", Key(SDL_SCANCODE_B, SDLK_b), Nothing, {}, false},
        {"shift+b", Key(SDL_SCANCODE_B, SDLK_b, KMOD_LSHIFT), Nothing, {}, false},
        {"space", Key(SDL_SCANCODE_SPACE, SDLK_SPACE), Nothing, {}, false},
        {"1", Key(SDL_SCANCODE_1, SDLK_1), Nothing, {}, false},
        {"altgr+v (@ on some layouts)", Key(SDL_SCANCODE_V, SDLK_v, KMOD_RALT), Nothing, {}, false},
        {"ctrl+altgr+q", Key(SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT), Nothing, {}, false},
        // Alt with a character key is nothing, and so is its text.
        {"alt+x", Key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), Nothing, {}, true},
        {"shift", Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), Nothing, {}, false},
        {"caps lock", Key(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK), Nothing, {}, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyAction a = frontends::window::KeyFromKeyDown(c.keysym);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.swallowText, c.swallowText);
        if (c.kind == KeyAction::Press) {
            ASSERT_EQ(a.key.count, c.codes.size());
            for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(a.key.codes[i], c.codes[i]);
        }
    }
}

struct TextCase {
    const char* text;
    std::vector<std::uint8_t> codes;
};

TEST(KeysFromText, OneKeyPerPrintableCharacter) {
    const TextCase cases[] = {
        {"a", {'a'}},
        {"A", {'A'}},
        {" ", {' '}},
        {"~", {'~'}},
        {"4", {'4'}},
        {"ab", {'a', 'b'}},
        {"", {}},
        {"\xc3\xa9", {}},        // é has no code here
        {"x\xe2\x82\xacy", {'x', 'y'}},  // nor has €
        {"\x7f", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<pc::KeyPress> keys = frontends::window::KeysFromText(c.text);
        ASSERT_EQ(keys.size(), c.codes.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].count, 1);
            EXPECT_EQ(keys[i].codes[0], c.codes[i]);
        }
    }
}

// ---- The window, on the dummy video driver ---------------------------------

// What the window shows: width, height and RGB.
std::vector<std::uint8_t> Shown(SDL_Renderer* renderer, int& w, int& h) {
    SDL_GetRendererOutputSize(renderer, &w, &h);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    // Reads back what has been drawn, three bytes a pixel with no padding between rows, which is
    // how Crop and the comparisons index it. The check is an EXPECT because an ASSERT returns
    // without a value and so cannot stand in a function that returns one; after a failure the
    // caller still gets a buffer of the right size.
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3), 0) << SDL_GetError();
    return rgb;
}

class DummyVideo : public testing::Test {
protected:
    void SetUp() override {
        native::SetEnvironment("SDL_VIDEODRIVER", "dummy");
        native::SetEnvironment("SDL_RENDER_DRIVER", "software");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_Quit(); }

    // repeat marks an event sent by a key being held, as opposed to a new press. The tests expect
    // the two to be treated differently: a held arrow gives more arrows, while F2, F11 and F12 act
    // once a press.
    static void PushKey(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym = Key(scancode, sym, mod);
        SDL_PushEvent(&e);
    }
    static void PushKeyUp(SDL_Scancode scancode, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        e.key.keysym = Key(scancode, sym);
        SDL_PushEvent(&e);
    }
    static void PushText(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    static void PushQuit() {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
};

// Records what the window shows each time the program waits for a key.
class RecordingWindow : public frontends::window::WindowHost {
public:
    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<std::pair<int, int>> sizes;

    // The picture is shown and read back before the base class waits, so entry i of the lists is
    // the screen as key i finds it. Text mode is passed over: the window has no renderer then, and
    // there would be nothing to read.
    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        if (screen.graphics) {
            Show(screen);
            int w, h;
            shown.push_back(Shown(Renderer(), w, h));
            sizes.emplace_back(w, h);
        }
        return WindowHost::WaitKey(screen);
    }
};

// The screen in RGB each time the program waits, with scripted keys.
class ScriptedHost : public pc::Host {
public:
    explicit ScriptedHost(std::vector<pc::KeyPress> keys) : keys_(std::move(keys)) {}
    std::vector<std::vector<std::uint8_t>> frames;
    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        if (screen.graphics) frames.push_back(pictures::ScreenToRgb(screen));
        return next_ < keys_.size() ? keys_[next_++] : pc::EscapeKey;
    }

private:
    std::vector<pc::KeyPress> keys_;
    std::size_t next_ = 0;
};

// Runs the program twice, once with SDL events through the window and once with the key codes
// those events should become. A key lost or doubled shows as a different number of frames, a wrong
// arrow as a different picture.
TEST_F(DummyVideo, EveryKeyIsOneFrameAndTheWindowShowsTheScreen) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();

    // The keys as the window gets them...
    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    PushKeyUp(SDL_SCANCODE_UP, SDLK_UP);
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, true);  // held: repeats
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, true);
    PushKeyUp(SDL_SCANCODE_LEFT, SDLK_LEFT);
    PushKey(SDL_SCANCODE_KP_6, SDLK_KP_6);                  // keypad, NumLock off
    PushKey(SDL_SCANCODE_B, SDLK_b);                        // a character: its text is the key
    PushText("b");
    PushKey(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM);        // keypad, NumLock on: a digit
    PushText("7");
    PushKey(SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM);        // but its arrows stay arrows
    PushText("4");
    PushKey(SDL_SCANCODE_D, SDLK_d);                        // WASD: an arrow, not its letter
    PushText("d");
    PushKey(SDL_SCANCODE_D, SDLK_d, KMOD_LSHIFT, true);     // held with Shift: runs, three a repeat
    PushText("D");
    PushKey(SDL_SCANCODE_X, SDLK_x, KMOD_LALT);             // Alt+x: nothing
    PushText("x");
    PushKey(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);            // Ctrl+c: code 3
    PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT); // a modifier alone: nothing
    PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    RecordingWindow window;
    EXPECT_EQ(pc::RunPc(window, pc::AdapterConfig{}, &StartProgram), 0);
    EXPECT_EQ(window.Renderer(), nullptr) << "the window stays after the return to text mode";

    // ...and the keys the program should have read.
    ScriptedHost scripted({pc::KeyPress::Extended(72), pc::KeyPress::Extended(75), pc::KeyPress::Extended(75),
                           pc::KeyPress::Extended(75), pc::KeyPress::Extended(77), pc::KeyPress::Char('b'),
                           pc::KeyPress::Char('7'), pc::KeyPress::Extended(75), pc::KeyPress::Extended(77),
                           pc::KeyPress::Extended(77), pc::KeyPress::Extended(77), pc::KeyPress::Extended(77),
                           pc::KeyPress::Char(3)});
    // The one held Shift+d accounts for the last three of the four right arrows in a row, plain d
    // for the first.
    EXPECT_EQ(pc::RunPc(scripted, pc::AdapterConfig{}, &StartProgram), 0);

    ASSERT_EQ(window.shown.size(), scripted.frames.size());
    for (std::size_t i = 0; i < window.shown.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        // The dummy desktop is 1024x768: the window is 640x480.
        EXPECT_EQ(window.sizes[i], std::make_pair(640, 480));
        EXPECT_TRUE(window.shown[i] == scripted.frames[i]);
    }
    // The turns left and right show: not all frames are alike.
    EXPECT_NE(scripted.frames[1], scripted.frames[2]);
}

// A screen of stripes, with palette colour 0 unlike any stripe.
struct TestScreen {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 480);
    std::uint8_t dac[768] = {};
    TestScreen() {
        // Colours 1 to 7 run in diagonal stripes of 8x8 blocks: the block at the corner is 1, its
        // neighbours right and below are 2, and after 7 comes 1 again. Blocks that share a side
        // therefore differ in colour, which makes a shift or a blur visible, and 0 stays free for
        // the border.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = static_cast<std::uint8_t>(1 + (x / 8 + y / 8) % 7);
        // The channels follow different rules, so mixing them up is noticed, and stay within the
        // DAC's 0 to 63. Colour 0, the border's, is 0, 63, 0, and colour 7 is 63, 56, 35.
        for (int i = 0; i < 256; ++i) {
            dac[i * 3] = static_cast<std::uint8_t>(i * 9 % 64);
            dac[i * 3 + 1] = static_cast<std::uint8_t>(63 - i % 64);
            dac[i * 3 + 2] = static_cast<std::uint8_t>(i * 5 % 64);
        }
    }
    // Points into this object, which must outlive the screen made from it. fresh false says that
    // the program has drawn nothing new since the last wait.
    pc::Screen Screen(bool fresh = true) const { return pc::Screen{true, pixels.data(), dac, fresh}; }
};

TEST_F(DummyVideo, ResizedWindowShowsTheLastFrameLetterboxedWithoutANewOne) {
    TestScreen screen;
    frontends::Settings whole;
    whole.scale = frontends::window::AnyWholeScale;
    frontends::window::WindowHost host(whole);
    host.ScreenModeChanged(screen.Screen());
    ASSERT_NE(host.Renderer(), nullptr);
    SDL_Window* window = SDL_RenderGetWindow(host.Renderer());

    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    host.WaitKey(screen.Screen());
    SDL_SetWindowSize(window, 1000, 800);
    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    // The program draws nothing new; the wait re-presents the frame at the new size.
    pc::KeyPress key = host.WaitKey(screen.Screen(false));
    EXPECT_EQ(key.codes[1], 72);

    int w, h;
    std::vector<std::uint8_t> shown = Shown(host.Renderer(), w, h);
    ASSERT_EQ(w, 1000);
    ASSERT_EQ(h, 800);
    std::vector<std::uint8_t> frame = pictures::ScreenToRgb(screen.Screen());
    const std::uint8_t border[3] = {pc::DacTo8Bit(screen.dac[0]), pc::DacTo8Bit(screen.dac[1]),
                                    pc::DacTo8Bit(screen.dac[2])};
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* got = &shown[(static_cast<std::size_t>(y) * w + x) * 3];
            bool inside = x >= 180 && x < 820 && y >= 160 && y < 640;
            const std::uint8_t* want = inside ? &frame[((y - 160) * 640 + (x - 180)) * 3] : border;
            if (std::memcmp(got, want, 3) != 0 && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " (picture)" : " (letterbox)");
        }
    EXPECT_EQ(wrong, 0);
}

// Smooth, the picture fills the window at 4:3 with square pixels: each of
// the frame's pixels a block of nearly one colour, blended only at its edges.
TEST_F(DummyVideo, SmoothTheFrameFillsAnySizeSharply) {
    TestScreen screen;
    frontends::window::WindowHost host;
    host.ScreenModeChanged(screen.Screen());
    SDL_Window* window = SDL_RenderGetWindow(host.Renderer());
    SDL_SetWindowSize(window, 1000, 800);
    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    host.WaitKey(screen.Screen(false));
    EXPECT_EQ(host.PicturePlace(), (Rect{0, 25, 1000, 750}));
    int w, h;
    std::vector<std::uint8_t> shown = Shown(host.Renderer(), w, h);
    ASSERT_EQ(w, 1000);
    std::vector<std::uint8_t> frame = pictures::ScreenToRgb(screen.Screen());
    const std::uint8_t border[3] = {pc::DacTo8Bit(screen.dac[0]), pc::DacTo8Bit(screen.dac[1]),
                                    pc::DacTo8Bit(screen.dac[2])};
    for (int x : {0, 500, 999}) {
        EXPECT_EQ(std::memcmp(&shown[(10 * 1000 + x) * 3], border, 3), 0) << "letterbox above, x " << x;
        EXPECT_EQ(std::memcmp(&shown[(790 * 1000 + x) * 3], border, 3), 0) << "letterbox below, x " << x;
    }
    // The middle of every 8x8 block of the stripes shows the frame's colour
    // there exactly; a blend of neighbours shows only near block edges.
    int wrong = 0;
    for (int by = 0; by < 60; ++by)
        for (int bx = 0; bx < 80; ++bx) {
            const int fx = bx * 8 + 4, fy = by * 8 + 4;
            const int sx = fx * 1000 / 640, sy = 25 + fy * 750 / 480;
            if (std::memcmp(&shown[(static_cast<std::size_t>(sy) * 1000 + sx) * 3], &frame[(fy * 640 + fx) * 3], 3))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // At a whole multiple the frame is copied pixel for pixel.
    SDL_SetWindowSize(window, 1280, 960);
    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    host.WaitKey(screen.Screen(false));
    shown = Shown(host.Renderer(), w, h);
    ASSERT_EQ(w, 1280);
    wrong = 0;
    for (int y = 0; y < 960; y += 3)
        for (int x = 0; x < 1280; x += 3)
            if (std::memcmp(&shown[(static_cast<std::size_t>(y) * 1280 + x) * 3], &frame[((y / 2) * 640 + x / 2) * 3], 3))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(DummyVideo, AltEnterTogglesFullScreenAndIsNoKey) {
    TestScreen screen;
    frontends::window::WindowHost host;
    host.ScreenModeChanged(screen.Screen());
    SDL_Window* window = SDL_RenderGetWindow(host.Renderer());
    ASSERT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);

    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN);
    pc::KeyPress key = host.WaitKey(screen.Screen());
    EXPECT_EQ(key.count, 2);
    EXPECT_EQ(key.codes[1], 80);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);

    PushKey(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT);
    PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN);
    key = host.WaitKey(screen.Screen(false));
    EXPECT_EQ(key.codes[1], 80);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Counts the frames the program presents, as RGB.
class FrameCountingWindow : public frontends::window::WindowHost {
public:
    std::vector<std::vector<std::uint8_t>> frames;
    void FramePresented(const pc::Screen& screen) override { frames.push_back(pictures::ScreenToRgb(screen)); }
};

TEST_F(DummyVideo, F12SavesTheFrameOnScreenAndIsNoKeyForTheProgram) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    std::filesystem::create_directory(folder.path() / "pictures");
    // Points the pictures folder at the directory just made, so that the numbering starts at 0001
    // and nothing lands among the user's own pictures.
    testing_pc::ScopedEnv pictures("XDG_PICTURES_DIR", (folder.path() / "pictures").string());

    PushKey(SDL_SCANCODE_F12, SDLK_F12);
    PushKeyUp(SDL_SCANCODE_F12, SDLK_F12);
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
    // The held Shift+F12 makes one press and two repeats but a single picture, so the four F12
    // events on this frame end in numbers 0002 and 0003.
    PushKey(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, true);  // held: one picture a press
    PushKey(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, true);
    PushKey(SDL_SCANCODE_F12, SDLK_F12);
    PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    FrameCountingWindow window;
    EXPECT_EQ(pc::RunPc(window, pc::AdapterConfig{}, &StartProgram), 0);

    // The first frame and the one after Left: F12 drew nothing.
    ASSERT_EQ(window.frames.size(), 2u);
    const std::string dir = (folder.path() / "pictures").string();
    // Picture 1 was taken before Left and shows frame 0; the other two come from the same frame
    // after it. The PNG is decoded again, so the test compares pixels and not file bytes.
    EXPECT_TRUE(testing_pc::ReadScreenPng(dir + "/pillars-0001.png") == window.frames[0]);
    EXPECT_TRUE(testing_pc::ReadScreenPng(dir + "/pillars-0002.png") == window.frames[1]);
    EXPECT_TRUE(testing_pc::ReadScreenPng(dir + "/pillars-0003.png") == window.frames[1]);
    EXPECT_FALSE(std::filesystem::exists(dir + "/pillars-0004.png"));
    EXPECT_NE(window.frames[0], window.frames[1]);
}

// The w x h RGB pixels of picture at (x, y).
std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& rgb, int width, int x, int y, int w, int h) {
    // The rectangle must lie wholly inside the picture. Each row is found from the picture's full
    // width and copied on its own, since the pixels to its left and right are skipped.
    std::vector<std::uint8_t> out;
    for (int row = y; row < y + h; ++row) {
        auto from = rgb.begin() + (static_cast<std::ptrdiff_t>(row) * width + x) * 3;
        out.insert(out.end(), from, from + w * 3);
    }
    return out;
}

// A copy of each frame presented, and at each wait for a key what the
// window shows, its title and its notes.
class ClipWindow : public frontends::window::WindowHost {
public:
    // Copies both the pixels and the palette, since a pc::Screen merely points at them and a later
    // frame may overwrite what it points at.
    struct Frame {
        std::vector<std::uint8_t> pixels;
        std::array<std::uint8_t, 768> dac;
        pc::Screen Screen() const { return pc::Screen{true, pixels.data(), dac.data(), true}; }
    };
    // One entry for each frame the program presents, while the three lists below get one for each
    // wait. The test expects six of both, so frame i and wait i go together.
    std::vector<Frame> presented;
    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> notes;

    // When each frame was presented, when each wait began and ended reading
    // the window's events (F11 is read then), and when the screen went back
    // to text mode (the program's end, which saves a clip still recording).
    std::vector<Clock::time_point> presentedAt, eventsFrom, eventsTo;
    Clock::time_point textModeAt{};

    void FramePresented(const pc::Screen& screen) override {
        presentedAt.push_back(Clock::now());
        Frame frame{std::vector<std::uint8_t>(screen.pixels, screen.pixels + 640 * 480), {}};
        std::memcpy(frame.dac.data(), screen.dac, 768);
        presented.push_back(std::move(frame));
        WindowHost::FramePresented(screen);
    }
    void ScreenModeChanged(const pc::Screen& screen) override {
        if (!screen.graphics) textModeAt = Clock::now();
        WindowHost::ScreenModeChanged(screen);
    }
    // How long each wait takes before the window reads its events, and
    // again before the key goes to the program.
    std::chrono::milliseconds pause{0};

    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) override {
        Show(screen);
        int w, h;
        shown.push_back(Shown(Renderer(), w, h));
        titles.emplace_back(SDL_GetWindowTitle(SDL_RenderGetWindow(Renderer())));
        notes.push_back(Notes());
        std::this_thread::sleep_for(pause);
        eventsFrom.push_back(Clock::now());
        std::optional<pc::KeyPress> key = WindowHost::WaitKeyOrWalk(screen, walk);
        eventsTo.push_back(Clock::now());
        std::this_thread::sleep_for(pause);
        return key;
    }
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A saved clip holds the frames presented from `from` on, each as long as
// it was on screen: from the F11 read in the wait `startWait` (or from its
// presentation) to the next frame's presentation (the last to `stop`),
// each start rounded to the hundredth from the clip's start; the F11s are
// placed within the time their waits read the window's events.
void ExpectClip(const std::string& path, const ClipWindow& window, std::size_t from, std::size_t frames,
                std::size_t startWait, std::pair<ClipWindow::Clock::time_point, ClipWindow::Clock::time_point> stop) {
    SCOPED_TRACE(path);
    using Seconds = std::chrono::duration<double>;
    auto clip = testing_gif::DecodeClip(ReadBytes(path));
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->frames.size(), frames);
    const auto start = window.eventsFrom[startWait];
    const double slop = Seconds(window.eventsTo[startWait] - start).count() * 100;
    std::vector<ClipWindow::Clock::time_point> ends(window.presentedAt.begin() + static_cast<long>(from) + 1,
                                                    window.presentedAt.begin() + static_cast<long>(from + frames));
    ends.push_back(stop.first);
    double shown = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_TRUE(clip->frames[i].rgb == pictures::ScreenToRgb(window.presented[from + i].Screen())) << "frame " << i;
        const double end = Seconds(ends[i] - start).count() * 100;
        const double extra = i + 1 == frames ? Seconds(stop.second - stop.first).count() * 100 : 0;
        shown += clip->frames[i].delay;
        // Within the rounding of both ends and the time the F11s took to be read.
        EXPECT_GE(shown, end - slop - 1) << "frame " << i;
        EXPECT_LE(shown, end + extra + 1) << "frame " << i;
    }
}

TEST_F(DummyVideo, F11RecordsTheFramesShownUntilF11AgainOrTheEndAndIsNoKey) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    std::filesystem::create_directory(folder.path() / "pictures");
    testing_pc::ScopedEnv pictures("XDG_PICTURES_DIR", (folder.path() / "pictures").string());
    testing_pc::ScopedEnv home("HOME", folder.path().string());

    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
    PushKey(SDL_SCANCODE_F11, SDLK_F11);                      // from the frame after Left
    PushKey(SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, true);     // held: one toggle a press
    PushKeyUp(SDL_SCANCODE_F11, SDLK_F11);
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    PushKey(SDL_SCANCODE_F11, SDLK_F11);                      // saved: pillars-0001.gif
    PushKey(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
    PushKey(SDL_SCANCODE_F11, SDLK_F11, KMOD_LSHIFT);         // from the frame after Right
    PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN);
    PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);                // the end saves pillars-0002.gif
    ClipWindow window;
    window.pause = std::chrono::milliseconds(100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pc::RunPc(window, pc::AdapterConfig{}, &StartProgram), 0);
    const std::string err = testing::internal::GetCapturedStderr();

    // F11 reached no program: its frames are those of the arrows alone.
    ScriptedHost scripted({pc::KeyPress::Extended(75), pc::KeyPress::Extended(75), pc::KeyPress::Extended(72),
                           pc::KeyPress::Extended(77), pc::KeyPress::Extended(80)});
    EXPECT_EQ(pc::RunPc(scripted, pc::AdapterConfig{}, &StartProgram), 0);
    ASSERT_EQ(window.presented.size(), 6u);
    ASSERT_EQ(scripted.frames.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(pictures::ScreenToRgb(window.presented[i].Screen()) == scripted.frames[i]) << "frame " << i;

    // Named with the system's separator, as the program names them.
    const std::filesystem::path dir = folder.path() / "pictures";
    const std::string first = (dir / "pillars-0001.gif").string(), second = (dir / "pillars-0002.gif").string();
    // Each frame as long as it was on screen (a pause or two of a tenth of a
    // second each): the first clip from the F11 read at the wait for frame
    // 1 to the one at the wait for frame 3, the second from the wait for
    // frame 4 to the end.
    ASSERT_EQ(window.eventsFrom.size(), 6u);
    ExpectClip(first, window, 1, 3, 1, {window.eventsFrom[3], window.eventsTo[3]});
    ExpectClip(second, window, 4, 2, 4, {window.textModeAt, window.textModeAt});
    EXPECT_FALSE(std::filesystem::exists(dir / "pillars-0003.gif"));
    EXPECT_EQ(err, "pillars: clip saved as " + first + "\n" + "pillars: clip saved as " + second + "\n");

    // While it records the title has the dot and the picture the note.
    const std::string recording = "\u25CF pillars";
    const std::vector<std::string> titles{"pillars", "pillars", recording, recording, "pillars", recording};
    EXPECT_EQ(window.titles, titles);
    using Notes = std::vector<std::string>;
    const std::vector<Notes> notes{{}, {}, {"Recording clip"}, {"Recording clip"},
                                   {"Saved pillars-0001.gif in ~/pictures"}, {"Recording clip"}};
    EXPECT_EQ(window.notes, notes);
    // The note is over the shown copy alone, at the picture's bottom left,
    // the recording's with a red dot; the frame is the program's.
    ASSERT_EQ(window.shown.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "wait " << i);
        const std::vector<std::uint8_t>& frame = scripted.frames[i];
        const std::vector<std::uint8_t>& shown = window.shown[i];
        EXPECT_TRUE(Crop(shown, 640, 0, 0, 640, 400) == Crop(frame, 640, 0, 0, 640, 400));
        EXPECT_TRUE(Crop(shown, 640, 440, 400, 200, 80) == Crop(frame, 640, 440, 400, 200, 80));
        bool red = false;
        for (int y = 400; y < 480; ++y)
            for (int x = 0; x < 440; ++x) {
                const std::uint8_t* p = &shown[(y * 640 + x) * 3];
                red = red || (p[0] > 200 && p[1] < 60 && p[2] < 60);
            }
        EXPECT_EQ(red, window.notes[i] == Notes{"Recording clip"});
        EXPECT_EQ(Crop(shown, 640, 0, 400, 440, 80) == Crop(frame, 640, 0, 400, 440, 80), window.notes[i].empty());
    }
}

// Shows what the window shows at every wait for a key, as RecordingWindow
// does, and the map the pane should show then.
class MapWindow : public frontends::window::WindowHost {
public:
    explicit MapWindow(frontends::Settings settings = {}) : WindowHost(std::move(settings)) {}
    std::vector<std::vector<std::uint8_t>> shown, maps;
    std::vector<std::pair<int, int>> sizes;
    std::vector<bool> mapShown;
    std::function<void(int)> beforeWait;  // called with the number of the wait

    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) override {
        if (beforeWait) beforeWait(static_cast<int>(shown.size()));
        Show(screen);
        int w, h;
        shown.push_back(Shown(Renderer(), w, h));
        sizes.emplace_back(w, h);
        mapShown.push_back(MapShown());
        frontends::window::WindowLayout layout = frontends::window::LayOutWindow(w, h, MapShown());
        std::string error;
        // The program's tables hold the frame on screen.
        maps.push_back(MapShown() ? drawing::RenderRgb(frontends::window::MapForPane(map::ComputeMapGeometry(),
                                                                                map::DefaultMapStyle(),
                                                                                layout.map.w, layout.map.h),
                                                           error)
                                  : std::vector<std::uint8_t>{});
        return WindowHost::WaitKeyOrWalk(screen, walk);
    }
};

TEST_F(DummyVideo, F2ShowsTheMapBesideThePictureAndIsNoKey) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    // Wait 0 takes F2, its repeat and Left, so the pane shows from frame 1 on; wait 2 takes the
    // second F2 and Right, so it is gone in frame 3. If the repeat counted as a press, the pane
    // would close again before frame 1.
    PushKey(SDL_SCANCODE_F2, SDLK_F2);
    PushKey(SDL_SCANCODE_F2, SDLK_F2, KMOD_NONE, true);  // held: one toggle a press
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    PushKey(SDL_SCANCODE_F2, SDLK_F2);
    PushKey(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
    PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    MapWindow window;
    EXPECT_EQ(pc::RunPc(window, pc::AdapterConfig{}, &StartProgram), 0);

    ScriptedHost scripted({pc::KeyPress::Extended(75), pc::KeyPress::Extended(72), pc::KeyPress::Extended(77)});
    EXPECT_EQ(pc::RunPc(scripted, pc::AdapterConfig{}, &StartProgram), 0);
    // F2 drew no frame: four frames, the same as without it.
    ASSERT_EQ(window.shown.size(), 4u);
    ASSERT_EQ(scripted.frames.size(), 4u);
    // The dummy desktop is 1024x768: the window widens as far as it has room.
    const std::pair<int, int> sizes[] = {{640, 480}, {992, 480}, {992, 480}, {640, 480}};
    const bool panes[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(window.sizes[i], sizes[i]);
        EXPECT_EQ(window.mapShown[i], panes[i]);
        auto [w, h] = window.sizes[i];
        // The picture's pixels are those it had without the pane.
        EXPECT_TRUE(Crop(window.shown[i], w, 0, 0, 640, 480) == scripted.frames[i]);
        if (!panes[i]) continue;
        // The pane shows the map of the frame on screen.
        ASSERT_FALSE(window.maps[i].empty());
        EXPECT_TRUE(Crop(window.shown[i], w, 640, 0, w - 640, 480) == window.maps[i]);
    }
    EXPECT_NE(window.maps[1], window.maps[2]) << "the map did not follow the frame";
}

TEST_F(DummyVideo, APlayedWalkThenTheKeyboardAndEveryKeyRecorded) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    std::string error;
    auto walk = walks::ParseWalk("left*2\nup\nesc\n", error);
    ASSERT_TRUE(walk) << error;
    walks::WalkSession session;
    session.Play(*walk, 1000, "walk.txt");
    auto file = walks::WalkFile::Create("recorded.txt", error);
    ASSERT_TRUE(file) << error;
    session.Record(std::move(file));
    MapWindow window;
    frontends::WalkHost walkHost(window, session);
    window.beforeWait = [&](int wait) {
        // F2 while the walk plays is the window's: the walk goes on.
        if (wait == 0) PushKey(SDL_SCANCODE_F2, SDLK_F2);
        // The walk's last Escape is left to the keyboard.
        if (wait == 3) {
            EXPECT_FALSE(session.Playing());
            PushKey(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
            PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        }
    };
    EXPECT_EQ(pc::RunPc(walkHost, pc::AdapterConfig{}, &StartProgram), 0);
    EXPECT_TRUE(session.Finish());

    ScriptedHost scripted({pc::KeyPress::Extended(75), pc::KeyPress::Extended(75), pc::KeyPress::Extended(72),
                           pc::KeyPress::Extended(77)});
    EXPECT_EQ(pc::RunPc(scripted, pc::AdapterConfig{}, &StartProgram), 0);
    ASSERT_EQ(window.shown.size(), scripted.frames.size());
    for (std::size_t i = 0; i < window.shown.size(); ++i)
        EXPECT_TRUE(Crop(window.shown[i], window.sizes[i].first, 0, 0, 640, 480) == scripted.frames[i]) << i;
    EXPECT_TRUE(window.mapShown.back());
    std::ifstream in("recorded.txt");
    std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(testing_walks::IsRecordingOf(
        recorded, walks::WalkRecorder::DefaultHeader + std::string("left*2\nup\nright\nesc\n")));
}

TEST_F(DummyVideo, AKeyTypedWhileAWalkPlaysTakesOver) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    std::string error;
    auto walk = walks::ParseWalk("up*50", error);
    ASSERT_TRUE(walk) << error;
    walks::WalkSession session;
    session.Play(*walk, 0.5, "walk.txt");  // the first key two seconds away
    PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
    PushKey(SDL_SCANCODE_B, SDLK_b);
    PushText("b");
    PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    MapWindow window;
    frontends::WalkHost walkHost(window, session);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pc::RunPc(walkHost, pc::AdapterConfig{}, &StartProgram), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the walk was waited for";
    EXPECT_FALSE(session.Playing());
    ScriptedHost scripted({pc::KeyPress::Extended(75), pc::KeyPress::Char('b')});
    EXPECT_EQ(pc::RunPc(scripted, pc::AdapterConfig{}, &StartProgram), 0);
    ASSERT_EQ(window.shown.size(), scripted.frames.size());
    for (std::size_t i = 0; i < window.shown.size(); ++i) EXPECT_TRUE(window.shown[i] == scripted.frames[i]) << i;
}

// The mouse and a game controller give the program the arrows: each way of
// turning and walking against the keys it stands for, frame for frame.
struct InputCase {
    const char* name;
    std::function<void(int)> push;  // before each wait, given its number
    std::vector<pc::KeyPress> keys;                   // what the program should read
};

void PushEvent(SDL_Event e) { SDL_PushEvent(&e); }

SDL_Event MouseClick(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event MouseMotion(int xrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = xrel;
    return e;
}

SDL_Event Button(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event Axis(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    // SDL gives a stick's axis from -32768 to 32767, with left and up negative, so -30000 on the
    // vertical axis below is forward.
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

SDL_Event KeyEvent(SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym = Key(scancode, sym);
    return e;
}

TEST_F(DummyVideo, MouseAndGameControllerAreTheArrows) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    const pc::KeyPress up = pc::KeyPress::Extended(72), down = pc::KeyPress::Extended(80),
                       left = pc::KeyPress::Extended(75), right = pc::KeyPress::Extended(77);
    const InputCase cases[] = {
        {"a click on the picture, then motion: a turn every 8 pixels",
         [](int wait) {
             if (wait == 0) {
                 PushEvent(MouseClick(320, 240));
                 // Up ends this wait, so that the click has been handled before the motion of the
                 // next wait arrives.
                 PushEvent(KeyEvent(SDL_SCANCODE_UP, SDLK_UP));
             }
             // Motion from the next wait on: taking the mouse drops what came before.
             if (wait != 1) return;
             PushEvent(MouseMotion(20));   // two steps right, 4 pixels over
             PushEvent(MouseMotion(-12));  // 4 - 12 = -8: one step left
             PushEvent(MouseMotion(-3));   // not a step yet
             PushEvent(KeyEvent(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));  // lets the mouse go: no key
             PushEvent(MouseMotion(-50));  // no longer turns
             PushEvent(KeyEvent(SDL_SCANCODE_DOWN, SDLK_DOWN));
             PushEvent(KeyEvent(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
         },
         {up, right, right, left, down}},
        {"motion without a click turns nothing",
         [](int wait) {
             if (wait != 0) return;
             PushEvent(MouseMotion(40));
             PushEvent(KeyEvent(SDL_SCANCODE_DOWN, SDLK_DOWN));
             PushEvent(KeyEvent(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
         },
         {down}},
        {"the d-pad: each press an arrow; Back is Escape",
         [](int wait) {
             if (wait != 0) return;
             // The release follows at once, so the direction is not still held when its repeat
             // would be due; a held one would add arrows to the list.
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_A, true));  // a face button: nothing
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false));
             PushEvent(Button(SDL_CONTROLLER_BUTTON_BACK, true));
         },
         {up, left, down, right}},
        {"the left stick past the dead zone: an arrow as it gets there",
         [](int wait) {
             if (wait != 0) return;
             PushEvent(Axis(SDL_CONTROLLER_AXIS_LEFTX, 5000));    // inside the dead zone
             PushEvent(Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000));  // left
             PushEvent(Axis(SDL_CONTROLLER_AXIS_LEFTX, -32000));  // further: the same direction
             PushEvent(Axis(SDL_CONTROLLER_AXIS_LEFTX, 0));
             PushEvent(Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000));  // forward
             PushEvent(Axis(SDL_CONTROLLER_AXIS_LEFTY, 0));
             PushEvent(Axis(SDL_CONTROLLER_AXIS_RIGHTX, 30000));  // the right stick: nothing
             PushEvent(Button(SDL_CONTROLLER_BUTTON_BACK, true));
         },
         {left, up}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // What a case leaves unread in the queue must not reach the next one, which also gets a
        // new window, with no mouse taken and no direction held.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        MapWindow window;
        window.beforeWait = c.push;
        EXPECT_EQ(pc::RunPc(window, pc::AdapterConfig{}, &StartProgram), 0);
        ScriptedHost scripted(c.keys);
        EXPECT_EQ(pc::RunPc(scripted, pc::AdapterConfig{}, &StartProgram), 0);
        ASSERT_EQ(window.shown.size(), scripted.frames.size());
        for (std::size_t i = 0; i < window.shown.size(); ++i) EXPECT_TRUE(window.shown[i] == scripted.frames[i]) << i;
    }
}

// One note a kind, the newest last; a note for a while goes when its time
// is up, a kept one only when dropped.
TEST(NoteOverlay, OneNoteAKindNewestLastEachForItsTime) {
    using frontends::window::NoteOverlay;
    using Texts = std::vector<std::string>;
    const NoteOverlay::Clock::time_point t0{}, kept = NoteOverlay::Clock::time_point::max();
    const auto s = [](int n) { return std::chrono::seconds(n); };
    NoteOverlay notes;
    notes.Show("clip", "Recording clip", kept, true);
    notes.Show("screenshot", "Saved pillars-0001.png", t0 + s(2));
    notes.Show("walk", "Playing", t0 + s(5));
    EXPECT_EQ(notes.Texts(), (Texts{"Recording clip", "Saved pillars-0001.png", "Playing"}));
    EXPECT_EQ(notes.NextExpiry(), t0 + s(2));
    // A later note of a kind replaces it and comes last.
    notes.Show("screenshot", "Saved pillars-0002.png", t0 + s(7));
    EXPECT_EQ(notes.Texts(), (Texts{"Recording clip", "Playing", "Saved pillars-0002.png"}));
    EXPECT_EQ(notes.NextExpiry(), t0 + s(5));
    EXPECT_FALSE(notes.Expire(t0 + s(4)));
    EXPECT_TRUE(notes.Expire(t0 + s(5)));
    EXPECT_EQ(notes.Texts(), (Texts{"Recording clip", "Saved pillars-0002.png"}));
    EXPECT_TRUE(notes.Expire(t0 + s(60)));
    EXPECT_EQ(notes.Texts(), Texts{"Recording clip"});
    EXPECT_EQ(notes.NextExpiry(), std::nullopt);
    EXPECT_TRUE(notes.Drop("clip"));
    EXPECT_FALSE(notes.Drop("clip"));
    EXPECT_TRUE(notes.Texts().empty());
}

// A held d-pad repeats on the window's clock; a shoulder runs it three times
// as fast.
TEST(KeyRepeater, HeldRepeatsAfterADelayRunningThreeTimesAsFast) {
    using Clock = frontends::window::KeyRepeater::Clock;
    const Clock::time_point t0{};
    auto count = [&](bool running, std::chrono::milliseconds span) {
        frontends::window::KeyRepeater repeater;
        repeater.SetRunning(running);
        repeater.Hold(1, pc::KeyPress::Extended(72), t0);
        int n = 0;
        for (auto t = t0; t <= t0 + span; t += std::chrono::milliseconds(1))
            while (repeater.TakeDue(t)) ++n;
        return n;
    };
    EXPECT_EQ(count(false, frontends::window::RepeatDelay - std::chrono::milliseconds(1)), 0);
    const auto span = frontends::window::RepeatDelay + 10 * frontends::window::RepeatInterval;
    EXPECT_EQ(count(false, span), 11);
    EXPECT_EQ(count(true, span), 31);
    // A stick half past the dead zone repeats slower than one all the way.
    const frontends::window::StickReading half = frontends::window::ReadStick(-20000, 25), full = frontends::window::ReadStick(32767, 25);
    EXPECT_EQ(half.direction, -1);
    EXPECT_EQ(full.direction, 1);
    EXPECT_LT(half.speed, full.speed);
    EXPECT_EQ(frontends::window::ReadStick(8000, 25).direction, 0);
}

// The size asked for (--window, window =) is the picture's part: a map pane
// shown at start goes beside it as F2 puts it there, and F2 gives the part
// back, whichever way the window starts.
TEST_F(DummyVideo, TheSizeAskedForIsThePicturesPartThePaneBesideIt) {
    using frontends::window::Size;
    const Size desktop{1024, 768};  // the dummy driver's
    struct Case {
        Size asked;
        bool map;
    };
    for (const Case& c : {Case{{800, 600}, true}, Case{{800, 600}, false}, Case{{640, 480}, true},
                          Case{{500, 400}, true}}) {
        SCOPED_TRACE(testing::Message() << c.asked.w << "x" << c.asked.h << (c.map ? " with the map" : ""));
        TestScreen screen;
        frontends::Settings settings;
        settings.window = c.asked;
        settings.mapShown = c.map;
        frontends::window::WindowHost host(settings);
        host.ScreenModeChanged(screen.Screen());
        SDL_Window* window = SDL_RenderGetWindow(host.Renderer());
        auto size = [&] {
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            return Size{w, h};
        };
        const Size withPane = frontends::window::WindowedSize(c.asked, true, desktop);
        const Size without = frontends::window::WindowedSize(c.asked, false, desktop);
        EXPECT_EQ(without, c.asked) << "the desktop is large enough for the part alone";
        EXPECT_EQ(size(), c.map ? withPane : without);
        for (bool pane : {!c.map, c.map, !c.map}) {
            PushKey(SDL_SCANCODE_F2, SDLK_F2);
            PushKey(SDL_SCANCODE_UP, SDLK_UP);
            host.WaitKey(screen.Screen(false));
            EXPECT_EQ(host.MapShown(), pane);
            EXPECT_EQ(size(), pane ? withPane : without);
        }
    }
}

// The map shown from the start is drawn in the textures' colours, taken
// once the program has read its palette, for every frame as F2 shows it.
TEST_F(DummyVideo, AMapShownFromTheStartHasTheTexturesColours) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    frontends::Settings settings;
    settings.mapShown = true;
    MapWindow window(settings);
    window.beforeWait = [&](int wait) {
        if (wait == 0) PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);
        if (wait == 1) PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    };
    EXPECT_EQ(pc::RunPc(window, pc::AdapterConfig{}, &StartProgram), 0);
    ASSERT_EQ(window.shown.size(), 2u);
    const map::MapStyle style = map::DefaultMapStyle();  // the palette the run read
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(window.mapShown[i]);
        auto [w, h] = window.sizes[i];
        const frontends::window::WindowLayout layout = frontends::window::LayOutWindow(w, h, true);
        ASSERT_FALSE(window.maps[i].empty());
        EXPECT_TRUE(Crop(window.shown[i], w, layout.map.x, 0, layout.map.w, h) == window.maps[i]);
    }
    // The walls' colours are not the grey of a palette not yet read.
    for (const drawing::Colour& c : style.texture) EXPECT_FALSE(c.r == c.g && c.g == c.b) << int(c.r);
}

// What a window shows at every wait for a key: its notes, the keys shown,
// the picture, and whether it stayed the same window.
class GuidedWindow : public frontends::window::WindowHost {
public:
    std::vector<std::vector<std::string>> notes;
    std::vector<bool> help;
    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<Uint32> windows;
    std::function<void(int)> beforeWait;  // called with the number of the wait

    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) override {
        if (beforeWait) beforeWait(static_cast<int>(shown.size()));
        Show(screen);
        int w, h;
        shown.push_back(Shown(Renderer(), w, h));
        notes.push_back(Notes());
        help.push_back(HelpShown());
        windows.push_back(SDL_GetWindowID(SDL_RenderGetWindow(Renderer())));
        return WindowHost::WaitKeyOrWalk(screen, walk);
    }
};

// Home starts the walk again from the start: the program's run ends where
// it is and it starts afresh on the stand-in PC, its first frame again, in
// the same window, which says so; the walk file gets "restart", the sums
// the line "restart", and pillars-snap plays the walk back frame for frame.
TEST_F(DummyVideo, HomeStartsTheWalkAgainAsANewRunAndTheWalkAndTheSumsSaySo) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    std::string error;
    walks::WalkSession session;
    auto file = walks::WalkFile::Create("walk.txt", error);
    ASSERT_TRUE(file) << error;
    session.Record(std::move(file));
    auto sums = std::make_unique<output::StreamFile>();
    ASSERT_TRUE(sums->Open("sums.txt", error)) << error;
    session.WriteSums(std::move(sums), "sums.txt");
    GuidedWindow window;
    window.beforeWait = [&](int wait) {
        const SDL_Scancode keys[] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_HOME, SDL_SCANCODE_RIGHT,
                                     SDL_SCANCODE_ESCAPE};
        const SDL_Keycode syms[] = {SDLK_LEFT, SDLK_UP, SDLK_HOME, SDLK_RIGHT, SDLK_ESCAPE};
        if (wait == 2) {
            PushKey(keys[2], syms[2]);
            PushKey(keys[3], syms[3]);  // the new run's first key: Home was none
        } else if (wait < 5) {
            PushKey(keys[wait < 2 ? wait : 4], syms[wait < 2 ? wait : 4]);
        }
    };
    frontends::WalkHost walkHost(window, session);
    EXPECT_EQ(pc::RunPc(walkHost, pc::AdapterConfig{}, &StartProgram), 0);
    EXPECT_TRUE(session.Finish());

    // Two runs: Left and Up, then Right after the start again.
    ScriptedHost first({pc::KeyPress::Extended(75), pc::KeyPress::Extended(72)});
    EXPECT_EQ(pc::RunPc(first, pc::AdapterConfig{}, &StartProgram), 0);
    ScriptedHost second({pc::KeyPress::Extended(77)});
    EXPECT_EQ(pc::RunPc(second, pc::AdapterConfig{}, &StartProgram), 0);
    std::vector<std::vector<std::uint8_t>> frames = first.frames;
    frames.insert(frames.end(), second.frames.begin(), second.frames.end());
    ASSERT_EQ(window.shown.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // The new run's first frame carries the note; the picture above
        // it is the program's.
        EXPECT_TRUE(Crop(window.shown[i], 640, 0, 0, 640, 400) == Crop(frames[i], 640, 0, 0, 640, 400));
        EXPECT_EQ(window.notes[i], (i >= 3 ? std::vector<std::string>{frontends::StartedAgain()}
                                           : std::vector<std::string>{}));
        EXPECT_EQ(window.windows[i], window.windows[0]) << "the window was closed and opened again";
    }
    std::ifstream walkIn("walk.txt");
    const std::string walk((std::istreambuf_iterator<char>(walkIn)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(testing_walks::IsRecordingOf(
        walk, walks::WalkRecorder::DefaultHeader + std::string("left\nup\nrestart\nright\nesc\n")));
    std::ifstream sumsIn("sums.txt");
    const std::string sumsText((std::istreambuf_iterator<char>(sumsIn)), std::istreambuf_iterator<char>());
    // The sums' lines: numbered on across the runs, "restart" between them.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < sumsText.size();) {
        const std::size_t end = sumsText.find('\n', at);
        lines.push_back(sumsText.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), frames.size() + 1);
    EXPECT_EQ(lines[3], "restart");
    for (std::size_t i = 0, frame = 0; i < lines.size(); ++i) {
        if (i == 3) continue;
        EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), std::to_string(frame++));
    }
    EXPECT_EQ(lines[4].substr(lines[4].find(' ')), lines[0].substr(lines[0].find(' '))) << "not the first frame again";
}

// F1 shows every key over the picture, the frame's edges untouched, until a
// key: that key only hides them (here while a walk plays, which goes on:
// the keys hide nothing of the walk).
TEST_F(DummyVideo, F1ShowsTheKeysOverThePictureUntilAKeyWhichOnlyHidesThem) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    std::string error;
    auto walk = walks::ParseWalk("up*2", error);
    ASSERT_TRUE(walk) << error;
    walks::WalkSession session;
    session.Play(*walk, 10, "walk.txt");
    auto file = walks::WalkFile::Create("walk.txt", error);
    ASSERT_TRUE(file) << error;
    session.Record(std::move(file));
    GuidedWindow window;
    window.beforeWait = [&](int wait) {
        if (wait == 0) PushKey(SDL_SCANCODE_F1, SDLK_F1);
        if (wait == 1) PushKey(SDL_SCANCODE_LEFT, SDLK_LEFT);  // hides them, and is no key
        if (wait == 2) {
            PushKey(SDL_SCANCODE_F1, SDLK_F1);
            PushKey(SDL_SCANCODE_F1, SDLK_F1);  // F1 again hides them
            PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        }
    };
    frontends::WalkHost walkHost(window, session);
    EXPECT_EQ(pc::RunPc(walkHost, pc::AdapterConfig{}, &StartProgram), 0);
    EXPECT_TRUE(session.Finish());

    ScriptedHost scripted({pc::KeyPress::Extended(72), pc::KeyPress::Extended(72)});
    EXPECT_EQ(pc::RunPc(scripted, pc::AdapterConfig{}, &StartProgram), 0);
    ASSERT_EQ(window.shown.size(), 3u);
    EXPECT_EQ(window.help, (std::vector<bool>{false, true, false}));
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bool over = window.help[i];
        EXPECT_EQ(window.shown[i] == scripted.frames[i], !over);
        // Over the middle of the picture only.
        EXPECT_TRUE(Crop(window.shown[i], 640, 0, 0, 640, 20) == Crop(scripted.frames[i], 640, 0, 0, 640, 20));
        EXPECT_TRUE(Crop(window.shown[i], 640, 0, 0, 20, 480) == Crop(scripted.frames[i], 640, 0, 0, 20, 480));
    }
    std::ifstream in("walk.txt");
    const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(testing_walks::IsRecordingOf(recorded, walks::WalkRecorder::DefaultHeader + std::string("up*2\nesc\n")));
}

// The hint of the keys, asked for, is over the picture with the first frame;
// a save's note names its folder, or why the picture was not saved.
TEST_F(DummyVideo, TheHintAtStartAndTheNotesOfASave) {
    testing_pc::WorkFolder folder;
    folder.WriteDataFiles();
    std::filesystem::create_directory(folder.path() / "shots");
    testing_pc::ScopedEnv home("HOME", folder.path().string());
    testing_pc::ScopedEnv pictures("XDG_PICTURES_DIR", (folder.path() / "shots").string());
    GuidedWindow window;
    window.ShowKeyHintAtStart();
    window.beforeWait = [&](int wait) {
        if (wait == 0) {
            PushKey(SDL_SCANCODE_F12, SDLK_F12);
            PushKey(SDL_SCANCODE_UP, SDLK_UP);
        }
        if (wait == 1) {
            // No pictures folder, and no home folder to fall back on.
            native::SetEnvironment("XDG_PICTURES_DIR", (folder.path() / "gone").string());
            native::SetEnvironment("HOME", (folder.path() / "gone").string());
            PushKey(SDL_SCANCODE_F12, SDLK_F12);
            PushKey(SDL_SCANCODE_UP, SDLK_UP);
        }
        if (wait == 2) PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(pc::RunPc(window, pc::AdapterConfig{}, &StartProgram), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(window.notes.size(), 3u);
    EXPECT_EQ(window.notes[0], std::vector<std::string>{frontends::KeyHint()});
    EXPECT_NE(frontends::KeyHint().find("F1 help"), std::string::npos);
    ASSERT_EQ(window.notes[1].size(), 2u);
    EXPECT_EQ(window.notes[1][1], "Saved pillars-0001.png in ~/shots");
    ASSERT_EQ(window.notes[2].size(), 2u);
    // The reason, as standard error has it, the home folder (then gone)
    // shown as ~.
    const std::string said = "pillars: cannot save the screenshot: ";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    std::string reason = err.substr(err.find(said) + said.size());
    reason.pop_back();
    EXPECT_EQ(window.notes[2][1], "Screenshot not saved: " + reason.replace(0, (folder.path() / "gone").string().size(), "~"));
    EXPECT_TRUE(reason.starts_with("~: ")) << reason;
}

// A note longer than the picture is wide goes on over more lines, inside
// the picture; a short one takes one.
TEST_F(DummyVideo, ALongNoteGoesOnOverMoreLinesInsideThePicture) {
    TestScreen screen;
    std::fill(screen.pixels.begin(), screen.pixels.end(), 1);
    screen.dac[3] = 63;  // colour 1 light, unlike the notes' box
    screen.dac[4] = 63;
    screen.dac[5] = 63;
    frontends::window::WindowHost host;
    host.ScreenModeChanged(screen.Screen());
    // The box's rows and its rightmost column, as the window shows them.
    auto box = [&](const std::string& text) {
        host.ShowNote("screenshot", text);
        int w, h;
        const std::vector<std::uint8_t> shown = Shown(host.Renderer(), w, h);
        int top = h, right = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (shown[(static_cast<std::size_t>(y) * w + x) * 3] == 16) {
                    top = std::min(top, y);
                    right = std::max(right, x);
                }
        return std::make_pair(h - top, right);
    };
    const auto [shortHeight, shortRight] = box("Saved pillars-0001.png in ~/Pictures");
    // Smaller letters first: this one fits a line of them.
    const auto [longerHeight, longerRight] =
        box("Saved pillars-0001.png in /tmp/a-folder-with-a-long-name/and-another-one-below-it/and-a-third/shots");
    // This one does not.
    const auto [longestHeight, longestRight] =
        box("Screenshot not saved: /tmp/a-folder-with-a-long-name/and-another-one-below-it/and-a-third/and-a-fourth-"
            "one/shots: cannot write the picture: No space left on device");
    EXPECT_GT(shortHeight, 0);
    EXPECT_LT(shortRight, 500);
    EXPECT_LT(longerHeight, shortHeight) << "not in smaller letters";
    EXPECT_LT(longerRight, 640 - 5) << "the note's box reaches the picture's edge";
    EXPECT_GE(longestHeight, 2 * longerHeight - 8) << "the longest note took one line";
    EXPECT_LT(longestRight, 640 - 5) << "the longest note's box reaches the picture's edge";
}

TEST_F(DummyVideo, ClosingTheWindowIsEscapeForEver) {
    TestScreen screen;
    frontends::window::WindowHost host;
    host.ScreenModeChanged(screen.Screen());
    PushQuit();
    PushKey(SDL_SCANCODE_UP, SDLK_UP);  // after the close: never read
    for (int i = 0; i < 3; ++i) {
        pc::KeyPress key = host.WaitKey(screen.Screen(i == 0));
        EXPECT_EQ(key.count, pc::EscapeKey.count);
        EXPECT_EQ(key.codes[0], pc::EscapeKey.codes[0]);
    }
}

TEST_F(DummyVideo, TheWindowIsThereOnlyInGraphicsMode) {
    TestScreen screen;
    frontends::window::WindowHost host;
    EXPECT_EQ(host.Renderer(), nullptr);
    host.ScreenModeChanged(screen.Screen());
    EXPECT_NE(host.Renderer(), nullptr);
    pc::Screen text{false, screen.pixels.data(), screen.dac, false};
    host.ScreenModeChanged(text);
    EXPECT_EQ(host.Renderer(), nullptr);
    // A wait in text mode has no window to read from: it ends at once.
    PushKey(SDL_SCANCODE_UP, SDLK_UP);
    pc::KeyPress key = host.WaitKey(text);
    EXPECT_EQ(key.codes[0], pc::EscapeKey.codes[0]);
    host.ScreenModeChanged(screen.Screen());
    EXPECT_NE(host.Renderer(), nullptr);
}

}  // namespace
