// The console and the end of the program.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// Prints one line, ended by carriage return and line feed.
void ConsoleWriteLine(std::string_view text);
// Waits for one key press and discards it.
void WaitKeyPress();
// Ends the program with the given exit code.
[[noreturn]] void ExitProgram(int code);

}  // namespace pc
