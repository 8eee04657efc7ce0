#include "levels/level_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "levels/read_level.h"

namespace levels {

std::string LevelName(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view ending = ".level";
    if (name.size() > ending.size() && name.substr(name.size() - ending.size()) == ending)
        name.remove_suffix(ending.size());
    return std::string(name);
}

std::optional<LevelFile> LevelFromText(std::string text, const std::string& fileName, std::string& error) {
    std::optional<Level> level = ReadLevel(text, fileName, error);
    if (!level) return std::nullopt;
    return LevelFile{LevelName(fileName), std::move(text), std::move(*level)};
}

std::optional<LevelFile> LoadLevelFile(const std::string& path, std::string& error) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = path + ": cannot open it: " + std::strerror(errno ? errno : ENOENT);
        return std::nullopt;
    }
    // One byte past the most a level file holds tells that it is too long.
    std::string text(MaxFileSize + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        std::size_t n = std::fread(&text[got], 1, text.size() - got, file.get());
        if (n == 0) break;
        got += n;
    }
    if (std::ferror(file.get())) {
        error = path + ": cannot read it: " + std::strerror(errno ? errno : EIO);
        return std::nullopt;
    }
    text.resize(got);
    return LevelFromText(std::move(text), path, error);
}

}  // namespace levels
