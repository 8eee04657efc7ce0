// The steps the parts of the output module share: names of the files it
// makes, small file operations, the signal table and the commit plan. Not
// for use outside output/.
//
// The file operations are the system's part of the module: disk.cpp,
// backup.cpp, folders.cpp, stale.cpp and signals.cpp on POSIX systems,
// their namesakes in windows/ on Windows. The rest of the module is the
// same on both.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace output::internal {

// Names in a destination folder: temporaries, staging folders (six random
// letters follow the prefix), and inside a staging folder the plan and the
// old files kept aside as NAME.previous.
inline constexpr char TempPrefix[] = ".pillars-temp-";
inline constexpr char StagingPrefix[] = ".pillars-staging-";
inline constexpr char PlanName[] = ".plan";
inline constexpr char BackupSuffix[] = ".previous";

// names.cpp (paths.cpp, windows/paths.cpp for the system's separators)
std::string Reason(int error);
std::string Join(const std::string& dir, const std::string& name);
// Whether a backslash separates the folders of a path, and so is shown as
// it is in a name (Windows), or is a character like any other, escaped.
bool BackslashSeparates();

// A file's identity: the device and inode of a POSIX system, the volume's
// serial number and the file's index on Windows.
struct FileId {
    unsigned long long device = 0, inode = 0;
};
inline bool operator==(const FileId& a, const FileId& b) { return a.device == b.device && a.inode == b.inode; }

// A link is how a file is put in place without replacing one that is
// there; some file systems have no links, and fs.protected_hardlinks
// refuses links to other users' files: the errors they give.
inline bool NoLinks(int error) {
    return error == EPERM || error == EXDEV || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

// disk.cpp: error numbers are errno values (on Windows also the system's
// own codes, negative: native/files.h).
// Whether anything is at path, a link not followed.
bool Exists(const std::string& path);
// The identity of what is at path (a link not followed), of an open file.
bool IdAt(const std::string& path, FileId& id);
bool IdOfOpen(int fd, FileId& id);
// A new file at path for reading and writing, never through a link there;
// its descriptor, or -1 with the reason in why (EEXIST: a file is there).
int CreateNew(const std::string& path, int& why);
void CloseFile(int fd);
bool WriteAllFd(int fd, const void* data, std::size_t size, int& why);
// The file's bytes on the disk.
bool SyncFile(int fd, int& why);
// Syncs a folder, so that a rename in it survives a power cut.
bool SyncFolder(const std::string& dir, int& why);
// A new file in full, synced; false with the reason in why (and nothing
// left at path). mode: its permissions, where the system has them.
bool WriteNew(const std::string& path, const void* data, std::size_t size, unsigned mode, int& why);
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
std::string RandomSuffix();
// Locks fd (a temporary, held while a program works on it) and makes sure
// path still names it: another run's CleanStale may have taken it between
// its creation and the lock.
bool LockOwn(int fd, const std::string& path);

// How a file was put under a name.
enum class Claim {
    Placed,  // it is there now
    Taken,   // a file has the name: nothing changed
    Failed,  // why says why: nothing changed
};
// Puts the file at from in place at to, replacing what is there.
bool Replace(const std::string& from, const std::string& to, int& why);
// Puts it there only where no file has the name, never over one.
Claim PutIfFree(const std::string& from, const std::string& to, int& why);
// As PutIfFree, for a name that other runs may try at the same moment
// (the first free one of a numbered series).
Claim PutUnderFreeName(const std::string& from, const std::string& to, int& why);

// A staging folder: made under a fresh name (prefix and six random
// letters) in dir and held while the run works in it, so that another
// run's CleanStale leaves it alone. Its handle, or -1 with the reason in
// why; Release lets it go (before it is removed).
std::intptr_t HoldNewFolder(const std::string& dir, const std::string& prefix, std::string& path, int& why);
void ReleaseFolder(std::intptr_t& handle);

// StreamFile: whether a stream to path is written directly rather than
// aside (anything but a regular file, a new name or a link to one of
// those; a name of the process's own, such as /dev/stdout); and a relative
// path as one from the current folder.
bool WrittenDirectly(const std::string& path);
bool FromCurrentFolder(const std::string& path, std::string& absolute, int& why);
// The key of an output's path for "named twice": the same for every name
// of the same place (its folder resolved; on Windows without regard to
// case, as Windows finds names).
std::string DestinationKey(const std::string& path);

// fault.cpp: the test hook.
void Step(const char* step);

// staged.cpp: removing what is staged on SIGINT, SIGTERM and SIGHUP (on
// Windows: Ctrl+C, Ctrl+Break and the console closing).
// Register lists a file (or a folder, with the handle HoldNewFolder holds
// it by) for the ending action and returns its index, -1 if there is no
// room; Unregister takes it off again.
int Register(const std::string& path, bool folder, std::intptr_t hold = -1);
void Unregister(int& index);

// signals.cpp: holds off every signal output/signals.h handles (on Windows
// the console's handler), for its lifetime; held again inside, they come
// back when the outermost ends.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// plan.cpp: the plan of a commit: for each file, its name, whether an old
// file was there (and is kept aside as NAME.previous), and the new file's
// identity, so that a later run can tell which destinations already hold
// the new file.
struct PlanEntry {
    std::string name;
    bool existed = false;
    unsigned long long device = 0, inode = 0;
};
std::string EncodePlan(const std::vector<PlanEntry>& entries);
std::vector<PlanEntry> DecodePlan(const std::string& text);

// backup.cpp: keeping an old file aside before it is replaced: a link
// where the file system has them, else a copy. MayReplace: whether this
// user may replace the file at path by a rename.
bool KeepAside(const std::string& from, const std::string& to, int& why);
bool MayReplace(const std::string& path, int& why);

}  // namespace output::internal
