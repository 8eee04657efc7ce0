#include "frontends/window/host.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/program.h"
#include "drawing/cairo_painter.h"
#include "frontends/screenshot.h"
#include "pictures/colours.h"

namespace frontends::window {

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
    std::optional<Size> usable;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) usable = Size{bounds.w, bounds.h};
    mapShown_ = settings_.mapShown;
    if (mapShown_) TakeMap();
    std::optional<Size> asked = settings_.window;
    if (asked) *asked = PictureAreaOf(*asked, mapShown_);
    pictureArea_ = StartPictureArea(asked, settings_.scale, usable);
    const Size size = WindowedSize(pictureArea_, mapShown_, usable);
    window_ = SDL_CreateWindow("pillars", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) Fail("cannot open the window");
    SDL_SetWindowMinimumSize(window_, Width / 4, Height / 4);
    // Whatever renderer SDL picks (SDL_RENDER_DRIVER chooses one), else
    // the software one.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) Fail("cannot draw in the window");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (!texture_) Fail("cannot make the window's picture");
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    uploaded_ = false;
    settleUntil_ = Clock::now() + std::chrono::milliseconds(700);
    if (settings_.fullScreen) SetFullScreen(true);
    // Game controllers, where there are any: the window goes on without.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        SDL_GameControllerEventState(SDL_ENABLE);
    SDL_StartTextInput();
}

void WindowHost::CloseWindow() {
    // A clip still recording is saved with the window's last frame.
    if (clip_.Recording()) StopClip(false);
    TakeMouse(false);
    for (SDL_GameController* controller : controllers_) SDL_GameControllerClose(controller);
    controllers_.clear();
    repeater_.ReleaseAll();
    DropMapTexture();
    DropNoteTexture();
    if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
    sharpTexture_ = nullptr;
    sharpScale_ = 0;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    uploaded_ = false;
    title_.clear();
    mapShown_ = false;
    fullScreen_ = false;
    map_.reset();
}

void WindowHost::DropNoteTexture() {
    if (noteTexture_) SDL_DestroyTexture(noteTexture_);
    noteTexture_ = nullptr;
    noteShown_.clear();
}

void WindowHost::DropMapTexture() {
    if (mapTexture_) SDL_DestroyTexture(mapTexture_);
    mapTexture_ = nullptr;
    mapWidth_ = mapHeight_ = 0;
    mapDrawn_ = false;
}

void WindowHost::FramePresented(const pc::Screen& screen) {
    if (screen.graphics) clip_.Presented(screen);
    // The program's tables hold the frame just presented.
    if (mapShown_ && screen.graphics) TakeMap();
}

void WindowHost::TakeMap() {
    map_ = map::ComputeMapGeometry();
    mapDrawn_ = false;
}

void WindowHost::DropMap() {
    map_.reset();
    DropMapTexture();
}

void WindowHost::SetMapShown(bool shown) {
    if (shown == mapShown_) return;
    mapShown_ = shown;
    if (shown) TakeMap();
    else DropMap();
    if (!window_) return;
    // A maximised or full screen window keeps its size and shares it.
    if (!KeepsItsSize()) Resize();
    Present();
}

void WindowHost::SetFullScreen(bool on) {
    if (!window_) return;
    fullScreen_ = on;
    settleUntil_ = Clock::now() + std::chrono::milliseconds(700);
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Out of full screen the window takes the size its state asks for,
    // whatever changed meanwhile.
    if (!on && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) Resize();
    Present();
}

bool WindowHost::KeepsItsSize() const {
    const Uint32 keepsSize = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED;
    return fullScreen_ || (SDL_GetWindowFlags(window_) & keepsSize);
}

std::optional<SDL_Rect> WindowHost::UsableBounds() const {
    SDL_Rect usable;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
    return usable;
}

std::optional<Size> WindowHost::UsableSize() const {
    std::optional<SDL_Rect> usable = UsableBounds();
    if (!usable) return std::nullopt;
    return Size{usable->w, usable->h};
}

