// FileSet::Commit: every staged file put in place, all or nothing; the old
// files kept aside first and put back on failure.
#include <cerrno>
#include <set>

#include "native/files.h"
#include "output/internal.h"
#include "output/output.h"

namespace output {

using namespace internal;

namespace {

// Puts the staged file at destination: with force replacing what is
// there, else only where no file has the name.
bool PutInPlace(const std::string& staged, const std::string& destination, bool force, std::string& error) {
    // The plain name is for messages only; the file operations take destination as it stands.
    const std::string shown = PrintableName(destination);
    int why = 0;
    if (force) {
        if (Replace(staged, destination, why)) return true;
        error = shown + ": cannot put it in place: " + Reason(why);
        return false;
    }
    switch (PutIfFree(staged, destination, why)) {
        case Claim::Placed: return true;
        case Claim::Taken: error = shown + ": exists already; --force replaces it"; return false;
        case Claim::Failed: break;
    }
    error = shown + ": cannot put it in place: " + Reason(why);
    return false;
}

}  // namespace

// Keeps the old files, writes the plans, places the files and syncs their folders, each step only
// if the one before it succeeded. A failure anywhere leads to RollBack, and Cleanup follows either
// way, still with signals held.
bool FileSet::Commit(bool force, std::string& error) {
    bool ok;
    {
        // No signal stops this half way: a SIGTERM now takes effect once
        // every file is in place, or every old one back.
        SignalsHeld held;
        Step("commit");
        // Without force nothing is kept aside, because PutInPlace then refuses a name that is
        // taken. The plans come after KeepOldFiles, since they record which destinations existed.
        ok = (!force || KeepOldFiles(error)) && WritePlans(error);
        if (ok) Step("kept");
        ok = ok && PlaceAll(force, error) && SyncDestinations(error);
        if (ok) {
            Step("placed");
            // The plan goes first: from here a killed run's files stay.
            for (const Folder& folder : folders_) RemoveFile(Join(folder.staging, PlanName));
        } else {
            // Also run when nothing has been placed yet; it then finds no file to undo.
            RollBack(error);
        }
        Cleanup();
    }
    return ok;
}

// Before anything changes: every old file may be replaced, and is kept
// aside to put back.
bool FileSet::KeepOldFiles(std::string& error) {
    for (Staged& f : files_)
        if (!KeepOld(f, error)) return false;
    return true;
}

bool FileSet::KeepOld(Staged& f, std::string& error) {
    const native::Kind there = native::LookAt(f.destination, false).kind;
    // existed stays false, which tells RollBack to remove the new file instead of restoring an old
    // one.
    if (there == native::Kind::Missing) return true;
    if (there == native::Kind::Folder) {
        error = PrintableName(f.destination) + ": is a folder, in the way of the output file";
        return false;
    }
    int why = 0;
    if (!MayReplace(f.destination, why)) {
        error = PrintableName(f.destination) + ": cannot replace it: " + Reason(why);
        return false;
    }
    // The backup lies in the staging folder beside the staged file, so a single rename brings it
    // back.
    std::string backup = f.staged + BackupSuffix;
    if (!KeepAside(f.destination, backup, why)) {
        error = PrintableName(f.destination) + ": cannot keep the old file to put back on failure: " + Reason(why);
        return false;
    }
    // Set only once the backup is complete, so RollBack never restores from a name that holds
    // nothing.
    f.backup = backup;
    f.existed = true;
    registrations_.push_back(Register(backup, false));
    return true;
}

// One plan for each staging folder, all of them on disk before the first file is placed.
bool FileSet::WritePlans(std::string& error) {
    for (Folder& folder : folders_) {
        if (!WritePlan(folder, error)) return false;
        registrations_.push_back(Register(Join(folder.staging, PlanName), false));
    }
    return true;
}

bool FileSet::WritePlan(Folder& folder, std::string& error) {
    std::vector<PlanEntry> entries;
    // Takes only the files bound for this folder: with out/a, out/b and other/c, the plan for out
    // lists a and b.
    for (const Staged& f : files_)
        if (DirName(f.destination) == folder.dir)
            entries.push_back(PlanEntry{BaseName(f.destination), f.existed, f.device, f.inode});
    const std::string plan = EncodePlan(entries), path = Join(folder.staging, PlanName);
    int why = 0;
    // WriteNew syncs the plan's contents, SyncFolder its name; without the second, a crash could
    // lose the entry. If either fails, the plan is removed.
    if (!WriteNew(path, plan.data(), plan.size(), 0600, why) || !SyncFolder(folder.staging, why)) {
        RemoveFile(path);
        error = PrintableName(folder.dir) + ": cannot write there: " + Reason(why);
        return false;
    }
    return true;
}

// Stops at the first failure. The files before it keep placed set, and that mark is what RollBack
// goes by.
bool FileSet::PlaceAll(bool force, std::string& error) {
    int placedCount = 0;
    for (Staged& f : files_) {
        if (!PutInPlace(f.staged, f.destination, force, error)) return false;
        f.placed = true;
        // Gives the steps "placed-1", "placed-2" and so on, so a test can stop between two files.
        Step(("placed-" + std::to_string(++placedCount)).c_str());
    }
    return true;
}

// A set, so a folder that receives several files is synced once.
std::set<std::string> FileSet::DestinationFolders() const {
    std::set<std::string> dirs;
    for (const Staged& f : files_) dirs.insert(DirName(f.destination));
    return dirs;
}

// A rename is sure to outlast a crash only when its folder is synced. A failure here undoes the
// whole set, although every file is already in place.
bool FileSet::SyncDestinations(std::string& error) {
    for (const std::string& dir : DestinationFolders()) {
        int why = 0;
        if (!SyncFolder(dir, why)) {
            error = PrintableName(dir) + ": cannot sync the folder: " + Reason(why);
            return false;
        }
    }
    return true;
}

// Undoes the placed files, last one first. If the third of three fails, the second is undone, then
// the first, and the third is skipped. An old file returns by a rename over the new one; where
// there was none, the new file is removed.
void FileSet::RollBack(std::string& error) {
    std::vector<std::string> left;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        if (!it->placed) continue;
        bool back;
        int why = 0;
        if (it->existed) back = !it->backup.empty() && Replace(it->backup, it->destination, why);
        else back = RemoveFile(it->destination);
        if (back) {
            it->placed = false;
            // The rename has used the backup up, so its name is forgotten. With placed cleared,
            // Cleanup tries the staged name again, and RemoveFile accepts that it is gone.
            it->backup.clear();
        } else {
            left.push_back(PrintableName(it->destination));
        }
    }
    for (const std::string& dir : DestinationFolders()) {
        int why = 0;
        // The result is ignored: the commit has failed already, and error holds the first cause.
        SyncFolder(dir, why);
    }
    if (!left.empty()) {
        std::string list;
        for (const std::string& name : left) list += (list.empty() ? "" : ", ") + name;
        // Added to the error that started the rollback, so both are told.
        error += "; the old files could not all be put back: new now: " + list;
    }
}

}  // namespace output
