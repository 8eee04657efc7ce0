/*
 * Gives the home folder from the password database entry of the real user id, and fixed answers
 * for the rest.
 */
#include "native/user_folders.h"

#include <pwd.h>
#include <unistd.h>

namespace native {

std::optional<std::string> SystemFolder(UserFolder which) {
    if (which != UserFolder::Home) return std::nullopt;
    const passwd* user = getpwuid(getuid());
    // A relative home folder counts as none.
    if (!user || !user->pw_dir || *user->pw_dir != '/') return std::nullopt;
    return std::string(user->pw_dir);
}

std::string SystemDataFolders() { return "/usr/local/share/:/usr/share/"; }

std::optional<std::string> InstalledFolder(const char*) { return std::nullopt; }

}  // namespace native