void WindowHost::Resize() {
    const Size size = WindowedSize(pictureArea_, mapShown_, UsableSize());
    settleUntil_ = Clock::now() + std::chrono::milliseconds(700);
    SDL_SetWindowSize(window_, size.w, size.h);
    KeepOnDesktop(size.w);
}

// A size the user gave the window (not full screen nor maximised) is the
// picture's part from now on; those the window asked for itself are not.
void WindowHost::SizeChanged() {
    if (!window_ || KeepsItsSize() || Clock::now() < settleUntil_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w > 0 && h > 0) pictureArea_ = PictureAreaOf(Size{w, h}, mapShown_);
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
    if (!mapStyle_) mapStyle_ = map::DefaultMapStyle();
    std::string error;
    std::vector<std::uint8_t> rgb = drawing::RenderRgb(frontends::window::MapForPane(*map_, *mapStyle_, pane.w, pane.h), error);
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

Rect WindowHost::PicturePlace() const {
    int w = 0, h = 0;
    if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return Rect{0, 0, 0, 0};
    return LayOutWindow(w, h, mapShown_, settings_.scale).picture;
}

void WindowHost::Present() {
    if (!renderer_) return;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) Fail("cannot size the window's picture");
    WindowLayout layout = LayOutWindow(w, h, mapShown_, settings_.scale);
    if (uploaded_) DrawPicture(layout.picture);  // before the clear: it may draw into a texture
    // The letterbox shows palette colour 0, as a monitor shows the border.
    SDL_SetRenderDrawColor(renderer_, pc::DacTo8Bit(dac_[0]), pc::DacTo8Bit(dac_[1]), pc::DacTo8Bit(dac_[2]), 255);
    SDL_RenderClear(renderer_);
    if (uploaded_) {
        const Rect& r = layout.picture;
        SDL_Rect target{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, sharpScale_ ? sharpTexture_ : texture_, nullptr, &target);
    }
    if (mapShown_) {
        DrawMapPane(layout.map);
        if (mapShown_ && mapTexture_) {
            SDL_Rect target{layout.map.x, layout.map.y, layout.map.w, layout.map.h};
            SDL_RenderCopy(renderer_, mapTexture_, nullptr, &target);
        }
    }
    DrawNotes(layout.picture);
    SDL_RenderPresent(renderer_);
}

// Sharp at any size: the frame enlarged by a whole number with square
// pixels into a texture of its own, which is then scaled smoothly to the
// picture's place. A whole multiple is copied pixel for pixel.
void WindowHost::DrawPicture(const Rect& place) {
    const int scale = SharpPrescale(place);
    if (scale != sharpScale_ || !sharpTexture_) {
        if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
        sharpTexture_ = nullptr;
        sharpScale_ = 0;
        sharpDrawn_ = false;
        if (scale == 0) return;
        sharpTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          Width * scale, Height * scale);
        // Without a texture to draw in, the frame is scaled as it is.
        if (!sharpTexture_) return;
        SDL_SetTextureScaleMode(sharpTexture_, SDL_ScaleModeLinear);
        sharpScale_ = scale;
    }
    if (sharpDrawn_) return;
    if (SDL_SetRenderTarget(renderer_, sharpTexture_) == 0) {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        sharpDrawn_ = true;
    } else {
        SDL_DestroyTexture(sharpTexture_);
        sharpTexture_ = nullptr;
        sharpScale_ = 0;
    }
}

void WindowHost::ShowNote(const std::string& kind, const std::string& text, std::chrono::milliseconds time) {
    notes_[kind] = ShownNote{text, Clock::now() + time};
    std::erase(noteOrder_, kind);
    noteOrder_.push_back(kind);
    if (window_) Present();
}

void WindowHost::KeepNote(const std::string& kind, const std::string& text, bool redDot) {
    notes_[kind] = ShownNote{text, Clock::time_point::max(), redDot};
    std::erase(noteOrder_, kind);
    noteOrder_.push_back(kind);
    if (window_) Present();
}

void WindowHost::DropNote(const std::string& kind) {
    if (!notes_.erase(kind)) return;
    std::erase(noteOrder_, kind);
    if (window_) Present();
}

