// Writing the user's files so that no fault loses or half-writes one: a
// full disk, a kill, a symlink or another user's file at the name.
//
// Every file is written in full under a temporary name in its own folder
// (created with O_EXCL, never through a symlink), synced, renamed into
// place, and the folder synced. On any failure the temporary is removed and
// the file that was there stays exactly as it was. Messages name the file
// (control characters escaped, so a message is one line) and the reason.
//
// Files that must change together (FileSet) are put in place so that a
// failure leaves either all the old ones or all the new ones: every
// destination is checked and its old file kept aside (a link, or a copy
// where links are refused) before the first rename, and the old files are
// put back if a later step fails. A run killed in the middle leaves its
// staging folder with a record of what it was doing; the next run into that
// folder puts the old files back and removes it. SIGINT, SIGTERM and SIGHUP
// are held off while files are being renamed, and remove the temporaries
// before the program ends (through output/signals.h, which owns the
// process's signal handlers).
//
// Beside the files: the folders a run writes its outputs into (made, and
// taken away again if it left them empty), and running a piece of work in
// another folder (the program reads its data files from the current one).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace output {

// The folder part of a path ("." for a bare name) and the name part.
std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);

// A name (or any text from outside the program) for a message: printable
// as it is, UTF-8 too, but control characters, backslashes, the C1 controls
// and bytes that are no UTF-8 escaped (\n, \t, \\, \xNN), so that it never
// breaks the line or sends the terminal a command.
std::string PrintableName(std::string_view name);

// Whether an existing file at the destination may be replaced.
enum class Existing { Keep, Replace };

// A file being written under a temporary name beside its destination.
// Destroying it before Commit removes the temporary; the destination is
// untouched.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates the temporary in folder (mode 0666 less the umask). Stale
    // temporaries of killed runs in that folder are removed first.
    bool Create(const std::string& folder, std::string& error);

    int fd() const { return fd_; }
    // The temporary's path, for a writer that takes a file name; Commit
    // makes sure the file there is still this one.
    const std::string& path() const { return path_; }

    bool Write(const void* data, std::size_t size, std::string& error);

    // Syncs the file and renames it to destination (in the same folder),
    // then syncs the folder. With Existing::Keep a file already there is
    // never replaced ("exists already").
    bool Commit(const std::string& destination, Existing existing, std::string& error);

    // Puts the file in place under the first name, of name(first),
    // name(first + 1), ... (up to 1000 tries), where there is no file;
    // returns the path.
    std::optional<std::string> CommitNew(const std::function<std::string(long long)>& name, long long first,
                                         std::string& error);

private:
    bool Sync(std::string& error);
    // Sync, with error naming shown and the temporary removed on failure.
    bool Synced(const std::string& shown, std::string& error);
    // Once the file is in place: the descriptor closed, the name forgotten.
    void Release();
    void Discard();

    int fd_ = -1;
    std::string folder_, path_;
    int registration_ = -1;
};

// Writes a whole file as described above.
bool WriteFile(const std::string& path, const void* data, std::size_t size, Existing existing, std::string& error);
inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, Existing existing,
                      std::string& error) {
    return WriteFile(path, bytes.data(), bytes.size(), existing, error);
}
inline bool WriteFile(const std::string& path, std::string_view bytes, Existing existing, std::string& error) {
    return WriteFile(path, bytes.data(), bytes.size(), existing, error);
}

// Whether a whole file can be put at path, as WriteFile and WholeFile put
// one: false, with error naming it, when a folder is in the way ("is a
// folder, in the way of the file") or the name is something a file put in
// place would take the place of rather than replace: a FIFO, a device, a
// socket, a symlink to one of those or to a folder, a name in /dev or
// /proc ("not a regular file"). A regular file, a symlink to one (which is
// replaced, never followed) and a new name pass.
bool CheckWholeFileDestination(const std::string& path, std::string& error);

// A whole file written piece by piece as it is made (a clip, frame by
// frame), in memory only a piece at a time: written aside as WriteFile
// writes one and put in place whole at the end, or, if anything fails or
// it is destroyed first, removed with the old file untouched. Open checks
// the destination and makes the temporary, so that one that cannot be
// written is refused before any work.
class WholeFile {
public:
    // The file to be put at path: CheckWholeFileDestination, then the
    // temporary in its folder ("FOLDER: cannot write there: ...").
    bool Open(const std::string& path, std::string& error);
    // A file to be given a name in folder at the end (CommitNew).
    bool OpenIn(const std::string& folder, std::string& error);

    // Takes the next bytes; false once they could not be written, with the
    // reason ("cannot write it: File too large"); nothing more is taken.
    bool Write(const void* data, std::size_t size, std::string& error);
    // Writes what is held; false as Write.
    bool Flush(std::string& error);

    // Writes what is held and puts the file in place at the name Open was
    // given, replacing the file there.
    bool Commit(std::string& error);
    // Or, after OpenIn, under the first free name (TempFile::CommitNew).
    std::optional<std::string> CommitNew(const std::function<std::string(long long)>& name, long long first,
                                         std::string& error);

private:
    TempFile temp_;
    std::string path_;
    std::vector<std::uint8_t> held_;
    std::string failure_;
};

