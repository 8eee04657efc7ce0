// The user's folders, where the system keeps them itself. On POSIX systems
// the XDG rules, which the front ends apply from the environment, say where
// pictures, settings and data go, and the system gives only the home
// folder; Windows has its known folders for each.
#pragma once

#include <optional>
#include <string>

namespace native {

enum class UserFolder {
    Home,      // the password database's home folder; Windows' profile folder
    Pictures,  // Windows: the Pictures known folder
    Settings,  // Windows: the roaming application data folder (%APPDATA%)
    Data,      // Windows: the local application data folder (%LOCALAPPDATA%)
};

// The system's own folder of that kind; nothing where the system has none
// or does not tell (on POSIX systems every one but Home).
std::optional<std::string> SystemFolder(UserFolder which);

// The folders, in a list as XDG_DATA_DIRS has them, in which installed
// programs keep their data where the variable is not set: /usr/local/share
// and /usr/share on POSIX systems; none on Windows, whose programs keep
// theirs beside them.
std::string SystemDataFolders();

// Where the program's installer put it: on Windows the folder that its
// entry id in the list of installed programs names; nothing where there is
// none, and on POSIX systems, where the build's own prefix says.
std::optional<std::string> InstalledFolder(const char* id);

}  // namespace native
