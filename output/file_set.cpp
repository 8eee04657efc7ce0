// FileSet: checking the destinations, staging the files beside them, and
// removing what is left when the set is done. Putting them in place is in
// file_set_commit.cpp.
#include <cerrno>
#include <set>

#include "native/files.h"
#include "output/internal.h"
#include "output/output.h"

namespace output {

using namespace internal;

namespace {

// One destination of CheckDestinations; seen holds the ones before it.
bool CheckDestination(const std::string& path, bool force, std::set<std::string>& seen, std::string& error) {
    std::string dir = DirName(path);
    const native::Look folder = native::LookAt(dir);
    if (folder.kind == native::Kind::Missing) {
        error = PrintableName(dir) + ": " + (folder.error == ENOENT ? std::string("no such folder") : Reason(folder.error));
        return false;
    }
    if (folder.kind != native::Kind::Folder) {
        error = PrintableName(dir) + ": not a folder";
        return false;
    }
    // The insert fails when an earlier path gave the same key. Such a pair is refused even with
    // force, since the second file would replace the first.
    if (!seen.insert(DestinationKey(path)).second) {
        error = PrintableName(path) + ": named twice as an output";
        return false;
    }
    const native::Kind there = native::LookAt(path, false).kind;
    if (there != native::Kind::Missing) {
        if (there == native::Kind::Folder) {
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

// One set of seen names spans all the paths, and the first problem ends the check. Things may
// change before Commit, so KeepOld and PutInPlace meet the same obstacles again with their own
// errors.
bool FileSet::CheckDestinations(const std::vector<std::string>& paths, bool force, std::string& error) {
    std::set<std::string> seen;
    for (const std::string& path : paths)
        if (!CheckDestination(path, force, seen, error)) return false;
    return true;
}

// Files bound for the same folder share one staging folder, made at the first request. It lies
// inside the destination folder, so the later move is a rename within it. Stage asks anew for each
// file and does not keep the pointer from one to the next.
FileSet::Folder* FileSet::FolderFor(const std::string& dir, std::string& error) {
    for (Folder& f : folders_)
        if (f.dir == dir) return &f;
    CleanStale(dir);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Covers both making the folder and registering it: a signal in between would leave a
        // folder that the handler does not know of.
        SignalsHeld held;
        std::string staging;
        int why = 0;
        const std::intptr_t handle = HoldNewFolder(dir, StagingPrefix, staging, why);
        // The folder could not even be made, so trying again would not help.
        if (handle < 0 && staging.empty()) {
            error = PrintableName(dir) + ": cannot write there: " + Reason(why);
            return nullptr;
        }
        // Made, but taken away by another run before it was held: a new one.
        if (handle < 0) continue;
        folders_.push_back(Folder{dir, staging, handle, Register(staging, true, handle)});
        return &folders_.back();
    }
    error = PrintableName(dir) + ": cannot write there: the staging folder was taken away";
    return nullptr;
}

std::string FileSet::StagingFolder(const std::string& dir) const {
    for (const Folder& f : folders_)
        if (f.dir == dir) return f.staging;
    return "";
}

// Writes each file under its own base name in the staging folder. After a failure the files staged
// so far stay listed, and Cleanup removes them.
bool FileSet::Stage(const std::vector<OutputFile>& files, std::string& error) {
    for (const OutputFile& file : files) {
        Folder* folder = FolderFor(DirName(file.path), error);
        if (!folder) return false;
        Staged staged;
        staged.destination = file.path;
        staged.staged = Join(folder->staging, BaseName(file.path));
        int why = 0;
        {
            SignalsHeld held;
            // Listed and registered before the first byte is written, so that a half-written file
            // is found by Cleanup and by the signal handler.
            files_.push_back(staged);
            registrations_.push_back(Register(staged.staged, false));
        }
        if (!WriteNew(staged.staged, file.bytes.data(), file.bytes.size(), 0666, why)) {
            error = PrintableName(file.path) + ": cannot write it: " + Reason(why);
            return false;
        }
        FileId id;
        // A rename or a hard link keeps the inode, so this identity still fits the file once it is
        // in place. WritePlan records it.
        if (IdAt(files_.back().staged, id)) {
            files_.back().device = id.device;
            files_.back().inode = id.inode;
        }
        Step("staged");
    }
    return true;
}

// Files go before folders, because RemoveFolder takes away only an empty one. The lists end up
// empty, so the destructor's call after Commit finds nothing left to do.
void FileSet::Cleanup() {
    SignalsHeld held;
    for (Staged& f : files_) {
        // A placed file has already moved to its destination.
        if (!f.placed) RemoveFile(f.staged);
        if (!f.backup.empty()) RemoveFile(f.backup);
    }
    files_.clear();
    for (Folder& folder : folders_) {
        RemoveFile(Join(folder.staging, PlanName));
        // Let go first: a folder held on Windows cannot be removed.
        ReleaseFolder(folder.lock);
        RemoveFolder(folder.staging);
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
