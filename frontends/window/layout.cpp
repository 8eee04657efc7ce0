#include "frontends/window/layout.h"

#include <algorithm>
#include <cmath>

#include "platform/host.h"

namespace frontend {

namespace {

constexpr int Width = pc::ScreenWidth;
constexpr int Height = pc::ScreenHeight;

// Drawable pixels per window unit (more than 1 on a high-density screen).
double PixelsPerUnit(const WindowWidths& widths) { return double(widths.drawn) / widths.window; }

}  // namespace

Rect FitPicture(int areaWidth, int areaHeight) {
    if (areaWidth <= 0 || areaHeight <= 0) return Rect{0, 0, 0, 0};
    int scale = std::min(areaWidth / Width, areaHeight / Height);
    int w, h;
    if (scale >= 1) {
        w = Width * scale;
        h = Height * scale;
    } else if (areaWidth * 3 <= areaHeight * 4) {  // narrower than 4:3
        w = areaWidth;
        h = areaWidth * 3 / 4;
    } else {
        h = areaHeight;
        w = areaHeight * 4 / 3;
    }
    return Rect{(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

WindowLayout LayOutWindow(int areaWidth, int areaHeight, bool mapPane) {
    if (!mapPane || areaWidth <= 0 || areaHeight <= 0)
        return WindowLayout{FitPicture(areaWidth, areaHeight), {0, 0, 0, 0}};
    int scale = std::min((areaWidth - MinMapPaneWidth) / Width, areaHeight / Height);
    int left = scale >= 1 ? Width * scale : areaWidth / 2;
    return WindowLayout{FitPicture(left, areaHeight), {left, 0, areaWidth - left, areaHeight}};
}

int StartScale(int usableWidth, int usableHeight) {
    int scale = std::min((usableWidth - FrameAllowanceX) / Width, (usableHeight - FrameAllowanceY) / Height);
    return std::max(scale, 1);
}

MapPicture MapForPane(const MapGeometry& map, const MapStyle& style, int width, int height) {
    double scale = std::min(width / double(Width), height / double(Height));
    if (!(scale > 0)) return DrawMap(map, style, width, height);  // nothing to draw it in
    int layoutWidth = std::max(Width, static_cast<int>(std::lround(width / scale)));
    int layoutHeight = std::max(Height, static_cast<int>(std::lround(height / scale)));
    MapPicture picture = DrawMap(map, style, layoutWidth, layoutHeight);
    if (scale == 1 && layoutWidth == width && layoutHeight == height) return picture;
    auto scaled = [scale](MapPoint p) { return MapPoint{p.x * scale, p.y * scale}; };
    for (MapShape& shape : picture.shapes) {
        for (MapPoint& p : shape.points) p = scaled(p);
        shape.radius *= scale;
        shape.width *= scale;
        shape.size *= scale;
    }
    picture.width = width;
    picture.height = height;
    return picture;
}

int WidthWithPane(const WindowWidths& widths, int pictureWidth) {
    const double perUnit = PixelsPerUnit(widths);
    int target = widths.drawn + std::max(pictureWidth, MinMapPaneWidth);
    if (widths.usable) {
        int room = static_cast<int>((*widths.usable - FrameAllowanceX) * perUnit);
        target = std::max(std::min(target, room), widths.drawn + MinMapPaneWidth);
    }
    return static_cast<int>(std::lround(target / perUnit));
}

int WidthWithoutPane(const WindowWidths& widths, int paneWidth) {
    return static_cast<int>(std::lround(std::max(widths.drawn - paneWidth, Width / 4) / PixelsPerUnit(widths)));
}

std::optional<int> XInsideDesktop(int x, int width, int usableX, int usableWidth) {
    const int margin = FrameAllowanceX / 2;
    if (x + width <= usableX + usableWidth - margin) return std::nullopt;
    return std::max(usableX + margin, usableX + usableWidth - width - margin);
}

}  // namespace frontend
