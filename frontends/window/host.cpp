#include "frontends/window/host.h"

#include <algorithm>
#include <stdexcept>

#include "frontends/guidance.h"
#include "frontends/save_result.h"
#include "frontends/screenshot.h"
#include "walks/key_tokens.h"

namespace frontends::window {

namespace {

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
    map_.SetShown(settings_.mapShown);
    window_.Open(settings_, map_.Shown());
    if (settings_.fullScreen) SetFullScreen(true);
    input_.Start();
    // The hint goes up with the window, the first frame a moment later.
    if (hintAsked_) notes_.Show("hint", KeyHint(), Clock::now() + KeyHintTime);
    hintAsked_ = false;
}

void WindowHost::CloseWindow() {
    // A clip still recording is saved with the window's last frame.
    if (clip_.Recording()) StopClip(false);
    input_.Stop();
    // The textures go before the renderer that made them.
    map_.SetShown(false);
    notes_.DropTexture();
    help_.DropTexture();
    window_.Close();
}

void WindowHost::ScreenModeChanged(const pc::Screen& screen) {
    if (screen.graphics) {
        if (!window_.IsOpen()) OpenWindow();
        Show(screen);
    } else {
        CloseWindow();
    }
}

void WindowHost::FramePresented(const pc::Screen& screen) {
    if (!screen.graphics) return;
    clip_.Presented(screen);
    // The program's tables hold the frame just presented.
    map_.FramePresented();
}

void WindowHost::SetMapShown(bool shown) {
    if (shown == map_.Shown()) return;
    map_.SetShown(shown);
    if (!window_.IsOpen()) return;
    // A maximised or full screen window keeps its size and shares it.
    if (!window_.KeepsItsSize()) window_.Resize(shown);
    Present();
}

void WindowHost::PcReset() {
    map_.NewRun();
    ShowNote("restart", StartedAgain(), NoteTime);
}

void WindowHost::SetHelpShown(bool shown) {
    if (shown == help_.Shown()) return;
    help_.SetShown(shown);
    if (window_.IsOpen()) Present();
}

void WindowHost::SetFullScreen(bool on) {
    if (!window_.IsOpen()) return;
    window_.SetFullScreen(on, map_.Shown());
    Present();
}

void WindowHost::Show(const pc::Screen& screen) {
    if (!window_.IsOpen()) return;
    window_.Upload(screen);
    Present();
}

// The picture, the map pane beside it and the notes over it.
void WindowHost::Present() {
    SDL_Renderer* renderer = window_.Renderer();
    if (!renderer) return;
    const WindowLayout layout = window_.Layout(map_.Shown());
    window_.DrawPicture(layout.picture);
    if (map_.Shown()) map_.Draw(renderer, layout.map);
    help_.Draw(renderer, layout.picture);
    notes_.Draw(renderer, layout.picture);
    window_.Present();
}

void WindowHost::ShowNote(const std::string& kind, const std::string& text, std::chrono::milliseconds time) {
    notes_.Show(kind, text, Clock::now() + time);
    if (window_.IsOpen()) Present();
}

void WindowHost::KeepNote(const std::string& kind, const std::string& text, bool redDot) {
    notes_.Show(kind, text, Clock::time_point::max(), redDot);
    if (window_.IsOpen()) Present();
}

void WindowHost::DropNote(const std::string& kind) {
    if (notes_.Drop(kind) && window_.IsOpen()) Present();
}

std::optional<pc::KeyPress> WindowHost::WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) {
    ShowForKey(screen);
    // Once the window was closed, every key the program asks for is Escape.
    // In text mode there is no window to type into: the program's console
    // lines went to standard output, and its wait for a key ends at once.
    if (closed_ || !window_.IsOpen()) return pc::EscapeKey;
    if (std::optional<pc::KeyPress> key = input_.TakePending()) return key;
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
    if (!window_.IsOpen()) OpenWindow();
    if (window_.Changed(screen) || map_.Stale()) Show(screen);
}

// When the window has something to do of its own: a held key's repeat, a
// note's time up.
std::optional<KeyboardHost::Clock::time_point> WindowHost::NextWake() const {
    std::optional<Clock::time_point> wake = input_.NextDue();
    if (std::optional<Clock::time_point> expiry = notes_.NextExpiry(); expiry && (!wake || *expiry < *wake))
        wake = expiry;
    return wake;
}

