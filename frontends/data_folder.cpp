/*
 * Picks the folder a run works in, runs the work there, and afterwards turns a failure over the
 * data files into advice. A DataSearch carries the inputs; InstalledPlaces makes an ordered list
 * of folders from it, which ChooseDataFolder, FontPlaces and WhereThePairIs each go through.
 * ChooseDataFolder's answer is handed to RunInDataFolder, and DataFileLines comes after the run,
 * with its exit code and output. Nothing is remembered between calls: the disk is looked at anew
 * each time.
 */
#include "frontends/data_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "datafiles/data_files.h"
#include "diagnosis/data_files.h"
#include "drawing/font_files.h"
#include "native/environment.h"
#include "native/files.h"
#include "native/paths.h"
#include "native/program.h"
#include "native/user_folders.h"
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

// Anything but Missing counts, a folder of that name included.
bool Exists(const std::string& path) { return native::LookAt(path).kind != native::Kind::Missing; }

std::string In(const std::string& folder, const char* name) { return native::JoinPath(folder, name); }

// The data files are found as the program finds them: in any case.
bool HoldsDataFile(const std::string& folder, const char* name) { return Exists(pc::DosPath(In(folder, name))); }

bool HoldsDataFiles(const std::string& folder) {
    for (const char* name : DataFiles)
        if (!HoldsDataFile(folder, name)) return false;
    return true;
}

// One file is enough, so that a current folder with half a pair is still the one run in, not
// passed over for an installed pair.
bool HoldsEitherDataFile(const std::string& folder) {
    for (const char* name : DataFiles)
        if (HoldsDataFile(folder, name)) return true;
    return false;
}

std::string Environment(const char* name) { return native::Environment(name).value_or(""); }

// The path as it resolves, or "" where it does not.
std::string RealPath(const std::string& path) {
    // canonical fails on a path that does not exist; with the error code it reports that here
    // instead of throwing.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(native::FsPath(path), ec);
    return ec ? std::string() : native::PathString(real);
}

// Text as a shell command takes it, for the line that says what to type.
std::string ShellQuoted(const std::string& text) { return native::ShellQuoted(text, output::PrintableName(text)); }

// Keeps the order of first arrival. Places are compared as text, so two spellings of one folder
// both stay.
void AddOnce(std::vector<std::string>& places, const std::string& place) {
    if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
}

// base/pillars, for an absolute base.
void AddPillarsIn(std::vector<std::string>& places, const std::string& base) {
    if (!native::IsAbsolute(base)) return;
    std::string place = base;
    // Trailing separators go, so that "/usr/share/" and "/usr/share" give the same text and
    // AddOnce sees the repeat. A root keeps its separator: "/" stays as it is and becomes
    // "/pillars", not "//pillars".
    while (place.size() > 1 && native::IsSeparator(place.back()) && native::IsAbsolute(place.substr(0, place.size() - 1)))
        place.pop_back();
    AddOnce(places, native::IsSeparator(place.back()) ? place + "pillars" : place + native::Separator() + "pillars");
}

}  // namespace

DataSearch ThisProgramsDataSearch(std::string program) {
    DataSearch search;
    search.program = std::move(program);
    search.home = Environment("HOME");
    // Where the system has a folder of its own for the user's data
    // (Windows' local application data), that is the user's place.
    search.dataHome = native::Environment("XDG_DATA_HOME")
                          .value_or(native::SystemFolder(native::UserFolder::Data).value_or(""));
    // Left "" when unset, which InstalledPlaces takes as the sign to use the system's folders.
    search.dataDirs = Environment("XDG_DATA_DIRS");
    search.executable = native::ExecutablePath();
    search.dataFromBin = PILLARS_DATA_DIR_FROM_BIN;
    search.installedDataFolder = InstalledDataFolder();
    return search;
}

std::string InstalledDataFolder() { return native::InstalledFolder("pillars").value_or(PILLARS_DATA_DIR); }

