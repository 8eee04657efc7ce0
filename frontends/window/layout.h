// Where things go in the desktop window: the picture, the map pane beside
// it, and the window's size, worked out from the window's state (map pane,
// full screen, scale) whenever it changes. Plain arithmetic on sizes, apart
// from SDL.
#pragma once

#include <climits>
#include <optional>
#include <string>

namespace frontends::window {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int w, h;
    bool operator==(const Size&) const = default;
};

// Room the window manager's frame and the desktop's panels may take.
inline constexpr int FrameAllowanceX = 32;
inline constexpr int FrameAllowanceY = 64;

// How the picture is scaled to the window: smoothly to any size (the
// default), or by whole numbers only, at most `whole` times.
struct PictureScale {
    int whole = 0;  // 0: smooth; else the largest whole scale it may take
    bool operator==(const PictureScale&) const = default;
};
inline constexpr PictureScale SmoothScale{0};
inline constexpr PictureScale AnyWholeScale{INT_MAX};

// Where the 640x480 picture goes in a drawable area of the given size,
// centred, 4:3. Smooth: as large as fits. Whole: the largest whole multiple
// of 640x480 up to scale.whole that fits, shrunk to fit below 1x. The rest
// of the area is the letterbox.
Rect FitPicture(int areaWidth, int areaHeight, PictureScale scale = SmoothScale);

// How the picture in rect is drawn sharp at any size: the 640x480 frame
// first enlarged by a whole number with square pixels (the smallest that
// covers rect), that then scaled smoothly down to the rect. 0 when
// rect is itself a whole multiple of the frame: copied pixel for pixel.
int SharpPrescale(const Rect& rect);

// The narrowest the map pane is laid out (in drawable pixels).
inline constexpr int MinMapPaneWidth = 320;

// Where the picture and the map pane go in a drawable area of the given
// size. Without the pane the picture is placed as FitPicture places it.
// With it, the picture takes the left part: as large as the height allows
// leaving the pane a third of the area and at least MinMapPaneWidth
// (smooth), or at the largest whole scale that leaves the pane at least
// MinMapPaneWidth (whole; half the area where no whole scale does); the
// pane takes all the rest to its right.
struct WindowLayout {
    Rect picture;
    Rect map;  // empty without the pane
};
WindowLayout LayOutWindow(int areaWidth, int areaHeight, bool mapPane, PictureScale scale = SmoothScale);

// The integer scale the window starts at on a desktop whose usable area has
// the given size: the largest that leaves room for the window's frame, at
// least 1.
int StartScale(int usableWidth, int usableHeight);

// The picture's part of the window (window units) as it opens: the size
// asked for (--window; a map pane shown at start goes beside it), else
// 640x480 at the scale asked for or, smooth, StartScale's.
Size StartPictureArea(std::optional<Size> asked, PictureScale scale, std::optional<Size> usable);

// The window's size (window units) when it is neither full screen nor
// maximised: the picture's part, with the map pane beside it as wide as the
// part where the desktop's usable area has room beside the window's frame,
// narrower where not (down to half the part and MinMapPaneWidth); the part
// shrunk at its shape only where it does not fit so. Never below a quarter
// of a frame.
Size WindowedSize(Size pictureArea, bool mapPane, std::optional<Size> usable);

// The picture's part of a window of the given size (window units), as a
// user's resize leaves it: WindowedSize's inverse (with the pane: as wide
// as the picture at the window's height leaving the narrowest pane, and at
// least half the window).
Size PictureAreaOf(Size window, bool mapPane);

// Where a window of the given width starting at x moves to so that it ends
// inside the desktop's usable area (from usableX, usableWidth wide), half a
// frame from the edge; nothing when it already does.
std::optional<int> XInsideDesktop(int x, int width, int usableX, int usableWidth);

// "1280x960": a window's size as --window takes it (both from 160x120 up to
// 16384), or nothing.
std::optional<Size> ParseWindowSize(const std::string& text);

}  // namespace frontends::window
