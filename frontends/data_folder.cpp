#include "frontends/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/data_files.h"
#include "diagnosis/data_files.h"
#include "drawing/font_files.h"
#include "output/output.h"
#include "platform/dos_names.h"

// Where the install rules put the data files, and the same folder relative
// to the one that holds the executable.
#ifndef PILLARS_DATA_DIR
#define PILLARS_DATA_DIR "/usr/local/share/pillars"
#endif
#ifndef PILLARS_DATA_DIR_FROM_BIN
#define PILLARS_DATA_DIR_FROM_BIN "../share/pillars"
#endif

namespace frontends {

namespace {

constexpr const char* DataFiles[] = {datafiles::LibraryName, datafiles::PaletteName};

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The data files are found as the program finds them: in any case.
bool HoldsDataFile(const std::string& folder, const char* name) { return Exists(pc::DosPath(folder + "/" + name)); }

bool HoldsDataFiles(const std::string& folder) {
    for (const char* name : DataFiles)
        if (!HoldsDataFile(folder, name)) return false;
    return true;
}

bool HoldsEitherDataFile(const std::string& folder) {
    for (const char* name : DataFiles)
        if (HoldsDataFile(folder, name)) return true;
    return false;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ExecutablePath() {
    std::vector<char> path(4096);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    return std::string(path.data(), static_cast<std::size_t>(n));
}

// The folder that holds the executable.
std::string ExecutableFolder(const std::string& executable) { return executable.substr(0, executable.rfind('/')); }

// The path as it resolves, or "" where it does not.
std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string resolved = real ? real : "";
    std::free(real);
    return resolved;
}

// Text as a shell command takes it: as it is where it needs no quotes, in
// '...' otherwise; with control characters (or bytes that are no UTF-8) in
// $'...', escaped as output::PrintableName shows them, so that the command
// can be copied and the line sends the terminal nothing it acts on.
std::string ShellQuoted(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                             std::string::npos)
        return text;
    const std::string shown = output::PrintableName(text);
    if (shown != text) {
        std::string quoted = "$'";
        for (char c : shown) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
        return quoted + "'";
    }
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void AddOnce(std::vector<std::string>& places, const std::string& place) {
    if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
}

// base/pillars, for an absolute base.
void AddPillarsIn(std::vector<std::string>& places, const std::string& base) {
    if (base.empty() || base[0] != '/') return;
    std::string place = base;
    while (place.size() > 1 && place.back() == '/') place.pop_back();
    AddOnce(places, place + (place == "/" ? "pillars" : "/pillars"));
}

}  // namespace

DataSearch ThisProgramsDataSearch(std::string program) {
    DataSearch search;
    search.program = std::move(program);
    search.home = Environment("HOME");
    search.dataHome = Environment("XDG_DATA_HOME");
    search.dataDirs = Environment("XDG_DATA_DIRS");
    search.executable = ExecutablePath();
    search.dataFromBin = PILLARS_DATA_DIR_FROM_BIN;
    search.installedDataFolder = InstalledDataFolder();
    return search;
}

std::string InstalledDataFolder() { return PILLARS_DATA_DIR; }

std::vector<std::string> InstalledPlaces(const DataSearch& search) {
    std::vector<std::string> places;
    if (!search.dataHome.empty() && search.dataHome[0] == '/') AddPillarsIn(places, search.dataHome);
    else if (!search.home.empty()) AddPillarsIn(places, search.home + "/.local/share");
    const std::string dirs = search.dataDirs.empty() ? "/usr/local/share/:/usr/share/" : search.dataDirs;
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        AddPillarsIn(places, dirs.substr(at, end - at));
        at = end + 1;
    }
    if (!search.executable.empty()) {
        std::string prefix = RealPath(ExecutableFolder(search.executable) + "/" + search.dataFromBin);
        if (!prefix.empty()) AddOnce(places, prefix);
    }
    AddOnce(places, search.installedDataFolder);
    return places;
}

std::vector<std::string> FontPlaces(const DataSearch& search) {
    std::vector<std::string> places;
    if (!search.executable.empty()) places.push_back(ExecutableFolder(search.executable));
    for (const std::string& place : InstalledPlaces(search)) AddOnce(places, place);
    return places;
}

std::optional<std::string> FontFolder(const DataSearch& search) {
    for (const std::string& place : FontPlaces(search))
        if (Exists(place + "/" + drawing::RegularFontFile) && Exists(place + "/" + drawing::BoldFontFile)) return place;
    return std::nullopt;
}

DataFolder ChooseDataFolder(const DataSearch& search, const std::optional<std::string>& data,
                            const std::string& current) {
    DataFolder folder;
    if (data) {
        folder.path = *data;
        folder.named = true;
        return folder;
    }
    if (HoldsEitherDataFile(current)) return folder;
    for (const std::string& place : InstalledPlaces(search))
        if (HoldsDataFiles(place)) {
            folder.path = place;
            folder.line = search.program + ": " + datafiles::LibraryName + " and " + datafiles::PaletteName +
                          " are not in this folder: running in " + output::PrintableName(place) + "\n";
            return folder;
        }
    return folder;
}

bool RunInDataFolder(const DataSearch& search, const DataFolder& folder, const std::function<void()>& work) {
    std::fputs(folder.line.c_str(), stderr);
    if (!folder.path) {
        work();
        return true;
    }
    if (int why = output::RunInFolder(*folder.path, work)) {
        std::fprintf(stderr, "%s: %s%s: %s\n", search.program.c_str(), folder.named ? "--data " : "",
                     output::PrintableName(*folder.path).c_str(), std::strerror(why));
        return false;
    }
    return true;
}

std::string WhereThePairIs(const DataSearch& search, const std::string& ranIn) {
    std::vector<std::string> places = InstalledPlaces(search);
    // A build folder holds its own pair beside the executable.
    if (!search.executable.empty()) places.push_back(ExecutableFolder(search.executable));
    const std::string ran = RealPath(ranIn);
    for (const std::string& place : places) {
        if (!HoldsDataFiles(place)) continue;
        const std::string real = RealPath(place);
        if (!real.empty() && real == ran) continue;
        return "the data files are in " + output::PrintableName(place) + ": start it there with \"" +
               ShellQuoted(search.executable.empty() ? search.program : search.executable) + " --data " +
               ShellQuoted(place) + "\"";
    }
    return "no folder " + search.program + " looks in holds them: start it with --data DIR for a folder that holds " +
           datafiles::LibraryName + " and " + datafiles::PaletteName + " (pillars-make-assets DIR makes a pair)";
}

std::string DataFileLines(const DataSearch& search, int code, std::string_view output, const std::string& folder) {
    const diagnosis::RunExplanation explanation = diagnosis::ExplainRun(code, output, folder);
    const std::string advice = explanation.missing ? WhereThePairIs(search, folder)
                                                   : "\"pillars-textures unpack\" shows what the files hold, and "
                                                     "--data DIR starts " + search.program + " on another pair";
    return diagnosis::ExplanationLines(explanation, search.program + ": ", advice);
}

}  // namespace frontends