std::vector<std::string> WindowHost::Notes() const {
    std::vector<std::string> texts;
    for (const std::string& kind : noteOrder_) texts.push_back(notes_.at(kind).text);
    return texts;
}

// Notes whose time is up go; true when any did.
bool WindowHost::ExpireNotes(Clock::time_point now) {
    bool gone = false;
    for (auto it = notes_.begin(); it != notes_.end();) {
        if (it->second.until <= now) {
            std::erase(noteOrder_, it->first);
            it = notes_.erase(it);
            gone = true;
        } else {
            ++it;
        }
    }
    return gone;
}

namespace {

// A note's line, in pixels, for letters of the given size.
int NoteLineHeight(double size) { return static_cast<int>(size * 1.6); }

// The dark box the notes are written in.
drawing::Shape NoteBox(int width, int height) {
    drawing::Shape box;
    box.kind = drawing::Shape::Path;
    box.closed = true;
    box.points = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    box.fill = {16, 16, 16, 255};
    return box;
}

// One note's line on the given baseline: its words, after a red dot when
// it has one.
void AddNoteLine(map::MapPicture& picture, const std::string& text, bool redDot, double baseline, double size) {
    double x = size * 0.75;
    if (redDot) {
        // A red dot, the size of a capital, before the words.
        drawing::Shape dot;
        dot.kind = drawing::Shape::Circle;
        dot.radius = size * 0.36;
        dot.points = {{x + dot.radius, baseline - size * 0.36}};
        dot.fill = {230, 30, 30, 255};
        picture.shapes.push_back(dot);
        x += size * 1.08;
    }
    drawing::Shape words;
    words.kind = drawing::Shape::Text;
    words.text = text;
    words.size = size;
    words.points = {{x, baseline}};
    words.fill = {240, 240, 240, 255};
    picture.shapes.push_back(words);
}

}  // namespace

// The notes, one a line, in a dark box at the picture's bottom left.
void WindowHost::DrawNotes(const Rect& place) {
    const std::string text = NotesText();
    if (text.empty() || place.w <= 0) return;
    const double size = std::clamp(place.h / 28.0, 11.0, 28.0);
    if (NoteTextureStale(text, size) && !MakeNoteTexture(text, size, place.w)) return;
    const int margin = static_cast<int>(size * 0.6);
    SDL_Rect target{place.x + margin, place.y + place.h - margin - noteHeight_, noteWidth_, noteHeight_};
    SDL_RenderCopy(renderer_, noteTexture_, nullptr, &target);
}

// The notes as the texture says them: one a line, a red dot as "* ".
std::string WindowHost::NotesText() const {
    std::string text;
    for (const std::string& kind : noteOrder_) {
        const ShownNote& note = notes_.at(kind);
        text += (text.empty() ? "" : "\n") + std::string(note.redDot ? "* " : "") + note.text;
    }
    return text;
}

bool WindowHost::NoteTextureStale(const std::string& text, double size) const {
    return !noteTexture_ || text != noteShown_ || noteHeight_ != NoteLineHeight(size) * int(Notes().size());
}

// The longest note's length in characters, a red dot counted as two.
std::size_t WindowHost::LongestNote() const {
    std::size_t longest = 0;
    for (const std::string& kind : noteOrder_)
        longest = std::max(longest, notes_.at(kind).text.size() + (notes_.at(kind).redDot ? 2 : 0));
    return longest;
}

// The notes' box with their lines, at most maxWidth pixels wide.
map::MapPicture WindowHost::NotesPicture(double size, int maxWidth) const {
    const std::vector<std::string> lines = Notes();
    const int lineHeight = NoteLineHeight(size);
    map::MapPicture picture;
    picture.width = std::min(maxWidth, static_cast<int>(LongestNote() * size * 0.54 + size * 1.5));
    picture.height = lineHeight * static_cast<int>(lines.size());
    picture.shapes.push_back(NoteBox(picture.width, picture.height));
    for (std::size_t i = 0; i < lines.size(); ++i)
        AddNoteLine(picture, lines[i], notes_.at(noteOrder_[i]).redDot, lineHeight * (i + 1.0) - size * 0.45, size);
    return picture;
}

