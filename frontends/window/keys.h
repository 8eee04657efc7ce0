// The desktop window's keys: which BIOS key an SDL key going down or a
// text input event gives the program, and which keys are the window's own.
#pragma once

#include <SDL.h>

#include <vector>

#include "frontends/settings.h"
#include "platform/host.h"

namespace frontends::window {

// What a key going down in the window does.
struct KeyAction {
    enum Kind {
        Nothing,           // a modifier, an unused combination, or a key whose
                           // character arrives as text input
        Press,             // the key for the program
        ToggleFullScreen,  // the window's own key (Alt+Enter)
        Screenshot,        // the window's own key (F12): saves the frame on screen
        ToggleMap,         // the window's own key (F2): shows or hides the map pane
        Clip,              // the window's own key (F11): starts or stops a clip
        Help,              // the window's own key (F1): shows or hides the keys
        Restart,           // the window's own key (Home): starts the walk again
    };
    Kind kind = Nothing;
    pc::KeyPress key{};
    // The text input the key may also produce is not a key of its own.
    bool swallowText = false;
};

// The keys bindings name stand for the arrows: a letter or digit as typed
// on the layout, whatever Shift (Shift runs), and a keypad key whatever
// NumLock.
KeyAction KeyFromKeyDown(const SDL_Keysym& keysym, const KeyBindings& bindings = KeyBindings{});

// The BIOS key of an arrow.
pc::KeyPress ArrowKey(KeyBindings::Arrow arrow);

// The keys for the characters of a text input event (UTF-8): one per
// printable ASCII character; other characters have no code and give none.
std::vector<pc::KeyPress> KeysFromText(const char* utf8);

}  // namespace frontends::window