// The window's next event; false once the walk's next key is due first.
// A held key's repeat comes as a key down of its own (SDL_USEREVENT).
bool WindowHost::NextEvent(PlayingWalk& walk, SDL_Event& event) {
    for (;;) {
        std::optional<int> wait = walk.WaitMs();
        if (!wait) return false;
        const Clock::time_point now = Clock::now();
        if (notes_.Expire(now)) Present();
        if (input_.TakeDue(now)) {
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
        if (!SDL_WaitEvent(&event))
            throw std::runtime_error(std::string("cannot read the window's events: ") + SDL_GetError());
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
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return CloseAsked();
            HandleWindowEvent(event.window);
            return std::nullopt;
        case SDL_RENDER_TARGETS_RESET:
            HandleTargetsReset(screen);
            return std::nullopt;
        default:
            break;
    }
    const bool pane = map_.Shown();
    return Take(input_.Handle(event, settings_, [this, pane](int x, int y) { return window_.OnPicture(x, y, pane); }),
                screen);
}

// What the input gave: a key for the program, Home's restart, or one of the
// window's commands. While the keys are shown (F1) the next key only hides
// them; a command of the window's own does its work too.
std::optional<pc::KeyPress> WindowHost::Take(const WindowInput::Result& result, const pc::Screen& screen) {
    if (help_.Shown() && (result.key || result.command != KeyAction::Nothing)) {
        SetHelpShown(false);
        input_.DropPending();
        if (result.key || result.command == KeyAction::Help) return std::nullopt;
    }
    switch (result.command) {
        case KeyAction::Help:
            SetHelpShown(true);
            return std::nullopt;
        case KeyAction::Restart:
            return walks::RestartPress;
        default:
            Command(result.command, screen);
            return result.key;
    }
}

// The user closed the window: Escape for the program, now and from now on.
std::optional<pc::KeyPress> WindowHost::CloseAsked() {
    closed_ = true;
    return pc::EscapeKey;
}

void WindowHost::HandleWindowEvent(const SDL_WindowEvent& event) {
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST) input_.FocusLost();
    if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) window_.SizeChanged(map_.Shown());
    if (event.event == SDL_WINDOWEVENT_MAXIMIZED) window_.Maximised();
    if (event.event == SDL_WINDOWEVENT_RESTORED) window_.Restored(map_.Shown());
    if (NeedsDrawing(event.event)) Present();
}

// The renderer lost its textures' contents: everything is drawn anew.
void WindowHost::HandleTargetsReset(const pc::Screen& screen) {
    window_.TexturesLost();
    map_.TexturesLost();
    notes_.DropTexture();
    help_.DropTexture();
    Show(screen);
}

// The window's own keys.
void WindowHost::Command(KeyAction::Kind command, const pc::Screen& screen) {
    switch (command) {
        case KeyAction::ToggleFullScreen:
            SetFullScreen(!window_.FullScreen());
            break;
        case KeyAction::Screenshot:
            Screenshot(screen);
            break;
        case KeyAction::ToggleMap:
            if (screen.graphics) SetMapShown(!map_.Shown());
            break;
        case KeyAction::Clip:
            if (screen.graphics) ToggleClip(screen);
            break;
        default:
            break;
    }
}

// Saves the frame on screen and says where it went (or why it could not
// go), on standard error and on the picture.
void WindowHost::Screenshot(const pc::Screen& screen) {
    const SaveResult saved = TakeScreenshot(screen);
    WriteMessages(SavedMessage(saved));
    ShowNote("screenshot", SavedNote(saved, HomeFolder()), SavedNoteTime(saved));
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
    const SaveResult saved = clip_.Stop();
    WriteMessages(SavedMessage(saved));
    DropNote("clip");
    if (onPicture && window_.IsOpen()) ShowNote("clip", SavedNote(saved, HomeFolder()), SavedNoteTime(saved));
    SetTitle();
}

// While a walk plays the title says so.
void WindowHost::ShowTitle(std::string_view playing) {
    playing_ = playing;
    SetTitle();
}

// The title: a red dot in front while a clip records.
void WindowHost::SetTitle() {
    std::string title = clip_.Recording() ? "\u25CF pillars" : "pillars";
    if (!playing_.empty()) title += ": playing " + playing_ + " (a key takes over)";
    window_.SetTitle(title);
}

}  // namespace frontends::window
