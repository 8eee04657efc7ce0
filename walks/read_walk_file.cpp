// Reading a walk file (pillars --play, pillars-snap --keys-file): only a
// regular file, up to MaxWalkFileSize, through the reading module.
#include "output/output.h"
#include "reading/regular_file.h"
#include "walks/walk_file.h"

namespace walks {

std::optional<std::vector<ScriptedKey>> ReadWalkFile(const std::string& path, std::string& error,
                                                     std::optional<WalkLevel>* level) {
    std::string text;
    reading::Refusal refusal;
    if (!reading::ReadRegularFile(path, MaxWalkFileSize, text, refusal)) {
        error = output::PrintableName(path) + ": " +
                (refusal.kind == reading::Refusal::TooLarge ? "too large for a walk file (over 64 MiB)"
                                                            : refusal.Reason(MaxWalkFileSize));
        return std::nullopt;
    }
    auto keys = ParseWalk(text, error);
    if (!keys) error = output::PrintableName(path) + ": " + error;
    if (keys && level) *level = FindWalkLevel(text);
    return keys;
}

}  // namespace walks
