// FileSet: checking the destinations, staging the files beside them, and
// removing what is left when the set is done. Putting them in place is in
// file_set_commit.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "output/internal.h"
#include "output/output.h"

namespace output {

using namespace internal;

namespace {

// One destination of CheckDestinations; seen holds the ones before it.
bool CheckDestination(const std::string& path, bool force, std::set<std::string>& seen, std::string& error) {
    std::string dir = DirName(path);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        error = PrintableName(dir) + ": " + (errno == ENOENT ? std::string("no such folder") : Reason(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = PrintableName(dir) + ": not a folder";
        return false;
    }
    char resolved[PATH_MAX];
    std::string key = (realpath(dir.c_str(), resolved) ? std::string(resolved) : dir) + "/" + BaseName(path);
    if (!seen.insert(key).second) {
        error = PrintableName(path) + ": named twice as an output";
        return false;
    }
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = PrintableName(path) + ": is a folder, in the way of the output file";
            return false;
        }
        if (!force) {
            error = PrintableName(path) + ": exists already; --force replaces it";
            return false;
        }
    }
    return true;
}

}  // namespace

bool FileSet::CheckDestinations(const std::vector<std::string>& paths, bool force, std::string& error) {
    std::set<std::string> seen;
    for (const std::string& path : paths)
        if (!CheckDestination(path, force, seen, error)) return false;
    return true;
}

FileSet::Folder* FileSet::FolderFor(const std::string& dir, std::string& error) {
    for (Folder& f : folders_)
        if (f.dir == dir) return &f;
    CleanStale(dir);
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string pattern = Join(dir, std::string(StagingPrefix) + "XXXXXX");
        SignalsHeld held;
        if (!mkdtemp(pattern.data())) {
            error = PrintableName(dir) + ": cannot write there: " + Reason(errno);
            return nullptr;
        }
        Folder folder{dir, pattern, -1, Register(pattern, true)};
        folder.lock = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder.lock >= 0 && LockOwn(folder.lock, pattern)) {
            folders_.push_back(folder);
            return &folders_.back();
        }
        if (folder.lock >= 0) close(folder.lock);
        Unregister(folder.registration);
    }
    error = PrintableName(dir) + ": cannot write there: the staging folder was taken away";
    return nullptr;
}

std::string FileSet::StagingFolder(const std::string& dir) const {
    for (const Folder& f : folders_)
        if (f.dir == dir) return f.staging;
    return "";
}

bool FileSet::Stage(const std::vector<OutputFile>& files, std::string& error) {
    for (const OutputFile& file : files) {
        Folder* folder = FolderFor(DirName(file.path), error);
        if (!folder) return false;
        Staged staged;
        staged.destination = file.path;
        staged.staged = folder->staging + "/" + BaseName(file.path);
        int why = 0;
        {
            SignalsHeld held;
            files_.push_back(staged);
            registrations_.push_back(Register(staged.staged, false));
        }
        if (!WriteNew(staged.staged, file.bytes.data(), file.bytes.size(), 0666, why)) {
            error = PrintableName(file.path) + ": cannot write it: " + Reason(why);
            return false;
        }
        struct stat st;
        if (lstat(files_.back().staged.c_str(), &st) == 0) {
            files_.back().device = st.st_dev;
            files_.back().inode = st.st_ino;
        }
        Step("staged");
    }
    return true;
}

void FileSet::Cleanup() {
    SignalsHeld held;
    for (Staged& f : files_) {
        if (!f.placed) unlink(f.staged.c_str());
        if (!f.backup.empty()) unlink(f.backup.c_str());
    }
    files_.clear();
    for (Folder& folder : folders_) {
        unlink((folder.staging + "/" + PlanName).c_str());
        rmdir(folder.staging.c_str());
        if (folder.lock >= 0) close(folder.lock);
        Unregister(folder.registration);
    }
    folders_.clear();
    // The staged files, backups and plans listed for the signal handler
    // are gone now.
    for (int& index : registrations_) Unregister(index);
    registrations_.clear();
}

FileSet::~FileSet() { Cleanup(); }

}  // namespace output
