#include "frontends/window/host.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/program.h"
#include "map/cairo_painter.h"
#include "frontends/screenshot.h"
#include "pictures/colours.h"

namespace frontend {

namespace {

constexpr int Width = pc::ScreenWidth;
constexpr int Height = pc::ScreenHeight;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + SDL_GetError()); }

// The window events after which the window is drawn again.
bool NeedsDrawing(Uint8 windowEvent) {
    switch (windowEvent) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            return true;
        default:
            return false;
    }
}

}  // namespace

WindowHost::~WindowHost() { CloseWindow(); }

void WindowHost::OpenWindow() {
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = StartScale(usable.w, usable.h);
    window_ = SDL_CreateWindow("pillars", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width * scale,
                               Height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) Fail("cannot open the window");
    SDL_SetWindowMinimumSize(window_, Width / 4, Height / 4);
    // Whatever renderer SDL picks (SDL_RENDER_DRIVER chooses one), else
    // the software one.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) Fail("cannot draw in the window");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (!texture_) Fail("cannot make the window's picture");
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    uploaded_ = false;
    SDL_StartTextInput();
}

void WindowHost::CloseWindow() {
    DropMapTexture();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    uploaded_ = false;
    title_.clear();
    mapShown_ = false;
    map_.reset();
}

void WindowHost::DropMapTexture() {
    if (mapTexture_) SDL_DestroyTexture(mapTexture_);
    mapTexture_ = nullptr;
    mapWidth_ = mapHeight_ = 0;
    mapDrawn_ = false;
}

void WindowHost::FramePresented(const pc::Screen& screen) {
    // The program's tables hold the frame just presented.
    if (mapShown_ && screen.graphics) TakeMap();
}

void WindowHost::TakeMap() {
    map_ = ComputeMapGeometry();
    mapDrawn_ = false;
}

void WindowHost::DropMap() {
    map_.reset();
    DropMapTexture();
}

void WindowHost::SetMapShown(bool shown) {
    if (shown == mapShown_) return;
    int drawnWidth = 0, drawnHeight = 0, windowWidth = 0, windowHeight = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &drawnWidth, &drawnHeight);
    if (window_) SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    WindowLayout before = LayOutWindow(drawnWidth, drawnHeight, mapShown_);
    mapShown_ = shown;
    if (shown) TakeMap();
    else DropMap();
    if (!window_ || drawnWidth <= 0 || windowWidth <= 0) return;
    // A maximised or full screen window keeps its size and shares it.
    if (!KeepsItsSize()) ResizeForPane(before, WindowWidths{drawnWidth, windowWidth, UsableWidth()}, windowHeight);
    Present();
}

bool WindowHost::KeepsItsSize() const {
    const Uint32 keepsSize = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED;
    return SDL_GetWindowFlags(window_) & keepsSize;
}

std::optional<SDL_Rect> WindowHost::UsableBounds() const {
    SDL_Rect usable;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
    return usable;
}

std::optional<int> WindowHost::UsableWidth() const {
    std::optional<SDL_Rect> usable = UsableBounds();
    if (!usable) return std::nullopt;
    return usable->w;
}

// The window grows by a pane as large as the picture, as far as the
// desktop has room, and shrinks by the pane again (mapShown_ says which).
void WindowHost::ResizeForPane(const WindowLayout& before, const WindowWidths& widths, int height) {
    int width;
    if (mapShown_) {
        width = WidthWithPane(widths, before.picture.w);
        widthWithoutMap_ = widths.window;
    } else if (widths.window == widthWithMap_) {
        width = widthWithoutMap_;  // back to the width it had, unless it was resized since
    } else {
        width = WidthWithoutPane(widths, before.map.w);
    }
    SDL_SetWindowSize(window_, width, height);
    widthWithMap_ = mapShown_ ? width : -1;
    if (mapShown_) KeepOnDesktop(width);
}

// A window widened past the desktop's right edge moves left.
void WindowHost::KeepOnDesktop(int width) {
    std::optional<SDL_Rect> usable = UsableBounds();
    if (!usable) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (std::optional<int> moved = XInsideDesktop(x, width, usable->x, usable->w))
        SDL_SetWindowPosition(window_, *moved, y);
}

void WindowHost::DrawMapPane(const Rect& pane) {
    if (!map_ || pane.w <= 0 || pane.h <= 0) return;
    if (mapTexture_ && (mapWidth_ != pane.w || mapHeight_ != pane.h)) DropMapTexture();
    if (mapDrawn_) return;
    if (!mapStyle_) mapStyle_ = DefaultMapStyle();
    std::string error;
    std::vector<std::uint8_t> rgb = RenderMapRgb(MapForPane(*map_, *mapStyle_, pane.w, pane.h), error);
    if (!mapTexture_ && !rgb.empty()) {
        mapTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, pane.w, pane.h);
        if (!mapTexture_) error = std::string("cannot make the map's picture: ") + SDL_GetError();
        mapWidth_ = pane.w;
        mapHeight_ = pane.h;
    }
    if (mapTexture_ && !rgb.empty() && SDL_UpdateTexture(mapTexture_, nullptr, rgb.data(), pane.w * 3) != 0)
        error = std::string("cannot update the map's picture: ") + SDL_GetError();
    if (rgb.empty() || !mapTexture_ || !error.empty()) {
        // The walk-through goes on without the map.
        std::fprintf(stderr, "pillars: %s\n", error.c_str());
        std::fflush(stderr);
        DropMapTexture();
        mapShown_ = false;
        map_.reset();
        return;
    }
    mapDrawn_ = true;
}

