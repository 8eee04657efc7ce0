/*
 * Turns a path, or text already in memory, into a LevelFile. Both ways go through ReadLevel, which
 * sets error when the text is no level; LoadLevelFile sets it itself when reading the file fails.
 * The bytes are kept unchanged beside the level parsed from them.
 */
#include "levels/level_file.h"

#include "levels/read_level.h"
#include "native/paths.h"
#include "reading/regular_file.h"

namespace levels {

std::string LevelName(std::string_view path) {
    std::size_t slash = native::LastSeparator(path);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view ending = ".level";
    // The strict > keeps a file called just ".level" from ending up with an empty name.
    if (name.size() > ending.size() && name.substr(name.size() - ending.size()) == ending)
        name.remove_suffix(ending.size());
    return std::string(name);
}

std::optional<LevelFile> LevelFromText(std::string text, const std::string& fileName, std::string& error) {
    std::optional<Level> level = ReadLevel(text, fileName, error);
    if (!level) return std::nullopt;
    // The text may be moved only now: ReadLevel parsed it through a view.
    return LevelFile{LevelName(fileName), std::move(text), std::move(*level)};
}

std::optional<LevelFile> LoadLevelFile(const std::string& path, std::string& error, std::string_view shownAs) {
    const std::string shown = shownAs.empty() ? path : std::string(shownAs);
    // One byte past the most a level file holds tells that it is too long;
    // a FIFO, a device or a folder is refused before anything waits on it.
    std::string text;
    reading::Refusal refusal;
    if (!reading::ReadRegularFileStart(path, MaxFileSize + 1, text, refusal)) {
        const bool opening = refusal.kind == reading::Refusal::Missing || refusal.kind == reading::Refusal::CannotOpen;
        error = shown + (opening ? ": cannot open it: " : ": cannot read it: ") + refusal.Reason(MaxFileSize);
        return std::nullopt;
    }
    // Text one byte over MaxFileSize is refused here, by ReadLevel's own size check.
    std::optional<Level> level = ReadLevel(text, shown, error);
    if (!level) return std::nullopt;
    // The name comes from path, even when messages show shownAs instead.
    return LevelFile{LevelName(path), std::move(text), std::move(*level)};
}

}  // namespace levels
