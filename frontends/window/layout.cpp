#include "frontends/window/layout.h"

#include <algorithm>
#include <charconv>

#include "platform/host.h"

namespace frontends::window {

namespace {

constexpr int Width = pc::ScreenWidth;
constexpr int Height = pc::ScreenHeight;

// The largest 4:3 rectangle in the area, centred.
Rect Fill(int areaWidth, int areaHeight) {
    int w, h;
    if (areaWidth * 3 <= areaHeight * 4) {  // narrower than 4:3
        w = areaWidth;
        h = areaWidth * 3 / 4;
    } else {
        h = areaHeight;
        w = areaHeight * 4 / 3;
    }
    return Rect{(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

// The largest whole scale that fits, up to limit; 0 when 1x does not.
int WholeScale(int areaWidth, int areaHeight, int limit) {
    return std::min({areaWidth / Width, areaHeight / Height, limit});
}

}  // namespace

Rect FitPicture(int areaWidth, int areaHeight, PictureScale scale) {
    if (areaWidth <= 0 || areaHeight <= 0) return Rect{0, 0, 0, 0};
    if (scale.whole > 0) {
        if (int k = WholeScale(areaWidth, areaHeight, scale.whole); k >= 1)
            return Rect{(areaWidth - Width * k) / 2, (areaHeight - Height * k) / 2, Width * k, Height * k};
    }
    return Fill(areaWidth, areaHeight);
}

int SharpPrescale(const Rect& rect) {
    if (rect.w > 0 && rect.w % Width == 0 && rect.h * Width == rect.w * Height) return 0;
    // The smallest whole scale that covers rect, so that the smooth step
    // only ever shrinks (as the page does); at most 12 (a 7680-pixel
    // texture, within what renderers take).
    int k = std::max((rect.w + Width - 1) / Width, (rect.h + Height - 1) / Height);
    return std::clamp(k, 1, 12);
}

WindowLayout LayOutWindow(int areaWidth, int areaHeight, bool mapPane, PictureScale scale) {
    if (!mapPane || areaWidth <= 0 || areaHeight <= 0)
        return WindowLayout{FitPicture(areaWidth, areaHeight, scale), {0, 0, 0, 0}};
    int left;
    if (scale.whole > 0) {
        int k = WholeScale(areaWidth - MinMapPaneWidth, areaHeight, scale.whole);
        left = k >= 1 ? Width * k : areaWidth / 2;
    } else {
        // As large as the height allows, leaving the pane a third of the
        // area and at least MinMapPaneWidth; the pane takes the rest.
        left = std::min(areaHeight * 4 / 3, areaWidth - std::max(MinMapPaneWidth, areaWidth / 3));
        if (left <= 0) left = areaWidth / 2;
    }
    return WindowLayout{FitPicture(left, areaHeight, scale), {left, 0, areaWidth - left, areaHeight}};
}

int StartScale(int usableWidth, int usableHeight) {
    int scale = std::min((usableWidth - FrameAllowanceX) / Width, (usableHeight - FrameAllowanceY) / Height);
    return std::max(scale, 1);
}

Size StartPictureArea(std::optional<Size> asked, PictureScale scale, std::optional<Size> usable) {
    if (asked) return *asked;
    int k = usable ? StartScale(usable->w, usable->h) : 1;
    if (scale.whole > 0) k = std::min(k, scale.whole);
    return Size{Width * k, Height * k};
}

namespace {

// The narrowest pane beside a picture part a wide, as LayOutWindow leaves it.
int MinPane(int a) { return std::max(MinMapPaneWidth, a / 2); }

// The area shrunk at its own shape to w x h at most.
Size ShrunkTo(Size area, int w, int h) {
    if (area.w <= w && area.h <= h) return area;
    const double shrink = std::min(double(w) / area.w, double(h) / area.h);
    return Size{std::max(Width / 4, static_cast<int>(area.w * shrink)),
                std::max(Height / 4, static_cast<int>(area.h * shrink))};
}

}  // namespace

Size WindowedSize(Size pictureArea, bool mapPane, std::optional<Size> usable) {
    Size area{std::max(pictureArea.w, Width / 4), std::max(pictureArea.h, Height / 4)};
    if (!usable) return Size{mapPane ? area.w * 2 : area.w, area.h};
    const int roomW = std::max(usable->w - FrameAllowanceX, Width / 4);
    const int roomH = std::max(usable->h - FrameAllowanceY, Height / 4);
    if (!mapPane) return ShrunkTo(area, roomW, roomH);
    // The pane as wide as the picture where there is room, narrower where
    // not, and the picture narrower only where even the narrowest pane
    // would not fit.
    area = ShrunkTo(area, std::min(roomW - MinMapPaneWidth, roomW * 2 / 3), roomH);
    const int pane = std::max(std::min(area.w, roomW - area.w), MinPane(area.w));
    return Size{area.w + pane, area.h};
}

Size PictureAreaOf(Size window, bool mapPane) {
    if (!mapPane) return window;
    return Size{std::max(window.w / 2, std::min(window.h * 4 / 3, window.w - MinMapPaneWidth)), window.h};
}

std::optional<int> XInsideDesktop(int x, int width, int usableX, int usableWidth) {
    const int margin = FrameAllowanceX / 2;
    if (x + width <= usableX + usableWidth - margin) return std::nullopt;
    return std::max(usableX + margin, usableX + usableWidth - width - margin);
}

std::optional<Size> ParseWindowSize(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto number = [](const char* begin, const char* end) -> std::optional<int> {
        int value = 0;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (begin == end || ec != std::errc() || ptr != end || *begin == '+' || *begin == '-') return std::nullopt;
        return value;
    };
    std::optional<int> w = number(text.data(), text.data() + x);
    std::optional<int> h = number(text.data() + x + 1, text.data() + text.size());
    if (!w || !h || *w < Width / 4 || *h < Height / 4 || *w > 16384 || *h > 16384) return std::nullopt;
    return Size{*w, *h};
}

}  // namespace frontends::window
