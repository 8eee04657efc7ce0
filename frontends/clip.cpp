#include "frontends/clip.h"

#include "frontends/screenshot.h"

namespace frontends {

std::optional<std::string> SaveClip(const std::vector<std::uint8_t>& gif, const std::string& folder,
                                    std::string& error) {
    return SaveNumbered(gif, ".gif", folder, "clip", error);
}

void ClipRecorder::Start(const pc::Screen& screen) {
    clip_.emplace(pictures::GifClipOptions{});
    clip_->Add(screen);
}

SaveResult ClipRecorder::Stop() {
    if (!clip_) return {SaveResult::Clip, std::nullopt, "no clip is being recorded"};
    std::vector<std::uint8_t> gif = clip_->Finish();
    clip_.reset();
    SaveResult result{SaveResult::Clip, std::nullopt, {}};
    result.path = SaveClip(gif, PicturesFolder(&result.notes), result.reason);
    return result;
}

}  // namespace frontends