// Draws the notes into a texture of their own; false when it cannot be made.
bool WindowHost::MakeNoteTexture(const std::string& text, double size, int maxWidth) {
    DropNoteTexture();
    const map::MapPicture picture = NotesPicture(size, maxWidth);
    std::string error;
    std::vector<std::uint8_t> rgb = drawing::RenderRgb(picture, error);
    if (rgb.empty()) return false;
    noteTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, picture.width,
                                     picture.height);
    if (!noteTexture_) return false;
    SDL_UpdateTexture(noteTexture_, nullptr, rgb.data(), picture.width * 3);
    noteShown_ = text;
    noteWidth_ = picture.width;
    noteHeight_ = picture.height;
    return true;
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

// When the window has something to do of its own: a held key's repeat, a
// note's time up.
std::optional<frontends::KeyboardHost::Clock::time_point> WindowHost::NextWake() const {
    std::optional<Clock::time_point> wake = repeater_.NextDue();
    for (const auto& [kind, note] : notes_)
        if (note.until != Clock::time_point::max() && (!wake || note.until < *wake)) wake = note.until;
    return wake;
}

// The window's next event; false once the walk's next key is due first.
// A held key's repeat comes as a key down of its own (SDL_USEREVENT).
bool WindowHost::NextEvent(PlayingWalk& walk, SDL_Event& event) {
    for (;;) {
        std::optional<int> wait = walk.WaitMs();
        if (!wait) return false;
        const Clock::time_point now = Clock::now();
        if (ExpireNotes(now)) Present();
        if (std::optional<pc::KeyPress> key = repeater_.TakeDue(now)) {
            pending_.push_back(*key);
            event = SDL_Event{};
            event.type = SDL_USEREVENT;
            return true;
        }
        if (std::optional<Clock::time_point> wake = NextWake()) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
            int until = static_cast<int>(std::clamp<long long>(ms, 1, 1000));
            if (*wait < 0 || until < *wait) wait = until;
        }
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
            return CloseAsked();
        case SDL_WINDOWEVENT:
            return HandleWindowEvent(event.window);
        case SDL_USEREVENT:
            return TakePending();
        case SDL_KEYDOWN:
            return HandleKeyDown(event.key, screen);
        case SDL_KEYUP:
            return HandleKeyUp(event.key);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEMOTION:
            return HandleMouse(event);
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return HandleController(event);
        case SDL_TEXTINPUT:
            return HandleText(event.text.text);
        case SDL_RENDER_TARGETS_RESET:
            return HandleTargetsReset(screen);
        default:
            return std::nullopt;
    }
}

// The user closed the window: Escape for the program, now and from now on.
std::optional<pc::KeyPress> WindowHost::CloseAsked() {
    closed_ = true;
    return pc::EscapeKey;
}

std::optional<pc::KeyPress> WindowHost::HandleWindowEvent(const SDL_WindowEvent& event) {
    if (event.event == SDL_WINDOWEVENT_CLOSE) return CloseAsked();
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        TakeMouse(false);
        repeater_.ReleaseAll();
    }
    if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) SizeChanged();
    if (event.event == SDL_WINDOWEVENT_MAXIMIZED) wasMaximised_ = true;
    if (event.event == SDL_WINDOWEVENT_RESTORED && wasMaximised_) Unmaximised();
    if (NeedsDrawing(event.event)) Present();
    return std::nullopt;
}

// Back to the size the state asks for, which the pane may have changed
// meanwhile.
void WindowHost::Unmaximised() {
    wasMaximised_ = false;
    if (!KeepsItsSize()) Resize();
}

// The renderer lost its textures' contents: everything is drawn anew.
std::optional<pc::KeyPress> WindowHost::HandleTargetsReset(const pc::Screen& screen) {
    uploaded_ = false;
    mapDrawn_ = false;
    sharpDrawn_ = false;
    DropNoteTexture();
    Show(screen);
    return std::nullopt;
}

