/*
 * Records presented screens into a GIF file between Start and Stop. Once writing fails, clip_ is
 * empty while recording_ stays true: later frames are ignored, and Stop hands back the error kept
 * in error_.
 */
#include "frontends/clip.h"

#include <string_view>

#include "frontends/screenshot.h"
#include "native/paths.h"
#include "output/output.h"

namespace frontends {

void ClipRecorder::Start(const pc::Screen& screen, Clock::time_point at) {
    recording_ = true;
    start_ = at;
    error_.clear();
    notes_.clear();
    const std::string folder = PicturesFolder(&notes_);
    folder_ = native::WithoutEndSeparator(folder);
    clip_.emplace(pictures::GifClipOptions{});
    if (folder_.empty()) {
        clip_.reset();
        error_ = "no folder to save it in";
    } else if (std::string error; !clip_->OpenIn(folder_, error)) {
        clip_.reset();
        error_ = error;
    } else {
        // The screen on show becomes the first frame, at time 0.
        Presented(screen, at);
    }
}

std::uint64_t ClipRecorder::Since(Clock::time_point at) const {
    if (at <= start_) return 0;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
    // Rounds to the nearest hundredth: 14999 microseconds give 1, 15000 give 2.
    return (static_cast<std::uint64_t>(us) + 5000) / 10000;
}

void ClipRecorder::Presented(const pc::Screen& screen, Clock::time_point at) {
    if (std::string why; clip_ && !clip_->Add(screen, Since(at), why)) Failed(why);
}

// A full disk, or a file past the limit on file sizes (EFBIG, as pillars
// ignores SIGXFSZ): the hidden file goes with the clip.
void ClipRecorder::Failed(const std::string& why) {
    // Cut from the front of the reason, so that the message does not say twice that writing
    // failed.
    static constexpr std::string_view Said = "cannot write it: ";
    const std::string reason = why.compare(0, Said.size(), Said) == 0 ? why.substr(Said.size()) : why;
    error_ = output::PrintableName(folder_) + ": cannot write the clip: " + reason;
    clip_.reset();
}

SaveResult ClipRecorder::Stop(Clock::time_point at) {
    if (!recording_) return {SaveResult::Clip, std::nullopt, "no clip is being recorded"};
    recording_ = false;
    std::string why;
    // Must come before the result is built: Failed sets the error_ copied into it and empties
    // clip_, so a broken clip is never named.
    if (clip_ && !clip_->Finish(Since(at), why)) Failed(why);
    SaveResult result{SaveResult::Clip, std::nullopt, error_, notes_};
    if (clip_) {
        result.path = clip_->CommitNew([](long long n) { return PictureName(n, ".gif"); },
                                       NextPictureNumber(folder_, ".gif"), result.reason);
        clip_.reset();
    }
    return result;
}

}  // namespace frontends