// A file written as a stream (a recorded walk, a list of sums). A regular
// file or a new name is written aside and put in place by PutInPlace or
// Finish; so is a symlink at the name, which is replaced, never followed.
// Anything else (a FIFO, a terminal, /dev/stdout, a pipe from process
// substitution, a symlink to one of those) is opened and written directly,
// as a shell redirection would. A relative name is the one in the folder
// that was current at Open. With Existing::Keep a file (or a symlink) at
// the name is refused at Open ("exists already"), and one that appears
// there meanwhile is never replaced.
class StreamFile {
public:
    StreamFile() = default;
    ~StreamFile();  // without Finish or PutInPlace: the temporary is removed, the old file stays
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    bool Open(const std::string& path, std::string& error) { return Open(path, Existing::Replace, error); }
    bool Open(const std::string& path, Existing existing, std::string& error);
    // Null before Open succeeds or after Finish.
    std::FILE* file() const { return file_; }
    bool direct() const { return direct_; }
    // Flushes what is written so far and puts a file written aside in place
    // now (the old one replaced); what follows is written into it there.
    bool PutInPlace(std::string& error);
    // Flushes, and puts a file written aside in place; false with the
    // reason if anything written failed.
    bool Finish(std::string& error);

private:
    bool OpenDirect(std::string& error);  // Open for a name written directly
    bool OpenAside(std::string& error);   // and for one written aside
    bool Flush(std::string& error);

    std::string path_, shown_;
    std::FILE* file_ = nullptr;
    bool direct_ = false, placed_ = false;
    Existing existing_ = Existing::Replace;
    TempFile temp_;
};

// A StreamFile opened at path would replace a file there: a regular file,
// or a symlink at the name (not a FIFO, a terminal or a device, which are
// written directly).
bool StreamReplaces(const std::string& path);

struct OutputFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// A set of files that change together: written in full into a hidden
// staging folder beside each destination, and only when every one is
// complete put in place, all or nothing.
class FileSet {
public:
    FileSet() = default;
    ~FileSet();  // removes whatever is still staged
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Without force: false, with error naming it, when a destination exists
    // already. Also refuses a destination named twice, in a folder that
    // does not exist, or that is a folder.
    static bool CheckDestinations(const std::vector<std::string>& paths, bool force, std::string& error);

    // Writes the files under their own names in the staging folders. False
    // with error on any failure; what was written so far is removed by the
    // destructor.
    bool Stage(const std::vector<OutputFile>& files, std::string& error);

    // The staging folder that holds the files destined for folder dir, for
    // reading them back before they are in place; empty if none.
    std::string StagingFolder(const std::string& dir) const;

    // Puts every staged file in place. Without force an existing
    // destination is never replaced, even one that appeared since the
    // check. With force every destination is first checked to be
    // replaceable and its old file kept aside. On failure the old files are
    // put back; if even that fails, error says which files are new.
    bool Commit(bool force, std::string& error);

private:
    struct Staged {
        std::string destination, staged, backup;
        unsigned long long device = 0, inode = 0;  // the staged file's identity
        bool existed = false, placed = false;
    };
    struct Folder {
        std::string dir, staging;
        std::intptr_t lock = -1;  // held while the set works in it
        int registration = -1;
    };
    Folder* FolderFor(const std::string& dir, std::string& error);
    // The steps of Commit.
    bool KeepOldFiles(std::string& error);
    bool KeepOld(Staged& file, std::string& error);
    bool WritePlans(std::string& error);
    bool WritePlan(Folder& folder, std::string& error);
    bool PlaceAll(bool force, std::string& error);
    bool SyncDestinations(std::string& error);
    std::set<std::string> DestinationFolders() const;
    void RollBack(std::string& error);
    void Cleanup();

    std::vector<Folder> folders_;
    std::vector<Staged> files_;
    std::vector<int> registrations_;  // for the signal handler
};

// Folders made for a run's outputs, taken away again if the run left them
// empty (when it drew nothing, or could not start). Paths are taken from
// the folder that is current when they are made and removed.
class NewFolders {
public:
    NewFolders() = default;
    ~NewFolders();  // RemoveEmpty
    NewFolders(const NewFolders&) = delete;
    NewFolders& operator=(const NewFolders&) = delete;

    // Makes the folder and those above it that are missing; false with the
    // reason in error, naming the part that could not be made.
    bool Make(const std::string& path, std::string& error);
    // Removes each folder Make made that is empty now, innermost first.
    void RemoveEmpty();

private:
    std::vector<std::string> made_;  // outermost first
};

// Runs work with folder as the current folder, and goes back to the folder
// that was current when work returns or throws. 0, or the error number that
// kept it from entering folder (work did not run). Should it ever fail to
// go back, the process stops (abort) rather than go on where no relative
// path means what the user meant.
int RunInFolder(const std::string& folder, const std::function<void()>& work);

// Puts back what a killed run left in folder dir: its staging folders are
// undone (old files back in place) and removed, its temporaries removed.
// Only the user's own, and only those no running program holds. Called by
// TempFile::Create and FileSet::Stage; exposed for the tests.
void CleanStale(const std::string& dir);

}  // namespace output
