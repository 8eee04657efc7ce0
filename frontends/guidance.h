// What the desktop front ends tell a person beside the picture, apart from
// the saves (save_result.h): the hint of the keys at start, the keys F1
// lists, what F2 says where there is no map, and the note that the walk
// started again. The window and the terminal view say it with these, so
// that both say the same.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace frontends {

enum class FrontEnd { Window, Terminal };

// How long the hint of the keys stays at start, and the shorter notes.
inline constexpr std::chrono::milliseconds KeyHintTime{5000};
inline constexpr std::chrono::milliseconds NoteTime{2000};

// The hint at start: "Arrows walk and turn, Esc leaves, F1 help".
std::string KeyHint();

// One line of F1's list: the keys, and what they do.
struct KeyHelp {
    std::string keys, what;
};

// Every key of the front end, as F1 lists them (the last line says how the
// list goes).
std::vector<KeyHelp> KeyList(FrontEnd frontEnd);

// F2 in the terminal, which has no map of its own.
std::string NoMapHere();

// After Home: the program started again from the start.
std::string StartedAgain();

}  // namespace frontends
