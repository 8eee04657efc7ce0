// Where pillars's messages reach the person who started it. On a POSIX
// system standard output and error are the terminal's (or where they were
// sent), as they are. On Windows pillars is a program of the desktop, with
// no console of its own: started from a console, it writes into that one;
// started from the Start menu or Explorer, what it says is kept, and shown
// in a message box at the end when the run failed.
#pragma once

namespace frontends {

class MessagesShown {
public:
    MessagesShown();
    MessagesShown(const MessagesShown&) = delete;
    MessagesShown& operator=(const MessagesShown&) = delete;

    // At the end of the run, with its exit code: shows what has to be
    // shown; returns the code.
    int End(int code);
};

}  // namespace frontends
