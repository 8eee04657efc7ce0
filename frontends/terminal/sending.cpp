// The terminal host's frames on their way out: each painted only once the
// terminal has taken the one before (the newest kept meanwhile), sent
// without waiting so that keys are read in between, and control sequences
// queued after them.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frontends/terminal/host.h"

namespace frontends::terminal {

// Control sequences go after what is left of the frame being sent, and
// wait until the terminal has taken it all.
bool TerminalHost::Write(std::string_view bytes) {
    pending_.append(bytes);
    return Flush();
}

bool TerminalHost::Flush() {
    while (Sending()) {
        ssize_t n = write(STDOUT_FILENO, pending_.data() + sent_, pending_.size() - sent_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        if (n <= 0) return Gone();
        sent_ += static_cast<std::size_t>(n);
    }
    pending_.clear();
    sent_ = 0;
    return true;
}

bool TerminalHost::Gone() {
    ending_ = true;
    pending_.clear();
    sent_ = 0;
    kept_ = false;
    return false;
}

// The terminal opened anew for the frames' bytes, without waiting: its own
// open file, so standard output (the shell's too, and what the ending
// signals write the terminal back with) stays as it is. Only a terminal:
// a file opened anew would be written from its start.
void TerminalHost::OpenFrameOutput() {
    if (frameOut_ >= 0 || !isatty(STDOUT_FILENO)) return;
    frameOut_ = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (frameOut_ >= 0 && !isatty(frameOut_)) CloseFrameOutput();
}

void TerminalHost::CloseFrameOutput() {
    if (frameOut_ >= 0) close(frameOut_);
    frameOut_ = -1;
}

// As much of the frame being sent as the terminal takes now; once the frame
// is all out, the frame kept meanwhile is painted and sent in turn. Where
// the terminal could not be opened without waiting, a piece at a time on
// standard output after it has room, so that keys are read in between.
bool TerminalHost::Send() {
    for (int pieces = 0;; ++pieces) {
        if (!Sending()) {
            pending_.clear();
            sent_ = 0;
            if (!kept_) return true;
            kept_ = false;
            Paint(pc::Screen{true, keptPixels_.data(), keptDac_, true});
            continue;  // it may need no bytes at all
        }
        int fd = frameOut_ >= 0 ? frameOut_ : STDOUT_FILENO;
        std::size_t size = pending_.size() - sent_;
        if (frameOut_ < 0) {
            if (pieces > 0) return true;
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            int ready = poll(&out, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return true;
            size = std::min(size, SendPiece);
        }
        ssize_t n = write(fd, pending_.data() + sent_, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return Gone();
        sent_ += static_cast<std::size_t>(n);
    }
}

// A frame goes to the painter only once the terminal has taken the one
// before: until then the newest is kept, and a frame it replaces is never
// painted. So the painter's idea of what the terminal shows is always what
// was sent, and a terminal that takes the frames as they come gets each.
void TerminalHost::Draw(const pc::Screen& screen) {
    std::memcpy(dac_, screen.dac, sizeof dac_);
    // Under F1's keys the frames wait: the newest is drawn whole once they go.
    if (!painter_ || helpShown_) return;
    if (Sending()) {
        keptPixels_.assign(screen.pixels, screen.pixels + pc::ScreenWidth * pc::ScreenHeight);
        std::memcpy(keptDac_, screen.dac, sizeof keptDac_);
        kept_ = true;
        return;
    }
    kept_ = false;
    Paint(screen);
    Send();
}

// The status row is written anew after a frame drawn whole or for a new
// size: whatever the terminal had there goes.
void TerminalHost::Paint(const pc::Screen& screen) {
    TerminalGeometry geometry = Measure();
    bool whole = !drawn_;
    pending_ = painter_->Paint(screen, geometry, whole);
    sent_ = 0;
    drawn_ = true;
    if (whole || geometry != statusGeometry_) {
        pending_ += StatusBytes(geometry);
        statusGeometry_ = geometry;
    }
}

}  // namespace frontends::terminal
