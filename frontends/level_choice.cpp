/*
 * Turns what was given as a level into a file, reads it, and makes the name and digest by which
 * walks tell levels apart. LoadLevel has FindLevel search the folders that LevelFolders lists;
 * WalkLevelOf describes the result, and OtherLevelLine compares that with what a walk carries. A
 * failed search or read comes back as nothing, with the reason in error.
 */
#include "frontends/level_choice.h"

#include <algorithm>

#include "levels/built_in_level.h"
#include "levels/digest.h"
#include "native/files.h"
#include "native/paths.h"
#include "output/output.h"

namespace frontends {

namespace {

// A folder that happens to be called NAME.level is passed over, and the search goes on.
bool IsFile(const std::string& path) {
    const native::Kind kind = native::LookAt(path).kind;
    return kind != native::Kind::Missing && kind != native::Kind::Folder;
}

// A path to a file, rather than a level's name.
bool NamesAPath(const std::string& given) { return native::LastSeparator(given) != std::string::npos; }

}  // namespace

// The run's folder may itself be an installed place, so places already listed are left out.
std::vector<std::string> LevelFolders(const DataSearch& search, const DataFolder& folder) {
    std::vector<std::string> folders{folder.path.value_or(".")};
    for (const std::string& place : InstalledPlaces(search))
        if (std::find(folders.begin(), folders.end(), place) == folders.end()) folders.push_back(place);
    return folders;
}

std::optional<std::string> FindLevel(const std::string& given, const std::vector<std::string>& folders,
                                     std::string& error) {
    // Returned without a check that it exists: a bad path comes to light when LoadLevel reads it.
    if (NamesAPath(given)) return given;
    if (given.empty() || given == "." || given == "..") {
        error = std::string("\"").append(output::PrintableName(given)).append("\" names no level");
        return std::nullopt;
    }
    // The name must be longer than the six characters of the ending: "cave.level" is kept, "cave"
    // becomes "cave.level", and a bare ".level" becomes ".level.level".
    const bool ending = given.size() > 6 && given.compare(given.size() - 6, 6, ".level") == 0;
    const std::string file = ending ? given : std::string(given).append(".level");
    for (const std::string& folder : folders) {
        const char separator = native::Separator();
        const std::string path = std::string(folder).append(1, separator).append("levels").append(1, separator).append(file);
        if (IsFile(path)) return path;
    }
    // The last resort takes the name as typed, with no ending added.
    if (IsFile(given)) return given;
    error = std::string("no level \"")
                .append(output::PrintableName(given))
                .append("\": none of that name is installed (pillars-level list names those that are), and no file "
                        "here has that name");
    return std::nullopt;
}

std::optional<levels::LevelFile> LoadLevel(const std::string& given, const std::vector<std::string>& folders,
                                           std::string& error) {
    std::optional<std::string> path = FindLevel(given, folders, error);
    if (!path) return std::nullopt;
    std::optional<levels::LevelFile> level = levels::LoadLevelFile(*path, error, output::PrintableName(*path));
    if (!level) return std::nullopt;
    // A level found by its name is known by it.
    if (!NamesAPath(given)) level->name = levels::LevelName(given);
    return level;
}

walks::WalkLevel WalkLevelOf(const levels::LevelFile* level) {
    if (!level) return {"built-in", levels::Sha256Hex(levels::BuiltInLevelText())};
    return {level->name, levels::Sha256Hex(level->text)};
}

std::string OtherLevelLine(const std::string& program, const std::string& walkName,
                           const std::optional<walks::WalkLevel>& walked, const walks::WalkLevel& here) {
    // The digest decides, not the name: the same text under another name is the same level. Where
    // the names match but the digests differ, the wording below says "another level called", since
    // the name alone would seem to contradict the line.
    if (!walked || walked->sha256 == here.sha256) return "";
    const std::string name = output::PrintableName(walked->name);
    std::string walkedIn = walked->name == here.name ? "another level called \"" + name + "\""
                                                     : "the level \"" + name + "\"";
    return program + ": " + output::PrintableName(walkName) + " was walked in " + walkedIn + ", not in this one (\"" +
           output::PrintableName(here.name) + "\"): it plays on all the same\n";
}

}  // namespace frontends
