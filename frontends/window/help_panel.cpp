/*
 * Lays the window's key list out as a picture, renders it to RGB and keeps the result in a texture
 * that is copied to the middle of the given place. The layout is worked out on every Draw, since
 * it yields the letter size, but rendering happens only when that size differs from size_.
 * DropTexture clears the texture and size_ together, so the next Draw of a shown panel renders
 * again.
 */
#include "frontends/window/help_panel.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "drawing/cairo_painter.h"

namespace frontends::window {

namespace {

constexpr drawing::Colour Ground{16, 16, 16, 255};
constexpr drawing::Colour Letters{240, 240, 240, 255};
constexpr drawing::Colour Keys{255, 214, 110, 255};

// How wide a text of the letters' size is, roughly (the panel's columns).
double TextWidth(const std::string& text, double size) { return static_cast<double>(text.size()) * size * 0.56; }

}  // namespace

drawing::Picture HelpPicture(const std::vector<KeyHelp>& keys, double size) {
    const double line = size * 1.55, margin = size * 1.1;
    // Starting from the title's width keeps the title inside the panel even when the list is empty
    // or its texts are short.
    double keysWidth = 0, whatWidth = TextWidth("Keys", size * 1.2);
    for (const KeyHelp& key : keys) {
        keysWidth = std::max(keysWidth, TextWidth(key.keys, size));
        whatWidth = std::max(whatWidth, TextWidth(key.what, size));
    }
    drawing::Picture picture;
    picture.width = static_cast<int>(margin * 2 + keysWidth + size * 1.5 + whatWidth);
    // With 10 keys at size 20, line is 31 and margin 22, so the height is 44 + 31 * 11.4, cut to
    // 397. The last baseline falls at 368.4, which leaves room below it.
    picture.height = static_cast<int>(margin * 2 + line * (static_cast<double>(keys.size()) + 1.4));
    picture.background = Ground;
    double baseline = margin + size * 1.2;
    picture.shapes.push_back(drawing::Label({margin, baseline}, "Keys", Letters, size * 1.2, drawing::Shape::Left, true));
    baseline += line * 0.4;
    for (const KeyHelp& key : keys) {
        baseline += line;
        picture.shapes.push_back(drawing::Label({margin, baseline}, key.keys, Keys, size, drawing::Shape::Left, true));
        picture.shapes.push_back(
            drawing::Label({margin + keysWidth + size * 1.5, baseline}, key.what, Letters, size));
    }
    return picture;
}

void HelpPanel::Draw(SDL_Renderer* renderer, const Rect& place) {
    if (!shown_ || place.w <= 0 || place.h <= 0) return;
    // Letters as large as the picture allows, up to a size easy to read.
    const std::vector<KeyHelp> keys = KeyList(FrontEnd::Window);
    // A place 400 high gives letters of about 15.4; one 200 high would give 7.7 and is raised to
    // 9.
    double size = std::clamp(place.h / 26.0, 9.0, 24.0);
    drawing::Picture picture = HelpPicture(keys, size);
    if (picture.width > place.w - 8 || picture.height > place.h - 8) {
        // The layout grows in proportion to size, so the smaller ratio makes both sides fit. The
        // floor of 5 also catches a place under 8 pixels, where the ratio turns negative.
        size *= std::min(double(place.w - 8) / picture.width, double(place.h - 8) / picture.height);
        size = std::max(size, 5.0);
        picture = HelpPicture(keys, size);
    }
    if (!texture_ || size != size_) {
        DropTexture();
        std::string error;
        std::vector<std::uint8_t> rgb = drawing::RenderRgb(picture, error);
        // A return here or below leaves no texture and a size_ of 0, so the next Draw tries again.
        if (rgb.empty()) return;
        texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, picture.width,
                                     picture.height);
        if (!texture_) return;
        // The rows are packed at three bytes a pixel, without padding.
        SDL_UpdateTexture(texture_, nullptr, rgb.data(), picture.width * 3);
        size_ = size;
        width_ = picture.width;
        height_ = picture.height;
    }
    SDL_Rect target{place.x + (place.w - width_) / 2, place.y + (place.h - height_) / 2, width_, height_};
    SDL_RenderCopy(renderer, texture_, nullptr, &target);
}

void HelpPanel::DropTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    size_ = 0;
    width_ = height_ = 0;
}

}  // namespace frontends::window
