/*
 * Turns sideways mouse motion into arrow key presses: while the mouse is taken, pixels add up in
 * travel_ and leave it in whole steps.
 */
#include "frontends/window/mouse.h"

#include <SDL.h>

#include <algorithm>

#include "frontends/settings.h"
#include "frontends/window/keys.h"

namespace frontends::window {

void MouseTurning::Take(bool take) {
    if (take == taken_) return;
    taken_ = take;
    travel_ = 0;
    SDL_SetRelativeMouseMode(take ? SDL_TRUE : SDL_FALSE);
}

std::vector<pc::KeyPress> MouseTurning::Moved(int dx, int step) {
    std::vector<pc::KeyPress> turns;
    if (!taken_) return turns;
    step = std::max(step, 1);
    travel_ += dx;
    // At step 10, 7 pixels left over and 15 more make 22: two Rights, and 2 stay.
    while (travel_ >= step) {
        travel_ -= step;
        turns.push_back(ArrowKey(KeyBindings::Right));
    }
    while (travel_ <= -step) {
        travel_ += step;
        turns.push_back(ArrowKey(KeyBindings::Left));
    }
    return turns;
}

}  // namespace frontends::window
