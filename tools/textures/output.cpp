/*
 * Puts a set of files in place as one step, using a staging folder inside each destination folder.
 * CheckDestinations looks for trouble without writing anything, Stage writes every file in full
 * under its staging folder, and Commit then moves them to their destinations. The lists of folders
 * and staged files carry the state from Stage to Commit, and Cleanup empties both. Commit ends
 * with Cleanup whether it worked or not, and the destructor calls it for an object that never got
 * that far.
 */
#include "tools/textures/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace textures {

// Gives "out" for "out/a.png", "/" for "/a.png" and "." for "a.png", so the result is never empty
// for a path that names a file and another name can be appended to it.
std::string DirName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A link is how a file is put in place without replacing one that is
// there; some file systems have no links.
bool NoLinks(int error) {
    // Errors that say a link cannot be made here, as opposed to a real failure such as a full
    // disk. Commit falls back on rename for these.
    return error == EPERM || error == EXDEV || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

// lstat does not follow symbolic links, so a link that points nowhere still counts as something in
// the way.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Writes a new file in full; false with the reason in error.
bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    // O_EXCL makes this fail rather than write into a file that is already there.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so it is reported as a full disk.
            error = Reason(n < 0 ? errno : ENOSPC);
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before Commit gives the file its final name. EINVAL means that this kind
    // of file cannot be synced, which is no failure.
    if (fsync(fd) != 0 && errno != EINVAL) {
        error = Reason(errno);
        close(fd);
        return false;
    }
    // Some file systems report a failed write only at close.
    if (close(fd) != 0) {
        error = Reason(errno);
        return false;
    }
    return true;
}

}  // namespace

bool StagedOutput::CheckDestinations(const std::vector<std::string>& paths, bool force, std::string& error) {
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        std::string dir = DirName(path);
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) {
            error = dir + ": " + (errno == ENOENT ? std::string("no such folder") : Reason(errno));
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = dir + ": not a folder";
            return false;
        }
        char resolved[PATH_MAX];
        // The folder is resolved so that "out/a.png" and "./out/a.png" count as the same output.
        // The name is added afterwards because the file itself need not exist yet.
        std::string key = (realpath(dir.c_str(), resolved) ? std::string(resolved) : dir) + "/" + BaseName(path);
        if (!seen.insert(key).second) {
            error = path + ": named twice as an output";
            return false;
        }
        if (lstat(path.c_str(), &st) == 0) {
            // Refused even with force, since a file cannot be renamed over a folder.
            if (S_ISDIR(st.st_mode)) {
                error = path + ": is a folder, in the way of the output file";
                return false;
            }
            if (!force) {
                error = path + ": exists already; --force replaces it";
                return false;
            }
        }
    }
    return true;
}

// Returns the staging folder for dir, making it on first use; an empty string means failure. It
// lies inside dir so that the later link or rename normally stays on one file system.
std::string StagedOutput::FolderFor(const std::string& dir, std::string& error) {
    for (const Folder& f : folders_)
        if (f.dir == dir) return f.staging;
    std::string pattern = dir + "/.pillars-textures-XXXXXX";
    // mkdtemp writes the name it chose over the six X's, so it needs a writable buffer with a
    // terminating null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error = dir + ": cannot write there: " + Reason(errno);
        return "";
    }
    folders_.push_back(Folder{dir, name.data()});
    return folders_.back().staging;
}

std::string StagedOutput::StagingFolder(const std::string& dir) const {
    for (const Folder& f : folders_)
        if (f.dir == dir) return f.staging;
    return "";
}

bool StagedOutput::Stage(const std::vector<OutputFile>& files, std::string& error) {
    for (const OutputFile& file : files) {
        std::string staging = FolderFor(DirName(file.path), error);
        if (staging.empty()) return false;
        Staged staged;
        staged.destination = file.path;
        staged.staged = staging + "/" + BaseName(file.path);
        // Recorded before the file is written, so that Cleanup also removes one that was only
        // partly written.
        files_.push_back(staged);
        std::string why;
        if (!WriteAll(staged.staged, file.bytes, why)) {
            error = file.path + ": cannot write it: " + why;
            return false;
        }
    }
    return true;
}

bool StagedOutput::Commit(bool force, std::string& error) {
    bool ok = true;
    for (Staged& f : files_) {
        const char* dest = f.destination.c_str();
        if (!force) {
            // link fails if the destination exists, so the test and the placing are one step.
            // rename would silently replace the file.
            if (link(f.staged.c_str(), dest) == 0) {
                unlink(f.staged.c_str());
            } else {
                // Kept: looking whether the destination exists sets errno.
                const int linkError = errno;
                if (linkError == EEXIST || (NoLinks(linkError) && Exists(f.destination))) {
                    error = f.destination + ": exists already; --force replaces it";
                    ok = false;
                } else if (!NoLinks(linkError)) {
                    error = f.destination + ": cannot put it in place: " + Reason(linkError);
                    ok = false;
                } else if (rename(f.staged.c_str(), dest) != 0) {
                    error = f.destination + ": cannot put it in place: " + Reason(errno);
                    ok = false;
                }
            }
        } else {
            if (Exists(f.destination)) {
                // Kept until every file is in place, to put back on failure.
                std::string backup = f.staged + ".previous";
                // The second name keeps the old contents reachable once rename has taken the
                // destination name away from them.
                if (link(dest, backup.c_str()) == 0) f.backup = backup;
                else f.replacedForGood = true;
            }
            if (rename(f.staged.c_str(), dest) != 0) {
                error = f.destination + ": cannot put it in place: " + Reason(errno);
                ok = false;
            }
        }
        if (!ok) break;
        f.placed = true;
    }
    if (!ok) {
        // Undoes the placed files, last one first: a backup goes back over the new file, and a
        // file that replaced nothing is removed. One marked replacedForGood stays, because there
        // is no old file to return.
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
            if (!it->placed) continue;
            if (!it->backup.empty())
                rename(it->backup.c_str(), it->destination.c_str());
            else if (!it->replacedForGood)
                unlink(it->destination.c_str());
            it->placed = false;
            it->backup.clear();
        }
    }
    Cleanup();
    return ok;
}

// The files go first because rmdir removes only empty folders. Both lists end up empty, so a
// second call does nothing.
void StagedOutput::Cleanup() {
    for (Staged& f : files_) {
        if (!f.placed) unlink(f.staged.c_str());
        if (!f.backup.empty()) unlink(f.backup.c_str());
    }
    files_.clear();
    for (const Folder& folder : folders_) rmdir(folder.staging.c_str());
    folders_.clear();
}

StagedOutput::~StagedOutput() { Cleanup(); }

}  // namespace textures
