/*
 * Builds the short texts about keys and the walk's state that are shown beside the picture; only
 * the list of keys depends on the front end.
 */
#include "frontends/guidance.h"

namespace frontends {

std::string KeyHint() { return "Arrows walk and turn, Esc leaves, F1 help"; }

// The order here is the order of the list. The terminal gets seven lines; the window gets ten,
// with Shift, Alt+Enter and the mouse added, and another wording for F2.
std::vector<KeyHelp> KeyList(FrontEnd frontEnd) {
    const bool window = frontEnd == FrontEnd::Window;
    std::vector<KeyHelp> keys = {
        {"Arrows, W A S D", "walk and turn"},
    };
    if (window) keys.push_back({"Shift", "run, held with a key"});
    keys.push_back({"Escape", "leave"});
    keys.push_back({"Home", "start again from the start"});
    keys.push_back({"F12", "save the picture"});
    keys.push_back({"F11", "start or stop a clip"});
    keys.push_back({"F2", window ? "the map beside the picture" : "the map (in the window and the page)"});
    if (window) {
        keys.push_back({"Alt+Enter", "full screen"});
        keys.push_back({"Mouse", "click the picture, then move to turn"});
    }
    keys.push_back({"F1", "these keys; any key hides them"});
    return keys;
}

std::string NoMapHere() { return "The map is in the window and the page"; }

std::string StartedAgain() { return "Started again"; }

}  // namespace frontends
