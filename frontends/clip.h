// Clips: the frames shown between two presses of F11, saved as an animated
// GIF beside the screenshots, for the window and the terminal view alike.
#pragma once

#include <optional>
#include <string>

#include "frontends/save_result.h"
#include "pictures/gif_file.h"
#include "platform/host.h"

namespace frontends {

// A clip being recorded: every frame presented from the one on show when
// it starts, at pillars-snap --gif's settings, so that the clip of a
// recorded walk is pillars-snap --keys-file --gif's of it. It is written
// into a hidden file in the pictures folder as it is recorded, and named
// when it stops.
class ClipRecorder {
public:
    bool Recording() const { return recording_; }
    // Starts with the frame on show.
    void Start(const pc::Screen& screen);
    void Presented(const pc::Screen& screen);
    // Saves the clip in the pictures folder: where it went, or why it could
    // not be saved (SavedMessage and SavedNote tell it). Only while it
    // records; else nothing is saved, and the reason says so.
    SaveResult Stop();

private:
    // The file could not be made or could not take a frame: why, and the
    // clip is dropped.
    void Failed(const std::string& why);

    bool recording_ = false;
    std::string folder_, error_;
    std::string notes_;  // said on the way to the pictures folder
    std::optional<pictures::GifFile> clip_;
};

}  // namespace frontends
