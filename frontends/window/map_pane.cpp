/*
 * Keeps the map of the current frame and a texture of it, and copies that texture beside the
 * picture. Taking a map only marks the texture out of date; the costly drawing waits for the next
 * Draw, which calls Render when drawn_ is false. Hiding the pane frees map and texture but keeps
 * style_ and framePresented_, so showing it again can take a map at once.
 */
#include "frontends/window/map_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "drawing/cairo_painter.h"
#include "platform/host.h"

namespace frontends::window {

map::MapPicture MapForPane(const map::MapGeometry& map, const map::MapStyle& style, int width, int height) {
    constexpr int Width = pc::ScreenWidth;
    constexpr int Height = pc::ScreenHeight;
    double scale = std::min(width / double(Width), height / double(Height));
    if (!(scale > 0)) return map::DrawMap(map, style, width, height);  // nothing to draw it in
    // The side with the smaller ratio keeps the frame's size and the other grows: a 320x480 pane
    // has scale 0.5, is laid out at 640x960 and then halved.
    int layoutWidth = std::max(Width, static_cast<int>(std::lround(width / scale)));
    int layoutHeight = std::max(Height, static_cast<int>(std::lround(height / scale)));
    map::MapPicture picture = DrawMap(map, style, layoutWidth, layoutHeight);
    if (scale == 1 && layoutWidth == width && layoutHeight == height) return picture;
    auto scaled = [scale](map::MapPoint p) { return map::MapPoint{p.x * scale, p.y * scale}; };
    for (drawing::Shape& shape : picture.shapes) {
        for (map::MapPoint& p : shape.points) p = scaled(p);
        shape.radius *= scale;
        shape.width *= scale;
        shape.size *= scale;
    }
    // Set outright, since the layout sizes were rounded; Render uploads rows of exactly this
    // width.
    picture.width = width;
    picture.height = height;
    return picture;
}

void MapPane::SetShown(bool shown) {
    shown_ = shown;
    if (shown) {
        if (framePresented_) Take();
        return;
    }
    map_.reset();
    DropTexture();
}

void MapPane::FramePresented() {
    framePresented_ = true;
    if (shown_) Take();
}

// shown_ stays as it is, so a shown pane is empty until the next FramePresented.
void MapPane::NewRun() {
    framePresented_ = false;
    style_.reset();
    map_.reset();
    DropTexture();
}

void MapPane::Take() {
    map_ = map::ComputeMapGeometry();
    drawn_ = false;
}

void MapPane::Draw(SDL_Renderer* renderer, const Rect& pane) {
    if (map_ && pane.w > 0 && pane.h > 0) {
        // DropTexture also clears drawn_, so a new size leads to Render below even for an
        // unchanged map.
        if (texture_ && (width_ != pane.w || height_ != pane.h)) DropTexture();
        if (!drawn_ && !Render(renderer, pane)) return;
    }
    if (!texture_) return;
    SDL_Rect target{pane.x, pane.y, pane.w, pane.h};
    SDL_RenderCopy(renderer, texture_, nullptr, &target);
}

// Draws the map into the pane's texture; false, with the pane gone and the
// reason on standard error, when it cannot.
bool MapPane::Render(SDL_Renderer* renderer, const Rect& pane) {
    if (!style_) style_ = map::DefaultMapStyle();
    std::string error;
    std::vector<std::uint8_t> rgb = drawing::RenderRgb(MapForPane(*map_, *style_, pane.w, pane.h), error);
    if (!texture_ && !rgb.empty()) {
        texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, pane.w, pane.h);
        if (!texture_) error = std::string("cannot make the map's picture: ") + SDL_GetError();
        width_ = pane.w;
        height_ = pane.h;
    }
    // The pitch is three bytes a pixel without padding: 960 for a pane 320 wide.
    if (texture_ && !rgb.empty() && SDL_UpdateTexture(texture_, nullptr, rgb.data(), pane.w * 3) != 0)
        error = std::string("cannot update the map's picture: ") + SDL_GetError();
    if (rgb.empty() || !texture_ || !error.empty()) {
        std::fprintf(stderr, "pillars: %s\n", error.c_str());
        std::fflush(stderr);
        // Lets map_ and texture_ go, so a failing map is not tried again at each Draw.
        SetShown(false);
        return false;
    }
    drawn_ = true;
    return true;
}

// Does nothing harmful without a texture, but one that exists must be dropped before its renderer
// is destroyed, as SDL frees textures along with the renderer.
void MapPane::DropTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    width_ = height_ = 0;
    drawn_ = false;
}

}  // namespace frontends::window