// What the window tells of a screenshot or a clip, from the line for
// standard error: the file's name, or that it was not saved.
static std::string SavedNote(const std::string& line, const char* notSaved) {
    const std::string saved = "saved as ";
    std::size_t at = line.find(saved);
    if (at == std::string::npos) return notSaved;
    std::string path = line.substr(at + saved.size());
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return "Saved " + path.substr(path.rfind('/') + 1);
}

std::optional<pc::KeyPress> WindowHost::HandleKeyDown(const SDL_KeyboardEvent& event, const pc::Screen& screen) {
    if (mouseTaken_ && event.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        // Escape lets the mouse go and is no key for the program.
        TakeMouse(false);
        swallowText_ = true;
        return std::nullopt;
    }
    KeyAction action = KeyFromKeyDown(event.keysym, settings_.keys);
    swallowText_ = action.swallowText;
    switch (action.kind) {
        case KeyAction::Press:
            // A held key repeats as the desktop repeats it; with Shift it
            // runs, three keys a repeat.
            if (event.repeat && (event.keysym.mod & KMOD_SHIFT))
                for (int i = 1; i < RunFactor; ++i) pending_.push_back(action.key);
            return action.key;
        case KeyAction::ToggleFullScreen:
            if (!event.repeat) SetFullScreen(!fullScreen_);
            break;
        case KeyAction::Screenshot:
            // One picture a press: a held F12 does not fill the folder.
            if (!event.repeat) {
                std::string line = TakeScreenshot(screen);
                Note(line);
                ShowNote("screenshot", SavedNote(line, "Screenshot not saved"));
            }
            break;
        case KeyAction::ToggleMap:
            // One toggle a press, too.
            if (!event.repeat && screen.graphics) SetMapShown(!mapShown_);
            break;
        case KeyAction::Clip:
            if (!event.repeat && screen.graphics) ToggleClip(screen);
            break;
        case KeyAction::Nothing:
            break;
    }
    return std::nullopt;
}

std::optional<pc::KeyPress> WindowHost::HandleKeyUp(const SDL_KeyboardEvent&) {
    swallowText_ = false;
    return std::nullopt;
}

// A click on the picture takes the mouse: its motion left and right turns,
// a step every mouse-step pixels, until Escape or the focus goes.
void WindowHost::TakeMouse(bool take) {
    if (take == mouseTaken_) return;
    mouseTaken_ = take;
    mouseTravel_ = 0;
    SDL_SetRelativeMouseMode(take ? SDL_TRUE : SDL_FALSE);
}

std::optional<pc::KeyPress> WindowHost::HandleMouse(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (mouseTaken_ || event.button.button != SDL_BUTTON_LEFT) return std::nullopt;
        // The click is in window units, the place in drawable pixels.
        int windowW = 1, windowH = 1, drawnW = 1, drawnH = 1;
        SDL_GetWindowSize(window_, &windowW, &windowH);
        SDL_GetRendererOutputSize(renderer_, &drawnW, &drawnH);
        const Rect place = PicturePlace();
        const int x = event.button.x * drawnW / std::max(windowW, 1);
        const int y = event.button.y * drawnH / std::max(windowH, 1);
        if (x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h) TakeMouse(true);
        return std::nullopt;
    }
    if (!mouseTaken_) return std::nullopt;
    mouseTravel_ += event.motion.xrel;
    const int step = std::max(settings_.mouseStep, 1);
    while (mouseTravel_ >= step) {
        mouseTravel_ -= step;
        pending_.push_back(ArrowKey(KeyBindings::Right));
    }
    while (mouseTravel_ <= -step) {
        mouseTravel_ += step;
        pending_.push_back(ArrowKey(KeyBindings::Left));
    }
    return TakePending();
}

// The sources the repeater knows a controller's keys by.
constexpr int ControllerButtonSource = 1000;
constexpr int StickSource = 2000;

std::optional<pc::KeyPress> WindowHost::HandleController(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            AddController(event.cdevice.which);
            return std::nullopt;
        case SDL_CONTROLLERDEVICEREMOVED:
            RemoveController(event.cdevice.which);
            return std::nullopt;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return HandleControllerButton(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        case SDL_CONTROLLERAXISMOTION:
            return HandleStick(event.caxis);
        default:
            return std::nullopt;
    }
}

