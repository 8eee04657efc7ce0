// Game controllers in the desktop window: the d-pad walks and turns, held
// down it repeats; the left stick held off centre repeats its arrow, the
// faster the further; Back is Escape and a shoulder runs. The repeats come
// on the window's own clock (KeyRepeater).
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "frontends/window/repeat.h"
#include "platform/host.h"

namespace frontends::window {

class GameControllers {
public:
    using Clock = KeyRepeater::Clock;

    GameControllers() = default;
    ~GameControllers() { CloseAll(); }
    GameControllers(const GameControllers&) = delete;
    GameControllers& operator=(const GameControllers&) = delete;

    // Game controllers' events from now on, where SDL has them (without,
    // the window goes on without them).
    static void Listen();
    // Closes the controllers opened and stops every repeat.
    void CloseAll();
    // A controller's event (added, removed, a button, an axis): the key it
    // gives the program now, if any; a held one repeats from then on.
    // deadZone: the percent of a stick's travel that counts as centre.
    std::optional<pc::KeyPress> Handle(const SDL_Event& event, int deadZone);
    // Stops every repeat (the window lost the focus).
    void ReleaseAll() { repeater_.ReleaseAll(); }
    // When the next repeat is due, and the key of one due by now.
    std::optional<Clock::time_point> NextDue() const { return repeater_.NextDue(); }
    std::optional<pc::KeyPress> TakeDue(Clock::time_point now) { return repeater_.TakeDue(now); }

private:
    void Add(int deviceIndex);
    void Remove(SDL_JoystickID instance);
    std::optional<pc::KeyPress> Button(Uint8 button, bool down);
    std::optional<pc::KeyPress> Stick(const SDL_ControllerAxisEvent& event, int deadZone);

    std::vector<SDL_GameController*> controllers_;
    KeyRepeater repeater_;
    int stickDirection_[2] = {0, 0};          // of the left stick's x and y
};

}  // namespace frontends::window
