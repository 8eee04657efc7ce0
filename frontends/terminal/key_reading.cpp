// The terminal host's keys: bytes read from the terminal while the frame
// goes out, decoded into keys (a lone Escape waiting for the rest of a
// sequence as long as the link needs), the walk's keys when they are due,
// and the front end's own keys handled on the way.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "frontends/terminal/host.h"
#include "frontends/terminal/tty.h"
#include "walks/key_tokens.h"

namespace frontends::terminal {

// The next key from the keyboard; nothing with due set when the walk's next
// key is due first. Redraws the screen (when given) as the terminal's size
// changes. Nothing when the terminal is gone.
std::optional<Keystroke> TerminalHost::ReadKey(const pc::Screen* screen, PlayingWalk& walk, bool& due) {
    due = false;
    for (;;) {
        // The frame goes on out as the keys are taken.
        if (!Send()) return std::nullopt;
        // Typed while the terminal answered.
        if (!earlyKeys_.empty()) {
            Keystroke key = earlyKeys_.front();
            earlyKeys_.pop_front();
            return key;
        }
        if (auto key = decoder_.Next(false)) return key;
        // Bytes that may begin a longer sequence wait for the rest until
        // the terminal has sent nothing for escapeWaitMs_; a wake-up for
        // the walk, the status row or the frame going out does not end the
        // wait.
        int timeout = -1;
        if (decoder_.Waiting()) {
            auto quiet = std::chrono::steady_clock::now() - lastInput_;
            int left = escapeWaitMs_ - static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(quiet).count());
            if (left <= 0) {
                if (auto key = decoder_.Next(true)) return key;
                if (decoder_.Waiting()) lastInput_ = std::chrono::steady_clock::now();  // never a busy loop
                continue;
            }
            timeout = left;
        }
        std::optional<int> untilDue = walk.WaitMs();
        if (!untilDue) {
            due = true;
            return std::nullopt;
        }
        if (*untilDue >= 0) timeout = timeout < 0 ? *untilDue : std::min(timeout, *untilDue);
        // The status row's note goes when its time is up.
        if (std::optional<int> untilNoteGoes = StatusWaitMs())
            timeout = timeout < 0 ? *untilNoteGoes : std::min(timeout, *untilNoteGoes);
        if (ending_) return std::nullopt;
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                         {screen ? g_winchPipe[0] : -1, POLLIN, 0},
                         {!Sending() ? -1 : frameOut_ >= 0 ? frameOut_ : STDOUT_FILENO, POLLOUT, 0}};
        int ready = poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (ready == 0) continue;  // the top of the loop knows what the wait was for
        if (fds[1].revents & POLLIN) {
            DrainWinch();
            if (TakeRetaken()) Retaken();
            Resized(*screen);
            if (ending_) return std::nullopt;
        }
        // A closed standard input (POLLNVAL) is a terminal gone too.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buffer[256];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return std::nullopt;  // the terminal is gone
            Arrived(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
}

// Bytes from the terminal. Those that come while part of a sequence waits
// for them tell how far apart the link brings a sequence's bytes: the wait
// for the rest of one grows to twice that.
void TerminalHost::Arrived(std::string_view bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (decoder_.Waiting()) {
        const auto gap = std::chrono::ceil<std::chrono::milliseconds>(now - lastInput_).count();
        if (gap * 2 > escapeWaitMs_) escapeWaitMs_ = static_cast<int>(std::min<long long>(gap * 2, MaxEscapeWaitMs));
    }
    decoder_.Feed(bytes);
    lastInput_ = now;
}

// A key for the program: the front end's own keys are handled on the way.
// While F1's keys are shown the next key only hides them (the front end's
// own do their work too; Ctrl-C still ends the program).
std::optional<pc::KeyPress> TerminalHost::ReadKeyboardOrWalk(const pc::Screen& screen, PlayingWalk& walk,
                                                             bool& due) {
    std::optional<pc::KeyPress> key;
    while (auto stroke = ReadKey(screen.graphics ? &screen : nullptr, walk, due)) {
        auto* command = std::get_if<FrontEndKey>(&*stroke);
        auto* press = std::get_if<pc::KeyPress>(&*stroke);
        const bool interrupt = press && press->count == 1 && press->codes[0] == 3;
        if (helpShown_) {
            HideHelp(screen);
            if (!interrupt && (press || *command == FrontEndKey::Help)) continue;
        }
        if (command && *command == FrontEndKey::Restart) return walks::RestartPress;
        if (command) {
            FrontEndCommand(*command, screen);
            continue;
        }
        // W A S D (or the settings' letters) are the arrows.
        key = keys_.Mapped(*press);
        break;
    }
    return key;
}

}  // namespace frontends::terminal
