#include "frontends/clip.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "frontends/screenshot.h"
#include "output/output.h"

namespace frontend {

namespace {

// The number NNNN of a name pillars-NNNN.gif (at least four digits), or -1.
long long ClipNumber(const char* name) {
    unsigned long long n = 0;
    int end = 0;
    if (std::sscanf(name, "pillars-%llu.gif%n", &n, &end) != 1 || name[end] != '\0' || end < 16 ||
        !std::isdigit(static_cast<unsigned char>(name[8])) || n > 100000000000ULL)
        return -1;
    return static_cast<long long>(n);
}

long long NextClipNumber(const std::string& folder) {
    long long highest = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) highest = std::max(highest, ClipNumber(entry->d_name));
        closedir(dir);
    }
    return highest + 1;
}

std::string ClipName(long long number) {
    char name[48];
    std::snprintf(name, sizeof name, "pillars-%04lld.gif", number);
    return name;
}

}  // namespace

std::optional<std::string> SaveClip(const std::vector<std::uint8_t>& gif, const std::string& folder,
                                    std::string& error) {
    if (folder.empty()) {
        error = "no folder to save it in";
        return std::nullopt;
    }
    // The whole clip goes into a hidden file first; only a complete one gets
    // its name, the first free one.
    const std::string dir = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    output::TempFile temp;
    if (!temp.Create(dir, error)) return std::nullopt;
    std::string why;
    if (!temp.Write(gif.data(), gif.size(), why)) {
        error = output::Shown(dir) + ": cannot write the clip: " + why;
        return std::nullopt;
    }
    return temp.CommitNew(&ClipName, NextClipNumber(dir), error);
}

void ClipRecorder::Start(const pc::Screen& screen) {
    clip_.emplace(GifClipOptions{});
    clip_->Add(screen);
}

std::string ClipRecorder::Stop() {
    if (!clip_) return {};
    std::vector<std::uint8_t> gif = clip_->Finish();
    clip_.reset();
    std::string error;
    if (auto path = SaveClip(gif, PicturesFolder(), error)) return "pillars: clip saved as " + output::Shown(*path) + "\n";
    return "pillars: cannot save the clip: " + error + "\n";
}

}  // namespace frontend
