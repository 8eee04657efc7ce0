#include "frontends/clip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "frontends/screenshot.h"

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

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return fsync(fd) == 0;
}

}  // namespace

std::optional<std::string> SaveClip(const std::vector<std::uint8_t>& gif, const std::string& folder,
                                    std::string& error) {
    if (folder.empty()) {
        error = "no folder to save it in";
        return std::nullopt;
    }
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    // The whole clip goes into a hidden file first; only a complete one gets
    // its name, by a hard link made only where no file of that name is.
    std::string temp = base + ".pillars-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const mode_t mask = umask(022);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const bool written = WriteAll(fd, gif);
    const int code = errno;
    if (close(fd) != 0 || !written) {
        error = folder + ": " + std::strerror(written ? errno : code);
        unlink(temp.c_str());
        return std::nullopt;
    }
    long long number = NextClipNumber(folder);
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        char name[48];
        std::snprintf(name, sizeof name, "pillars-%04lld.gif", number);
        const std::string path = base + name;
        if (link(temp.c_str(), path.c_str()) == 0) {
            unlink(temp.c_str());
            return path;
        }
        if (errno == EEXIST) continue;
        error = path + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return std::nullopt;
    }
    unlink(temp.c_str());
    error = folder + ": no free clip name";
    return std::nullopt;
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
    if (auto path = SaveClip(gif, PicturesFolder(), error)) return "pillars: clip saved as " + *path + "\n";
    return "pillars: cannot save the clip: " + error + "\n";
}

}  // namespace frontend
