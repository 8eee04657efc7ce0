// What the desktop window's keyboard, mouse and game controllers give the
// program: its keys in order (one text input event or one mouse motion may
// give several), the controllers' held ones repeated on the window's own
// clock, and the window's own keys (Alt+Enter, F2, F11, F12) as commands
// for the host.
#pragma once

#include <SDL.h>

#include <deque>
#include <functional>
#include <optional>

#include "frontends/settings.h"
#include "frontends/window/controller.h"
#include "frontends/window/keys.h"
#include "frontends/window/mouse.h"
#include "platform/host.h"

namespace frontends::window {

class WindowInput {
public:
    using Clock = GameControllers::Clock;
    // Whether a click at a point of the window (window units) is on the
    // picture.
    using OnPicture = std::function<bool(int x, int y)>;

    // What an event gives: a key for the program, or one of the window's
    // own commands (a kind of KeyAction other than Press; one a press, not
    // repeated while the key is held), or neither.
    struct Result {
        std::optional<pc::KeyPress> key;
        KeyAction::Kind command = KeyAction::Nothing;
    };

    // The window opened: game controllers (where there are any) and text
    // input are read from now on.
    void Start();
    // The window closes: the mouse goes, the controllers close, nothing
    // held repeats.
    void Stop();
    // The window lost the focus: the mouse goes, nothing held repeats.
    void FocusLost();

    // An event of the keyboard, the mouse or a game controller, or
    // SDL_USEREVENT for a repeat that came due; any other event gives
    // nothing.
    Result Handle(const SDL_Event& event, const Settings& settings, const OnPicture& onPicture);
    // The next key an earlier event gave, if any.
    std::optional<pc::KeyPress> TakePending();
    // The keys earlier events gave are not wanted (a key that hid F1's
    // keys gives nothing).
    void DropPending() { pending_.clear(); }
    // A held controller key whose repeat is due by now is the next key
    // given; true when one was.
    bool TakeDue(Clock::time_point now);
    // When the next repeat is due; nothing while nothing is held.
    std::optional<Clock::time_point> NextDue() const { return controllers_.NextDue(); }
    // The mouse turns the view (a click on the picture took it).
    bool MouseTaken() const { return mouse_.Taken(); }

private:
    Result KeyDown(const SDL_KeyboardEvent& event, const KeyBindings& keys);
    std::optional<pc::KeyPress> Mouse(const SDL_Event& event, int step, const OnPicture& onPicture);
    std::optional<pc::KeyPress> Text(const char* text);

    MouseTurning mouse_;
    GameControllers controllers_;
    bool swallowText_ = false;                // drop the text of the last key down
    std::deque<pc::KeyPress> pending_;        // keys given, not yet taken
};

}  // namespace frontends::window