void WindowHost::AddController(int deviceIndex) {
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex)) controllers_.push_back(controller);
}

void WindowHost::RemoveController(SDL_JoystickID instance) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == instance) {
            SDL_GameControllerClose(*it);
            controllers_.erase(it);
            break;
        }
    }
    repeater_.ReleaseAll();
}

namespace {

// The arrow a d-pad button stands for; nothing for the other buttons.
std::optional<KeyBindings::Arrow> DpadArrow(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return KeyBindings::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return KeyBindings::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return KeyBindings::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return KeyBindings::Right;
        default: return std::nullopt;
    }
}

// The arrow the left stick points to along its x (which 0) or y axis.
KeyBindings::Arrow StickArrow(int which, int direction) {
    if (which == 0) return direction < 0 ? KeyBindings::Left : KeyBindings::Right;
    return direction < 0 ? KeyBindings::Up : KeyBindings::Down;
}

}  // namespace

// The d-pad walks and turns, held down it repeats; Back is Escape, a
// shoulder runs.
std::optional<pc::KeyPress> WindowHost::HandleControllerButton(Uint8 button, bool down) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_BACK:
            if (down) return pc::EscapeKey;
            return std::nullopt;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            repeater_.SetRunning(down);
            return std::nullopt;
        default:
            break;
    }
    const std::optional<KeyBindings::Arrow> arrow = DpadArrow(button);
    if (!arrow) return std::nullopt;
    const int source = ControllerButtonSource + button;
    if (!down) {
        repeater_.Release(source);
        return std::nullopt;
    }
    repeater_.Hold(source, ArrowKey(*arrow), Clock::now());
    return ArrowKey(*arrow);
}

// The left stick held off centre repeats its arrow, the faster the further.
std::optional<pc::KeyPress> WindowHost::HandleStick(const SDL_ControllerAxisEvent& event) {
    const int axis = event.axis;
    if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return std::nullopt;
    const int which = axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1;
    const StickReading reading = ReadStick(event.value, settings_.deadZone);
    const int source = StickSource + which;
    if (reading.direction == 0) {
        stickDirection_[which] = 0;
        repeater_.Release(source);
        return std::nullopt;
    }
    if (reading.direction == stickDirection_[which]) {
        repeater_.SetSpeed(source, reading.speed);
        return std::nullopt;
    }
    stickDirection_[which] = reading.direction;
    const KeyBindings::Arrow arrow = StickArrow(which, reading.direction);
    repeater_.Hold(source, ArrowKey(arrow), Clock::now(), reading.speed, true);
    return ArrowKey(arrow);
}

std::optional<pc::KeyPress> WindowHost::HandleText(const char* text) {
    if (swallowText_) {
        swallowText_ = false;
        return std::nullopt;
    }
    for (pc::KeyPress key : KeysFromText(text)) pending_.push_back(key);
    return TakePending();
}

void WindowHost::ToggleClip(const pc::Screen& screen) {
    if (clip_.Recording()) {
        StopClip(true);
        return;
    }
    if (!screen.graphics) return;
    clip_.Start(screen);
    KeepNote("clip", "Recording clip", true);
    SetTitle();
}

// Saves the clip and says where it went (or why it could not go), on
// standard error and, while the window stays, on the picture.
void WindowHost::StopClip(bool onPicture) {
    const std::string line = clip_.Stop();
    Note(line);
    DropNote("clip");
    if (onPicture && window_) ShowNote("clip", SavedNote(line, "Clip not saved"));
    SetTitle();
}

// While a walk plays the title says so.
void WindowHost::ShowTitle(std::string_view playing) {
    playing_ = playing;
    SetTitle();
}

// The title: a red dot in front while a clip records.
void WindowHost::SetTitle() {
    if (!window_) return;
    std::string title = clip_.Recording() ? "\u25CF pillars" : "pillars";
    if (!playing_.empty()) title += ": playing " + playing_ + " (a key takes over)";
    if (title != title_) SDL_SetWindowTitle(window_, title.c_str());
    title_ = title;
}

}  // namespace frontends::window
