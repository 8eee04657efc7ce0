#include "frontends/window/picture_window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pictures/colours.h"

namespace frontends::window {

namespace {

constexpr int Width = pc::ScreenWidth;
constexpr int Height = pc::ScreenHeight;

// The size changes that come this soon after the window asked for one (or
// for full screen) are taken as its own doing.
constexpr std::chrono::milliseconds SettleTime{700};

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + SDL_GetError()); }

}  // namespace

void PictureWindow::Open(const Settings& settings, bool pane) {
    std::optional<Size> usable;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) usable = Size{bounds.w, bounds.h};
    scale_ = settings.scale;
    // The size asked for is the picture's part: a pane shown at start is
    // added beside it, as F2 adds it, and F2 gives the part back.
    pictureArea_ = StartPictureArea(settings.window, scale_, usable);
    const Size size = WindowedSize(pictureArea_, pane, usable);
    window_ = SDL_CreateWindow("pillars", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) Fail("cannot open the window");
    SDL_SetWindowMinimumSize(window_, Width / 4, Height / 4);
    CreateRenderer();
    uploaded_ = false;
    settleUntil_ = Clock::now() + SettleTime;
}

void PictureWindow::CreateRenderer() {
    // Whatever renderer SDL picks (SDL_RENDER_DRIVER chooses one), else
    // the software one.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) Fail("cannot draw in the window");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (!texture_) Fail("cannot make the window's picture");
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
}

void PictureWindow::Close() {
    DropSharpTexture();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    uploaded_ = false;
    title_.clear();
    fullScreen_ = false;
}

bool PictureWindow::Changed(const pc::Screen& screen) const {
    return !uploaded_ || screen.fresh || std::memcmp(dac_.data(), screen.dac, dac_.size()) != 0;
}

void PictureWindow::Upload(const pc::Screen& screen) {
    if (!Changed(screen)) return;
    std::memcpy(dac_.data(), screen.dac, dac_.size());
    sharpDrawn_ = false;
    const std::array<std::uint32_t, 256> colour = pictures::PaletteColours(dac_.data(), pictures::OpaqueArgb);
    void* texels;
    int pitch;
    if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) != 0) Fail("cannot update the window's picture");
    for (int y = 0; y < Height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + std::ptrdiff_t{y} * pitch);
        const std::uint8_t* source = screen.pixels + y * Width;
        for (int x = 0; x < Width; ++x) row[x] = colour[source[x]];
    }
    SDL_UnlockTexture(texture_);
    uploaded_ = true;
}

void PictureWindow::TexturesLost() {
    uploaded_ = false;
    sharpDrawn_ = false;
}

WindowLayout PictureWindow::Layout(bool pane) const {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) Fail("cannot size the window's picture");
    return LayOutWindow(w, h, pane, scale_);
}

Rect PictureWindow::PicturePlace(bool pane) const {
    int w = 0, h = 0;
    if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return Rect{0, 0, 0, 0};
    return LayOutWindow(w, h, pane, scale_).picture;
}

bool PictureWindow::OnPicture(int x, int y, bool pane) const {
    // The click is in window units, the place in drawable pixels.
    int windowW = 1, windowH = 1, drawnW = 1, drawnH = 1;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer_, &drawnW, &drawnH);
    const Rect place = PicturePlace(pane);
    const int px = x * drawnW / std::max(windowW, 1);
    const int py = y * drawnH / std::max(windowH, 1);
    return px >= place.x && px < place.x + place.w && py >= place.y && py < place.y + place.h;
}

void PictureWindow::DrawPicture(const Rect& place) {
    if (uploaded_) Enlarge(place);  // before the clear: it may draw into a texture
    SDL_SetRenderDrawColor(renderer_, pc::DacTo8Bit(dac_[0]), pc::DacTo8Bit(dac_[1]), pc::DacTo8Bit(dac_[2]), 255);
    SDL_RenderClear(renderer_);
    if (!uploaded_) return;
    SDL_Rect target{place.x, place.y, place.w, place.h};
    SDL_RenderCopy(renderer_, sharpScale_ ? sharpTexture_ : texture_, nullptr, &target);
}

// Sharp at any size: the frame enlarged by a whole number with square
// pixels into a texture of its own, which is then scaled smoothly to the
// picture's place. A whole multiple is copied pixel for pixel; without a
// texture to draw in, the frame is scaled as it is.
void PictureWindow::Enlarge(const Rect& place) {
    const int scale = SharpPrescale(place);
    if (scale != sharpScale_ || !sharpTexture_) {
        DropSharpTexture();
        if (scale == 0) return;
        sharpTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          Width * scale, Height * scale);
        if (!sharpTexture_) return;
        SDL_SetTextureScaleMode(sharpTexture_, SDL_ScaleModeLinear);
        sharpScale_ = scale;
    }
    if (sharpDrawn_) return;
    if (SDL_SetRenderTarget(renderer_, sharpTexture_) != 0) {
        DropSharpTexture();
        return;
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    sharpDrawn_ = true;
}

void PictureWindow::DropSharpTexture() {
    if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
    sharpTexture_ = nullptr;
    sharpScale_ = 0;
    sharpDrawn_ = false;
}

void PictureWindow::SetFullScreen(bool on, bool pane) {
    fullScreen_ = on;
    settleUntil_ = Clock::now() + SettleTime;
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Out of full screen the window takes the size its state asks for,
    // whatever changed meanwhile.
    if (!on && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) Resize(pane);
}

bool PictureWindow::KeepsItsSize() const {
    const Uint32 keepsSize = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED;
    return fullScreen_ || (SDL_GetWindowFlags(window_) & keepsSize);
}

std::optional<SDL_Rect> PictureWindow::UsableBounds() const {
    SDL_Rect usable;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
    return usable;
}

std::optional<Size> PictureWindow::UsableSize() const {
    std::optional<SDL_Rect> usable = UsableBounds();
    if (!usable) return std::nullopt;
    return Size{usable->w, usable->h};
}

void PictureWindow::Resize(bool pane) {
    const Size size = WindowedSize(pictureArea_, pane, UsableSize());
    settleUntil_ = Clock::now() + SettleTime;
    SDL_SetWindowSize(window_, size.w, size.h);
    KeepOnDesktop(size.w);
}

void PictureWindow::SizeChanged(bool pane) {
    if (!window_ || KeepsItsSize() || Clock::now() < settleUntil_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w > 0 && h > 0) pictureArea_ = PictureAreaOf(Size{w, h}, pane);
}

void PictureWindow::Restored(bool pane) {
    if (!wasMaximised_) return;
    wasMaximised_ = false;
    if (!KeepsItsSize()) Resize(pane);
}

// A window widened past the desktop's right edge moves left.
void PictureWindow::KeepOnDesktop(int width) {
    std::optional<SDL_Rect> usable = UsableBounds();
    if (!usable) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (std::optional<int> moved = XInsideDesktop(x, width, usable->x, usable->w))
        SDL_SetWindowPosition(window_, *moved, y);
}

void PictureWindow::SetTitle(const std::string& title) {
    if (!window_) return;
    if (title != title_) SDL_SetWindowTitle(window_, title.c_str());
    title_ = title;
}

}  // namespace frontends::window
