/*
 * Turns SDL events into keys for the program and commands for the host. Handle gives at most one
 * key per event; when an event makes several, the rest wait in pending_ and come out in order
 * through TakePending. Controller repeats use the same queue: TakeDue puts a due one at the back,
 * and an SDL_USEREVENT takes the front. A key down and its text arrive as separate events, so
 * swallowText_ carries the decision to drop that text from KeyDown to Text.
 */
#include "frontends/window/input.h"

#include "frontends/window/repeat.h"

namespace frontends::window {

void WindowInput::Start() {
    GameControllers::Listen();
    SDL_StartTextInput();
}

void WindowInput::Stop() {
    mouse_.Take(false);
    controllers_.CloseAll();
}

void WindowInput::FocusLost() {
    mouse_.Take(false);
    controllers_.ReleaseAll();
}

WindowInput::Result WindowInput::Handle(const SDL_Event& event, const Settings& settings, const OnPicture& onPicture) {
    switch (event.type) {
        case SDL_USEREVENT:
            return {TakePending()};
        case SDL_KEYDOWN:
            return KeyDown(event.key, settings.keys);
        case SDL_KEYUP:
            // A key that made no text would otherwise leave the flag set, and the next text typed
            // would be lost.
            swallowText_ = false;
            return {};
        case SDL_TEXTINPUT:
            return {Text(event.text.text)};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEMOTION:
            return {Mouse(event, settings.mouseStep, onPicture)};
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return {controllers_.Handle(event, settings.deadZone)};
        default:
            return {};
    }
}

std::optional<pc::KeyPress> WindowInput::TakePending() {
    if (pending_.empty()) return std::nullopt;
    pc::KeyPress key = pending_.front();
    pending_.pop_front();
    return key;
}

bool WindowInput::TakeDue(Clock::time_point now) {
    std::optional<pc::KeyPress> key = controllers_.TakeDue(now);
    if (key) pending_.push_back(*key);
    return key.has_value();
}

WindowInput::Result WindowInput::KeyDown(const SDL_KeyboardEvent& event, const KeyBindings& keys) {
    if (mouse_.Taken() && event.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        // Escape lets the mouse go and is no key for the program.
        mouse_.Take(false);
        swallowText_ = true;
        return {};
    }
    const KeyAction action = KeyFromKeyDown(event.keysym, keys);
    swallowText_ = action.swallowText;
    switch (action.kind) {
        case KeyAction::Press:
            // A held key repeats as the desktop repeats it; with Shift it
            // runs, three keys a repeat.
            if (event.repeat && (event.keysym.mod & KMOD_SHIFT))
                for (int i = 1; i < RunFactor; ++i) pending_.push_back(action.key);
            // This key counts as the first of the run, which is why the loop starts at 1: of
            // three, two wait in pending_.
            return {action.key};
        case KeyAction::Nothing:
            return {};
        default:
            // The window's own keys: one command a press, a held one does
            // not fill the pictures folder or flicker the pane.
            if (event.repeat) return {};
            return {std::nullopt, action.kind};
    }
}

std::optional<pc::KeyPress> WindowInput::Mouse(const SDL_Event& event, int step, const OnPicture& onPicture) {
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // onPicture is asked only for a left click while the mouse is free; the click that takes
        // the mouse gives no key.
        if (!mouse_.Taken() && event.button.button == SDL_BUTTON_LEFT && onPicture(event.button.x, event.button.y))
            mouse_.Take(true);
        return std::nullopt;
    }
    if (!mouse_.Taken()) return std::nullopt;
    for (pc::KeyPress key : mouse_.Moved(event.motion.xrel, step)) pending_.push_back(key);
    return TakePending();
}

std::optional<pc::KeyPress> WindowInput::Text(const char* text) {
    // Drops one text event and clears itself, so text after it passes.
    if (swallowText_) {
        swallowText_ = false;
        return std::nullopt;
    }
    // With an empty queue "ab" returns a and leaves b waiting; if older keys wait, the oldest of
    // them goes out first.
    for (pc::KeyPress key : KeysFromText(text)) pending_.push_back(key);
    return TakePending();
}

}  // namespace frontends::window
