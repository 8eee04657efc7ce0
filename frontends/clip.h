// Clips: the frames shown between two presses of F11, saved as an animated
// GIF beside the screenshots, for the window and the terminal view alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontends/save_result.h"
#include "pictures/gif.h"
#include "platform/host.h"

namespace frontends {

// Saves a clip's bytes in folder as pillars-NNNN.gif, NNNN one more than
// the highest number of a clip already there (from 0001). An existing file
// is never overwritten, and no half-written clip is left under that name.
// Returns the path of the new file, or nothing with the reason in error.
std::optional<std::string> SaveClip(const std::vector<std::uint8_t>& gif, const std::string& folder,
                                    std::string& error);

// A clip being recorded: every frame presented from the one on show when
// it starts, at pillars-snap --gif's settings, so that the clip of a
// recorded walk is pillars-snap --keys-file --gif's of it.
class ClipRecorder {
public:
    bool Recording() const { return clip_.has_value(); }
    // Starts with the frame on show.
    void Start(const pc::Screen& screen);
    void Presented(const pc::Screen& screen) {
        if (clip_) clip_->Add(screen);
    }
    // Saves the clip in the pictures folder: where it went, or why it could
    // not be saved (SavedMessage and SavedNote tell it). Only while it
    // records; else nothing is saved, and the reason says so.
    SaveResult Stop();

private:
    std::optional<pictures::GifClip> clip_;
};

}  // namespace frontends
