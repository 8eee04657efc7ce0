// The steps the parts of the output module share: names of the files it
// makes, small file operations, the signal table and the commit plan. Not
// for use outside output/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>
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

// names.cpp
std::string Reason(int error);
std::string Join(const std::string& dir, const std::string& name);

// disk.cpp
bool NoLinks(int error);
bool Exists(const std::string& path);
bool SyncFolder(const std::string& dir, int& why);
bool WriteAllFd(int fd, const void* data, std::size_t size, int& why);
bool WriteNew(const std::string& path, const void* data, std::size_t size, mode_t mode, int& why);
std::string RandomSuffix();
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
bool LockOwn(int fd, const std::string& path);

// destination.cpp: whether a stream to path is written directly rather
// than aside.
bool WrittenDirectly(const std::string& path);

// fault.cpp: the test hook.
void Step(const char* step);

// staged.cpp: removing what is staged on SIGINT, SIGTERM and SIGHUP.
// Register lists a file (or a folder) for the ending action and returns
// its index, -1 if there is no room; Unregister takes it off again.
int Register(const std::string& path, bool folder);
void Unregister(int& index);

// signals.cpp: holds off every signal output/signals.h handles, for its
// lifetime.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// plan.cpp: the plan of a commit: for each file, its name, whether an old
// file was there (and is kept aside as NAME.previous), and the new file's
// device and inode, so that a later run can tell which destinations
// already hold the new file.
struct PlanEntry {
    std::string name;
    bool existed = false;
    unsigned long long device = 0, inode = 0;
};
std::string EncodePlan(const std::vector<PlanEntry>& entries);
std::vector<PlanEntry> DecodePlan(const std::string& text);

// backup.cpp: keeping an old file aside before it is replaced.
bool CopyAside(const std::string& from, const std::string& to, int& why);
bool MayReplace(const std::string& path, int& why);

}  // namespace output::internal
