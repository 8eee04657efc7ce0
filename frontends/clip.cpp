#include "frontends/clip.h"

#include "frontends/screenshot.h"
#include "output/output.h"

namespace frontends {

std::optional<std::string> SaveClip(const std::vector<std::uint8_t>& gif, const std::string& folder,
                                    std::string& error) {
    return SaveNumbered(gif, ".gif", folder, "clip", error);
}

void ClipRecorder::Start(const pc::Screen& screen) {
    clip_.emplace(pictures::GifClipOptions{});
    clip_->Add(screen);
}

std::string ClipRecorder::Stop() {
    if (!clip_) return {};
    std::vector<std::uint8_t> gif = clip_->Finish();
    clip_.reset();
    std::string error;
    if (auto path = SaveClip(gif, PicturesFolder(), error)) return "pillars: clip saved as " + output::PrintableName(*path) + "\n";
    return "pillars: cannot save the clip: " + error + "\n";
}

}  // namespace frontends
