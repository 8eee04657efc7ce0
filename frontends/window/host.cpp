#include "frontends/window/host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/program.h"
#include "map/cairo_painter.h"
#include "frontends/screenshot.h"
#include "walks/session.h"

namespace frontend {

namespace {

constexpr int Width = pc::ScreenWidth;
constexpr int Height = pc::ScreenHeight;

// Room the window manager's frame and the desktop's panels may take.
constexpr int FrameAllowanceX = 32;
constexpr int FrameAllowanceY = 64;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + SDL_GetError()); }

KeyAction Press(pc::KeyPress key) { return KeyAction{KeyAction::Press, key, true}; }
KeyAction Extended(std::uint8_t scan) { return Press(pc::KeyPress::Extended(scan)); }

// The BIOS scan codes of the keys that have no character, by the key's
// place on the keyboard.
std::optional<std::uint8_t> ScanCode(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_UP: return 72;
        case SDL_SCANCODE_LEFT: return 75;
        case SDL_SCANCODE_RIGHT: return 77;
        case SDL_SCANCODE_DOWN: return 80;
        case SDL_SCANCODE_HOME: return 71;
        case SDL_SCANCODE_PAGEUP: return 73;
        case SDL_SCANCODE_END: return 79;
        case SDL_SCANCODE_PAGEDOWN: return 81;
        case SDL_SCANCODE_INSERT: return 82;
        case SDL_SCANCODE_DELETE: return 83;
        case SDL_SCANCODE_F11: return 133;
        default: break;
    }
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return static_cast<std::uint8_t>(59 + (key - SDL_SCANCODE_F1));
    return std::nullopt;
}

// The keypad's keys with NumLock off: the cursor keys they are marked with.
std::optional<std::uint8_t> KeypadScanCode(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        default: return std::nullopt;
    }
}

bool IsEnter(SDL_Scancode key) {
    return key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_RETURN2 || key == SDL_SCANCODE_KP_ENTER;
}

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

KeyAction KeyFromKeyDown(const SDL_Keysym& keysym) {
    const SDL_Scancode key = keysym.scancode;
    const Uint16 mod = keysym.mod;
    if (IsEnter(key) && (mod & KMOD_ALT)) return KeyAction{KeyAction::ToggleFullScreen, {}, true};
    if (key == SDL_SCANCODE_F12) return KeyAction{KeyAction::Screenshot, {}, true};
    if (key == SDL_SCANCODE_F2) return KeyAction{KeyAction::ToggleMap, {}, true};
    if (auto scan = ScanCode(key)) return Extended(*scan);
    if (auto scan = KeypadScanCode(key)) {
        // With NumLock on the keypad types digits, which arrive as text.
        if (mod & KMOD_NUM) return KeyAction{};
        return Extended(*scan);
    }
    if (IsEnter(key)) return Press(pc::KeyPress::Char(13));
    if (key == SDL_SCANCODE_ESCAPE) return Press(pc::EscapeKey);
    if (key == SDL_SCANCODE_BACKSPACE) return Press(pc::KeyPress::Char(8));
    if (key == SDL_SCANCODE_TAB) return (mod & KMOD_SHIFT) ? Extended(15) : Press(pc::KeyPress::Char(9));
    // Left Alt with a character key is not passed on (and neither is its
    // character); Right Alt is AltGr on many layouts and types characters.
    if (mod & KMOD_LALT) return KeyAction{KeyAction::Nothing, {}, true};
    if ((mod & KMOD_CTRL) && !(mod & KMOD_RALT) && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
        return Press(pc::KeyPress::Char(static_cast<std::uint8_t>(keysym.sym - SDLK_a + 1)));
    return KeyAction{};
}

std::vector<pc::KeyPress> KeysFromText(const char* utf8) {
    std::vector<pc::KeyPress> keys;
    for (const char* p = utf8; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) keys.push_back(pc::KeyPress::Char(c));
    }
    return keys;
}

WindowHost::~WindowHost() { CloseWindow(); }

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
    if (walk_) walk_->Presented(screen);
    // The program's tables hold the frame just presented.
    if (mapShown_ && screen.graphics) {
        map_ = ComputeMapGeometry();
        mapDrawn_ = false;
    }
}

