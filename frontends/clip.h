// Clips: the frames shown between two presses of F11, saved as an animated
// GIF beside the screenshots, for the window and the terminal view alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "frontends/save_result.h"
#include "pictures/gif_file.h"
#include "platform/host.h"

namespace frontends {

// A clip being recorded: every frame presented from the one on show when
// it starts, at pillars-snap --gif's settings, each held as long as it was
// on screen: from when it was presented (the first from the start) to when
// the next was (the last to the stop), rounded to the GIF's hundredths of
// a second from the start, so that the clip keeps pace. Its frames are
// those pillars-snap --keys-file --gif gives for the walk shown. It is
// written into a hidden file in the pictures folder as it is recorded, and
// named when it stops.
class ClipRecorder {
public:
    using Clock = std::chrono::steady_clock;

    bool Recording() const { return recording_; }
    // Starts at at with the frame on show.
    void Start(const pc::Screen& screen, Clock::time_point at = Clock::now());
    // A frame presented at at.
    void Presented(const pc::Screen& screen, Clock::time_point at = Clock::now());
    // Saves the clip, its last frame on screen until at, in the pictures
    // folder: where it went, or why it could not be saved (SavedMessage and
    // SavedNote tell it). Only while it records; else nothing is saved, and
    // the reason says so.
    SaveResult Stop(Clock::time_point at = Clock::now());

private:
    // The file could not be made or could not take a frame: why, and the
    // clip is dropped.
    void Failed(const std::string& why);
    // Hundredths of a second from the start to at.
    std::uint64_t Since(Clock::time_point at) const;

    bool recording_ = false;
    Clock::time_point start_{};
    std::string folder_, error_;
    std::string notes_;  // said on the way to the pictures folder
    std::optional<pictures::GifFile> clip_;
};

}  // namespace frontends
