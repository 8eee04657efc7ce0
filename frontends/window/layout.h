// Where things go in the desktop window: the picture, the map pane beside
// it, and the window's size as it starts and as the pane comes and goes.
// Plain arithmetic on sizes, apart from SDL.
#pragma once

#include <optional>

#include "map/geometry.h"
#include "map/picture.h"

namespace frontend {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

// Room the window manager's frame and the desktop's panels may take.
inline constexpr int FrameAllowanceX = 32;
inline constexpr int FrameAllowanceY = 64;

// Where the 640x480 picture goes in a drawable area of the given size: as
// large as fits at 4:3, an integer multiple of 640x480 wherever at least 1x
// fits, centred. The rest of the area is the letterbox.
Rect FitPicture(int areaWidth, int areaHeight);

// The narrowest the map pane is laid out (in drawable pixels).
inline constexpr int MinMapPaneWidth = 320;

// Where the picture and the map pane go in a drawable area of the given
// size. Without the pane the picture is placed as FitPicture places it.
// With it, the picture takes the left part, at the largest whole scale that
// leaves the pane at least MinMapPaneWidth (FitPicture in the left half
// where no whole scale does), and the pane all the rest to its right.
struct WindowLayout {
    Rect picture;
    Rect map;  // empty without the pane
};
WindowLayout LayOutWindow(int areaWidth, int areaHeight, bool mapPane);

// The map laid out for a map pane of the given size: at 640x480 as
// pillars-snap --map draws it, or larger in one direction to take the
// pane's shape, then scaled to the pane, lines and letters too.
MapPicture MapForPane(const MapGeometry& map, const MapStyle& style, int width, int height);

// The integer scale the window starts at on a desktop whose usable area has
// the given size: the largest that leaves room for the window's frame, at
// least 1.
int StartScale(int usableWidth, int usableHeight);

// The window's sizes as the map pane comes and goes: its drawable width
// (pixels) and its width in window units, and the desktop's usable width in
// window units where it is known.
struct WindowWidths {
    int drawn;
    int window;
    std::optional<int> usable;
};

// The window's new width (window units) as the pane is shown: wider by a
// pane as large as the picture (pictureWidth, drawable pixels), as far as
// the desktop has room beside the frame, but by at least MinMapPaneWidth.
int WidthWithPane(const WindowWidths& widths, int pictureWidth);

// Its new width as the pane of paneWidth drawable pixels is hidden: that
// much narrower, no narrower than a quarter of the picture.
int WidthWithoutPane(const WindowWidths& widths, int paneWidth);

// Where a window of the given width starting at x moves to so that it ends
// inside the desktop's usable area (from usableX, usableWidth wide), half a
// frame from the edge; nothing when it already does.
std::optional<int> XInsideDesktop(int x, int width, int usableX, int usableWidth);

}  // namespace frontend