void WindowHost::SetMapShown(bool shown) {
    if (shown == mapShown_) return;
    int drawnWidth = 0, drawnHeight = 0, windowWidth = 0, windowHeight = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &drawnWidth, &drawnHeight);
    if (window_) SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    WindowLayout before = LayOutWindow(drawnWidth, drawnHeight, mapShown_);
    mapShown_ = shown;
    if (shown) {
        map_ = ComputeMapGeometry();
        mapDrawn_ = false;
    } else {
        map_.reset();
        DropMapTexture();
    }
    if (!window_ || drawnWidth <= 0 || windowWidth <= 0) return;
    // The window grows by a pane as large as the picture, as far as the
    // desktop has room, and shrinks by the pane again; a maximised or full
    // screen window keeps its size and shares it.
    const Uint32 keepsSize = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED;
    if (!(SDL_GetWindowFlags(window_) & keepsSize)) {
        double perPoint = double(drawnWidth) / windowWidth;  // drawable pixels per window unit
        int width;
        SDL_Rect usable;
        int display = SDL_GetWindowDisplayIndex(window_);
        bool knowUsable = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0;
        if (shown) {
            int target = drawnWidth + std::max(before.picture.w, MinMapPaneWidth);
            if (knowUsable) {
                int room = static_cast<int>((usable.w - FrameAllowanceX) * perPoint);
                target = std::max(std::min(target, room), drawnWidth + MinMapPaneWidth);
            }
            width = static_cast<int>(std::lround(target / perPoint));
            widthWithoutMap_ = windowWidth;
        } else if (windowWidth == widthWithMap_) {
            // Back to the width it had, unless it was resized since.
            width = widthWithoutMap_;
        } else {
            width = static_cast<int>(std::lround(std::max(drawnWidth - before.map.w, Width / 4) / perPoint));
        }
        SDL_SetWindowSize(window_, width, windowHeight);
        widthWithMap_ = shown ? width : -1;
        // A window widened past the desktop's right edge moves left.
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        const int margin = FrameAllowanceX / 2;
        if (shown && knowUsable && x + width > usable.x + usable.w - margin)
            SDL_SetWindowPosition(window_, std::max(usable.x + margin, usable.x + usable.w - width - margin), y);
    }
    Present();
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
    std::uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = 0xFF000000u | std::uint32_t{pc::DacTo8Bit(dac_[i * 3])} << 16 |
                    std::uint32_t{pc::DacTo8Bit(dac_[i * 3 + 1])} << 8 | pc::DacTo8Bit(dac_[i * 3 + 2]);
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

pc::KeyPress WindowHost::WaitKey(const pc::Screen& screen) {
    pc::KeyPress key = ReadKey(screen);
    if (walk_) {
        walk_->Taken(key);
        WriteNotes();
    }
    return key;
}

void WindowHost::WriteNotes() {
    if (!walk_) return;
    std::string notes = walk_->TakeNotes();
    if (notes.empty()) return;
    std::fputs(notes.c_str(), stderr);
    std::fflush(stderr);
}

void WindowHost::TakeOver() {
    if (walk_ && walk_->Playing()) walk_->StopPlaying();
    ShowTitle();
}

// While a walk plays the title says so.
void WindowHost::ShowTitle() {
    if (!window_) return;
    std::string title = "pillars";
    if (walk_ && walk_->Playing()) title += ": playing " + walk_->PlayName() + " (a key takes over)";
    if (title != title_) SDL_SetWindowTitle(window_, title.c_str());
    title_ = title;
}

pc::KeyPress WindowHost::ReadKey(const pc::Screen& screen) {
    // A new frame is shown; the one shown stays until the window needs it
    // drawn again.
    if (screen.graphics) {
        if (!window_) OpenWindow();
        if (Changed(screen) || (mapShown_ && !mapDrawn_)) Show(screen);
    }
    WriteNotes();
    // Once the window was closed, every key the program asks for is Escape.
    // In text mode there is no window to type into: the program's console
    // lines went to standard output, and its wait for a key ends at once.
    if (closed_ || !window_) {
        if (walk_) walk_->StopPlaying();
        return pc::EscapeKey;
    }
    if (!pending_.empty()) {
        pc::KeyPress key = pending_.front();
        pending_.pop_front();
        return key;
    }
    ShowTitle();
    for (;;) {
        SDL_Event event;
        if (walk_ && walk_->Playing()) {
            // The walk's next key when it is due; the window's events meanwhile.
            auto now = WalkSession::Clock::now();
            if (auto key = walk_->TakeDue(now)) {
                ShowTitle();
                return *key;
            }
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(*walk_->NextDue(now) - now).count();
            if (!SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(wait, 1, 1000)))) continue;
        } else if (!SDL_WaitEvent(&event)) {
            Fail("cannot read the window's events");
        }
        switch (event.type) {
            case SDL_QUIT:
                closed_ = true;
                TakeOver();
                return pc::EscapeKey;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        closed_ = true;
                        TakeOver();
                        return pc::EscapeKey;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        Present();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN: {
                KeyAction action = KeyFromKeyDown(event.key.keysym);
                swallowText_ = action.swallowText;
                if (action.kind == KeyAction::Press) {
                    TakeOver();
                    return action.key;
                }
                if (action.kind == KeyAction::ToggleFullScreen) {
                    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    Present();
                }
                // One picture a press: a held F12 does not fill the folder.
                if (action.kind == KeyAction::Screenshot && !event.key.repeat) {
                    std::string line = TakeScreenshot(screen);
                    std::fputs(line.c_str(), stderr);
                    std::fflush(stderr);
                }
                // One toggle a press, too.
                if (action.kind == KeyAction::ToggleMap && !event.key.repeat && screen.graphics)
                    SetMapShown(!mapShown_);
                break;
            }
            case SDL_KEYUP:
                swallowText_ = false;
                break;
            case SDL_TEXTINPUT: {
                if (swallowText_) {
                    swallowText_ = false;
                    break;
                }
                for (pc::KeyPress key : KeysFromText(event.text.text)) pending_.push_back(key);
                if (!pending_.empty()) {
                    TakeOver();
                    pc::KeyPress key = pending_.front();
                    pending_.pop_front();
                    return key;
                }
                break;
            }
            case SDL_RENDER_TARGETS_RESET:
                uploaded_ = false;
                mapDrawn_ = false;
                Show(screen);
                break;
            default:
                break;
        }
    }
}

int RunInWindow(WalkSession* walk) {
    WindowHost host(walk);
    int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    host.CloseWindow();
    return code;
}

}  // namespace frontend