void WindowHost::ScreenModeChanged(const pc::Screen& screen) {
    if (screen.graphics) {
        if (!window_) OpenWindow();
        Show(screen);
    } else {
        CloseWindow();
    }
}

bool WindowHost::Changed(const pc::Screen& screen) const {
    return !uploaded_ || screen.fresh || std::memcmp(dac_.data(), screen.dac, dac_.size()) != 0;
}

void WindowHost::Upload(const pc::Screen& screen) {
    if (!Changed(screen)) return;
    std::memcpy(dac_.data(), screen.dac, dac_.size());
    const std::array<std::uint32_t, 256> colour = PaletteColours(dac_.data(), OpaqueArgb);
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

void WindowHost::Present() {
    if (!renderer_) return;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) Fail("cannot size the window's picture");
    // The letterbox shows palette colour 0, as a monitor shows the border.
    SDL_SetRenderDrawColor(renderer_, pc::DacTo8Bit(dac_[0]), pc::DacTo8Bit(dac_[1]), pc::DacTo8Bit(dac_[2]), 255);
    SDL_RenderClear(renderer_);
    WindowLayout layout = LayOutWindow(w, h, mapShown_);
    if (uploaded_) {
        Rect r = layout.picture;
        SDL_Rect target{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    if (mapShown_) {
        DrawMapPane(layout.map);
        if (mapShown_ && mapTexture_) {
            SDL_Rect target{layout.map.x, layout.map.y, layout.map.w, layout.map.h};
            SDL_RenderCopy(renderer_, mapTexture_, nullptr, &target);
        }
    }
    SDL_RenderPresent(renderer_);
}

void WindowHost::Show(const pc::Screen& screen) {
    if (!window_) return;
    Upload(screen);
    Present();
}

std::optional<pc::KeyPress> WindowHost::WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) {
    ShowForKey(screen);
    // Once the window was closed, every key the program asks for is Escape.
    // In text mode there is no window to type into: the program's console
    // lines went to standard output, and its wait for a key ends at once.
    if (closed_ || !window_) return pc::EscapeKey;
    if (std::optional<pc::KeyPress> key = TakePending()) return key;
    ShowTitle(walk.Name());
    SDL_Event event;
    while (NextEvent(walk, event))
        if (std::optional<pc::KeyPress> key = Handle(event, screen)) return key;
    return std::nullopt;  // the walk's key is due
}

// A new frame is shown; the one shown stays until the window needs it
// drawn again.
void WindowHost::ShowForKey(const pc::Screen& screen) {
    if (!screen.graphics) return;
    if (!window_) OpenWindow();
    if (Changed(screen) || (mapShown_ && !mapDrawn_)) Show(screen);
}

// The next of the keys one text input event gave.
std::optional<pc::KeyPress> WindowHost::TakePending() {
    if (pending_.empty()) return std::nullopt;
    pc::KeyPress key = pending_.front();
    pending_.pop_front();
    return key;
}

// The window's next event; false once the walk's next key is due first.
bool WindowHost::NextEvent(PlayingWalk& walk, SDL_Event& event) {
    for (;;) {
        std::optional<int> wait = walk.WaitMs();
        if (!wait) return false;
        if (*wait >= 0) {
            if (SDL_WaitEventTimeout(&event, *wait)) return true;
            continue;
        }
        if (!SDL_WaitEvent(&event)) Fail("cannot read the window's events");
        return true;
    }
}

// What an event does: a key for the program, or nothing while the wait
// goes on.
std::optional<pc::KeyPress> WindowHost::Handle(const SDL_Event& event, const pc::Screen& screen) {
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            return pc::EscapeKey;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                closed_ = true;
                return pc::EscapeKey;
            }
            if (NeedsDrawing(event.window.event)) Present();
            return std::nullopt;
        case SDL_KEYDOWN:
            return HandleKeyDown(event.key, screen);
        case SDL_KEYUP:
            swallowText_ = false;
            return std::nullopt;
        case SDL_TEXTINPUT:
            return HandleText(event.text.text);
        case SDL_RENDER_TARGETS_RESET:
            uploaded_ = false;
            mapDrawn_ = false;
            Show(screen);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<pc::KeyPress> WindowHost::HandleKeyDown(const SDL_KeyboardEvent& event, const pc::Screen& screen) {
    KeyAction action = KeyFromKeyDown(event.keysym);
    swallowText_ = action.swallowText;
    switch (action.kind) {
        case KeyAction::Press:
            return action.key;
        case KeyAction::ToggleFullScreen:
            ToggleFullScreen();
            break;
        case KeyAction::Screenshot:
            // One picture a press: a held F12 does not fill the folder.
            if (!event.repeat) Note(TakeScreenshot(screen));
            break;
        case KeyAction::ToggleMap:
            // One toggle a press, too.
            if (!event.repeat && screen.graphics) SetMapShown(!mapShown_);
            break;
        case KeyAction::Nothing:
            break;
    }
    return std::nullopt;
}

std::optional<pc::KeyPress> WindowHost::HandleText(const char* text) {
    if (swallowText_) {
        swallowText_ = false;
        return std::nullopt;
    }
    for (pc::KeyPress key : KeysFromText(text)) pending_.push_back(key);
    return TakePending();
}

void WindowHost::ToggleFullScreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Present();
}

// While a walk plays the title says so.
void WindowHost::ShowTitle(std::string_view playing) {
    if (!window_) return;
    std::string title = "pillars";
    if (!playing.empty()) title += ": playing " + std::string(playing) + " (a key takes over)";
    if (title != title_) SDL_SetWindowTitle(window_, title.c_str());
    title_ = title;
}

}  // namespace frontend
