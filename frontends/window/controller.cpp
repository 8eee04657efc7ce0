/*
 * Turns SDL's controller events into keys for the program. A press gives its arrow at once and is
 * also held in the repeater, which hands out the later repeats through TakeDue. Each held arrow is
 * known there by a source number, so a release has to work out the same number as its press did.
 * Controllers share these numbers and stickDirection_, so nothing here tells one controller's keys
 * from another's.
 */
#include "frontends/window/controller.h"

#include "frontends/settings.h"
#include "frontends/window/keys.h"

namespace frontends::window {

namespace {

// The sources the repeater knows a controller's keys by.
constexpr int ButtonSource = 1000;
// Button numbers are Uint8, so button sources run from 1000 to 1255 at most and never meet the
// stick's 2000 (x) and 2001 (y).
constexpr int StickSource = 2000;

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

void GameControllers::Listen() {
    // When the subsystem cannot start, nothing is reported and its events are simply not enabled.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        SDL_GameControllerEventState(SDL_ENABLE);
}

void GameControllers::CloseAll() {
    for (SDL_GameController* controller : controllers_) SDL_GameControllerClose(controller);
    controllers_.clear();
    repeater_.ReleaseAll();
}

std::optional<pc::KeyPress> GameControllers::Handle(const SDL_Event& event, int deadZone) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // SDL gives a device index in which when a controller is added, but an instance id
            // when one is removed, hence the different parameters of Add and Remove.
            Add(event.cdevice.which);
            return std::nullopt;
        case SDL_CONTROLLERDEVICEREMOVED:
            Remove(event.cdevice.which);
            return std::nullopt;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return Button(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        case SDL_CONTROLLERAXISMOTION:
            return Stick(event.caxis, deadZone);
        default:
            return std::nullopt;
    }
}

void GameControllers::Add(int deviceIndex) {
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex)) controllers_.push_back(controller);
}

void GameControllers::Remove(SDL_JoystickID instance) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == instance) {
            SDL_GameControllerClose(*it);
            controllers_.erase(it);
            // The erase made the iterator invalid, so the loop must end here.
            break;
        }
    }
    // Every repeat stops, whichever controller went: d-pad up is source 1011 on all of them, and
    // the lost one sends no release.
    repeater_.ReleaseAll();
}

std::optional<pc::KeyPress> GameControllers::Button(Uint8 button, bool down) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_BACK:
            // Back is not given to the repeater, so holding it sends a single Escape.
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
    const int source = ButtonSource + button;
    if (!down) {
        repeater_.Release(source);
        return std::nullopt;
    }
    repeater_.Hold(source, ArrowKey(*arrow), Clock::now());
    return ArrowKey(*arrow);
}

std::optional<pc::KeyPress> GameControllers::Stick(const SDL_ControllerAxisEvent& event, int deadZone) {
    const int axis = event.axis;
    if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return std::nullopt;
    const int which = axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1;
    const StickReading reading = ReadStick(event.value, deadZone);
    const int source = StickSource + which;
    // Back at centre, the axis forgets its direction, so the next push counts as a new press.
    if (reading.direction == 0) {
        stickDirection_[which] = 0;
        repeater_.Release(source);
        return std::nullopt;
    }
    // An axis sends an event for every small movement. While the direction stays the same only the
    // repeat's speed follows the stick; otherwise each movement would give the program another
    // key.
    if (reading.direction == stickDirection_[which]) {
        repeater_.SetSpeed(source, reading.speed);
        return std::nullopt;
    }
    // Reached from centre or straight from the opposite side: x going from -1 to 1 holds Right
    // under source 2000 and returns it at once.
    stickDirection_[which] = reading.direction;
    const KeyBindings::Arrow arrow = StickArrow(which, reading.direction);
    repeater_.Hold(source, ArrowKey(arrow), Clock::now(), reading.speed, true);
    return ArrowKey(arrow);
}

}  // namespace frontends::window