std::vector<std::string> InstalledPlaces(const DataSearch& search) {
    std::vector<std::string> places;
    // An unset dataHome is not absolute either, so it too falls back to the home folder: "/home/u"
    // gives "/home/u/.local/share/pillars".
    if (native::IsAbsolute(search.dataHome)) AddPillarsIn(places, search.dataHome);
    else if (!search.home.empty()) AddPillarsIn(places, search.home + "/.local/share");
    const std::string dirs = search.dataDirs.empty() ? native::SystemDataFolders() : search.dataDirs;
    // With ":" as separator, "/a:/b" gives "/a" (at 0, end 2), then "/b" (at 3, end 5); at becomes
    // 6, past the size of 5, and the loop ends. An entry left empty is not absolute, so
    // AddPillarsIn drops it.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(native::ListSeparator(), at);
        if (end == std::string::npos) end = dirs.size();
        AddPillarsIn(places, dirs.substr(at, end - at));
        at = end + 1;
    }
    if (!search.executable.empty()) {
        // Resolved, so that the ".." is gone and AddOnce can match it with a place already listed:
        // from /usr/bin, "../share/pillars" becomes /usr/share/pillars. Where no such folder
        // exists the result is "" and nothing is added.
        std::string prefix = RealPath(native::FolderOf(search.executable) + native::Separator() + search.dataFromBin);
        if (!prefix.empty()) AddOnce(places, prefix);
    }
    // Added without a look at the disk, as the environment's places are, so callers must test what
    // a place holds.
    AddOnce(places, search.installedDataFolder);
    return places;
}

std::vector<std::string> FontPlaces(const DataSearch& search) {
    std::vector<std::string> places;
    if (!search.executable.empty()) places.push_back(native::FolderOf(search.executable));
    for (const std::string& place : InstalledPlaces(search)) AddOnce(places, place);
    return places;
}

// Both fonts must be in the same folder; one in each of two places does not count. Their names are
// looked for as spelled, without the DosPath step the data files get.
std::optional<std::string> FontFolder(const DataSearch& search) {
    for (const std::string& place : FontPlaces(search))
        if (Exists(In(place, drawing::RegularFontFile)) && Exists(In(place, drawing::BoldFontFile))) return place;
    return std::nullopt;
}

// A folder named by --data is taken without a look inside; if it cannot be entered,
// RunInDataFolder says so. A result without a path means staying in the current folder, whether it
// holds a data file or no place holds the pair.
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
            // Only this case fills line: the run moves to a folder that nobody named.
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
    // Zero means work ran; anything else is an error number, which strerror puts into words.
    if (int why = output::RunInFolder(*folder.path, work)) {
        std::fprintf(stderr, "%s: %s%s: %s\n", search.program.c_str(), folder.named ? "--data " : "",
                     output::PrintableName(*folder.path).c_str(), std::strerror(why));
        return false;
    }
    return true;
}

// Takes the first place that holds both files and is not the folder the run failed in, with the
// executable's own folder tried last.
std::string WhereThePairIs(const DataSearch& search, const std::string& ranIn) {
    std::vector<std::string> places = InstalledPlaces(search);
    // A build folder holds its own pair beside the executable.
    if (!search.executable.empty()) places.push_back(native::FolderOf(search.executable));
    // Resolved, so that "." and the full path of the same folder compare equal.
    const std::string ran = RealPath(ranIn);
    for (const std::string& place : places) {
        if (!HoldsDataFiles(place)) continue;
        const std::string real = RealPath(place);
        // Without the test for empty, a place that does not resolve would equal a ranIn that does
        // not either, and be skipped.
        if (!real.empty() && real == ran) continue;
        // The place appears twice, once printable for reading and once quoted for typing. The
        // executable's path is preferred to the bare name, so the command does not rely on the
        // shell's search path.
        return "the data files are in " + output::PrintableName(place) + ": start it there with \"" +
               ShellQuoted(search.executable.empty() ? search.program : search.executable) + " --data " +
               ShellQuoted(place) + "\"";
    }
    return "no folder " + search.program + " looks in holds them: start it with --data DIR for a folder that holds " +
           datafiles::LibraryName + " and " + datafiles::PaletteName + " (pillars-make-assets DIR makes a pair)";
}

// A missing file needs a folder that has one, so the places are searched only then; otherwise the
// advice is to look inside the files or try another pair.
std::string DataFileLines(const DataSearch& search, int code, std::string_view output, const std::string& folder) {
    const diagnosis::RunExplanation explanation = diagnosis::ExplainRun(code, output, folder);
    const std::string advice = explanation.missing ? WhereThePairIs(search, folder)
                                                   : "\"pillars-textures unpack\" shows what the files hold, and "
                                                     "--data DIR starts " + search.program + " on another pair";
    return diagnosis::ExplanationLines(explanation, search.program + ": ", advice);
}

}  // namespace frontends
