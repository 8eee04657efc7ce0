// Folders: those made for a run's outputs and taken away again when the run
// left them empty; running a piece of work in another folder and coming
// back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output/output.h"

namespace output {

namespace {

// The message for a folder that cannot be made: path as asked, and the part
// of it that stopped the making where that is another.
bool SetMakeError(const std::string& path, const std::string& partial, int why, std::string& error) {
    error = "cannot make the folder " + PrintableName(path) + ": " +
            (partial == path ? "" : PrintableName(partial) + ": ") + std::strerror(why);
    return false;
}

}  // namespace

NewFolders::~NewFolders() { RemoveEmpty(); }

bool NewFolders::Make(const std::string& path, std::string& error) {
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && (path[i] != '/' || i == 0)) continue;
        const std::string partial = path.substr(0, i);
        struct stat st;
        if (stat(partial.c_str(), &st) == 0) {
            // A file in the way: of the folder itself, or of a folder above it.
            if (!S_ISDIR(st.st_mode)) return SetMakeError(path, partial, partial == path ? EEXIST : ENOTDIR, error);
        } else if (mkdir(partial.c_str(), 0777) == 0) {
            made_.push_back(partial);
        } else if (errno != EEXIST) {
            return SetMakeError(path, partial, errno, error);
        }
    }
    return true;
}

void NewFolders::RemoveEmpty() {
    // rmdir takes only an empty folder: one that holds anything stays, and
    // so do the folders above it.
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) rmdir(folder->c_str());
    made_.clear();
}

int RunInFolder(const std::string& folder, const std::function<void()>& work) {
    // O_PATH: the folder it came from need not be readable to go back to.
    const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(folder.c_str()) != 0) {
        const int why = errno;
        if (here >= 0) close(here);
        return why;
    }
    struct Back {
        int here;
        ~Back() {
            // Without the folder it started in, no relative path means what
            // the user meant: stop rather than write anywhere else.
            if (fchdir(here) != 0) std::abort();
            close(here);
        }
    } back{here};
    work();
    return 0;
}

}  // namespace output
