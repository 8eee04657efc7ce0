// The folder pillars and pillars-snap run in, the one that holds
// texlib3.raw and 3.pal: --data DIR; else the current one where it holds
// either file; else the first installed place that holds both (the user's
// $XDG_DATA_HOME/pillars, pillars in each $XDG_DATA_DIRS folder, the
// prefix's share/pillars found from the executable, the folder this build
// installs to); else the current one, where the program finds no data file
// and says so. After a run that a data file ended, the line in plain English
// that follows the program's own says what was wrong and where a good pair
// is. The map's font files are looked for beside the executable and in the
// same installed places (FontFolder).
//
// What the search goes by (the environment, the executable's path, the
// install folders) is passed in as a DataSearch, so that a test sets it as
// it likes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontends {

struct DataSearch {
    std::string program;              // the lines' and the advice's name: "pillars", "pillars-snap"
    std::string home;                 // $HOME ("" when unset)
    std::string dataHome;             // $XDG_DATA_HOME
    std::string dataDirs;             // $XDG_DATA_DIRS
    std::string executable;           // the running executable's path; "" when unknown
    std::string dataFromBin;          // the installed data folder from the executable's folder
    std::string installedDataFolder;  // where this build installs the data files
};

// The search for the running program: its environment, its executable, the
// folders of this build's installation.
DataSearch ThisProgramsDataSearch(std::string program);

// Where this build installs the data files (PREFIX/share/pillars).
std::string InstalledDataFolder();

// Where installed data files are looked for, in this order: the user's own
// ($XDG_DATA_HOME, else ~/.local/share), each of $XDG_DATA_DIRS (else
// /usr/local/share and /usr/share), each with "pillars" added; then the
// prefix's share/pillars, beside an installation that was moved, and where
// this build installs it. Relative entries are ignored (a relative
// XDG_DATA_HOME as if it were not set), as the base directory rules ask;
// each folder comes once.
std::vector<std::string> InstalledPlaces(const DataSearch& search);

// Where the map's font files (drawing/font_files.h) are looked for, in this
// order: the executable's own folder (a build folder, or an unpacked
// Windows zip), then InstalledPlaces.
std::vector<std::string> FontPlaces(const DataSearch& search);

// The first of FontPlaces that holds both font files; nothing when none
// does.
std::optional<std::string> FontFolder(const DataSearch& search);

// The folder a run goes to.
struct DataFolder {
    std::optional<std::string> path;  // nothing: the current folder
    bool named = false;               // by --data
    std::string line;                 // for standard error before the run ("" for none)
};

// Where to run, as the top of this file says; current is the folder that
// is current (a test passes its own).
DataFolder ChooseDataFolder(const DataSearch& search, const std::optional<std::string>& data,
                            const std::string& current = ".");

// Says folder's line and runs work there. False when the folder cannot be
// entered, as said on standard error (work did not run).
bool RunInDataFolder(const DataSearch& search, const DataFolder& folder, const std::function<void()>& work);

// What to do about a missing data file: run where a pair is ("the data files
// are in DIR: start it there with ..."), or how to get one. A pair in ranIn,
// the folder the run failed in, does not count.
std::string WhereThePairIs(const DataSearch& search, const std::string& ranIn);

// After a run in folder that ended with code, having written output on the
// console: the lines in plain English on what a data file did to it, for
// standard error after the program's own; empty when there is nothing to
// say.
std::string DataFileLines(const DataSearch& search, int code, std::string_view output, const std::string& folder);

}  // namespace frontends
