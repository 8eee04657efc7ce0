/*
 * Sends text to the current machine's host, waits for keys, and ends the program by throwing
 * ProgramExit.
 */
#include "platform/console.h"

#include <string>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace pc {

void ConsoleWriteLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    CurrentMachine().host->Output(line);
}

void WaitKeyPress() {
    // A 0 announces an extended key, whose second code must be read too or it would pass for
    // another key press.
    if (ReadKey() == 0) ReadKey();
}

void ExitProgram(int code) { throw ProgramExit{code}; }

}  // namespace pc
