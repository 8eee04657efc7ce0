// The mouse turning the view in the desktop window: a click on the picture
// takes the mouse (SDL's relative mode: the pointer hides and stays), and
// its motion left and right then turns, a step every mouse-step pixels,
// until Escape or the focus goes.
#pragma once

#include <vector>

#include "platform/host.h"

namespace frontends::window {

class MouseTurning {
public:
    bool Taken() const { return taken_; }
    // Takes the mouse or lets it go.
    void Take(bool take);
    // The mouse moved dx pixels to the right (left when negative): the
    // turns that makes while it is taken, a Right or Left arrow every step
    // pixels (at least 1); the rest counts towards the next motion.
    std::vector<pc::KeyPress> Moved(int dx, int step);

private:
    bool taken_ = false;
    int travel_ = 0;                          // pixels not yet turned by
};

}  // namespace frontends::window
