#include "output/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>

namespace output {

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

std::string Shown(std::string_view name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c == '\\') shown += "\\\\";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else if (c == '\r') shown += "\\r";
        else if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

namespace {

constexpr char TempPrefix[] = ".pillars-temp-";
constexpr char StagingPrefix[] = ".pillars-staging-";
constexpr char PlanName[] = ".plan";
constexpr char BackupSuffix[] = ".previous";

std::string Reason(int error) { return std::strerror(error); }

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir == "." ? name : dir + (dir.back() == '/' ? "" : "/") + name;
}

// A link is how a file is put in place without replacing one that is
// there; some file systems have no links, and fs.protected_hardlinks
// refuses links to other users' files.
bool NoLinks(int error) {
    return error == EPERM || error == EXDEV || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Syncs a folder, so that a rename in it survives a power cut. Some file
// systems cannot sync a folder (EINVAL): nothing more can be done there.
bool SyncFolder(const std::string& dir, int& why) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = errno;
        return false;
    }
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    why = errno;
    close(fd);
    return ok;
}

bool WriteAllFd(int fd, const void* data, std::size_t size, int& why) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file in full, synced; false with the reason in why (and nothing
// left at path).
bool WriteNew(const std::string& path, const void* data, std::size_t size, mode_t mode, int& why) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        why = errno;
        return false;
    }
    bool ok = WriteAllFd(fd, data, size, why);
    if (ok && fsync(fd) != 0 && errno != EINVAL) {
        why = errno;
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        why = errno;
        ok = false;
    }
    if (!ok) unlink(path.c_str());
    return ok;
}

std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        unsigned long long v = static_cast<unsigned long long>(getpid()) * 2654435761u + counter++ * 40503u +
                               static_cast<unsigned long long>(time(nullptr));
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

// ---- The test hook -------------------------------------------------------
//
// PILLARS_OUTPUT_FAULT=STEP[:SIGNAL] makes the module raise SIGNAL (KILL,
// the default, TERM, INT or HUP) when it reaches STEP, for the tests that
// check what a kill at each step leaves on disk.
void Step(const char* step) {
    const char* fault = std::getenv("PILLARS_OUTPUT_FAULT");
    if (!fault) return;
    const char* colon = std::strchr(fault, ':');
    std::size_t length = colon ? static_cast<std::size_t>(colon - fault) : std::strlen(fault);
    if (length != std::strlen(step) || std::strncmp(fault, step, length) != 0) return;
    int signal = SIGKILL;
    if (colon) {
        std::string name = colon + 1;
        signal = name == "TERM" ? SIGTERM : name == "INT" ? SIGINT : name == "HUP" ? SIGHUP : SIGKILL;
    }
    raise(signal);
}

// ---- Cleaning up on SIGINT, SIGTERM and SIGHUP ------------------------------
//
// What is staged is listed in a fixed table that the handler walks: it
// removes the files, then the folders, and ends the program with the same
// signal. The table is changed only with those signals blocked. Where the
// program has handlers of its own, those stay, and what a signal leaves
// behind is removed by the next run (CleanStale).

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int MaxEntries = 64;

struct Entry {
    bool used = false, folder = false;
    char path[PATH_MAX] = {};
};
Entry g_entries[MaxEntries];
int g_used = 0;
bool g_installed[3] = {};
struct sigaction g_previous[3];

void OnSignal(int signal) {
    for (int pass = 0; pass < 2; ++pass)
        for (Entry& e : g_entries)
            if (e.used && e.folder == (pass == 1)) {
                if (e.folder) rmdir(e.path);
                else unlink(e.path);
            }
    struct sigaction def {};
    def.sa_handler = SIG_DFL;
    sigemptyset(&def.sa_mask);
    sigaction(signal, &def, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

// Blocks the three signals for its lifetime.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : Signals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

int Register(const std::string& path, bool folder) {
    if (path.size() >= PATH_MAX) return -1;
    SignalsHeld held;
    for (int i = 0; i < MaxEntries; ++i) {
        Entry& e = g_entries[i];
        if (e.used) continue;
        std::memcpy(e.path, path.c_str(), path.size() + 1);
        e.folder = folder;
        e.used = true;
        if (g_used++ == 0) {
            for (int s = 0; s < 3; ++s) {
                struct sigaction current;
                g_installed[s] = false;
                if (sigaction(Signals[s], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                    (current.sa_flags & SA_SIGINFO))
                    continue;
                struct sigaction ours {};
                ours.sa_handler = OnSignal;
                sigemptyset(&ours.sa_mask);
                for (int other : Signals) sigaddset(&ours.sa_mask, other);
                g_installed[s] = sigaction(Signals[s], &ours, &g_previous[s]) == 0;
            }
        }
        return i;
    }
    return -1;
}

void Unregister(int& index) {
    if (index < 0) return;
    SignalsHeld held;
    g_entries[index].used = false;
    index = -1;
    if (--g_used == 0)
        for (int s = 0; s < 3; ++s)
            if (g_installed[s]) {
                sigaction(Signals[s], &g_previous[s], nullptr);
                g_installed[s] = false;
            }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Locks fd (a temporary or a staging folder, held while a program works on
// it) and makes sure path still names it: another run's CleanStale may have
// taken it between its creation and the lock.
bool LockOwn(int fd, const std::string& path) {
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    struct stat mine, there;
    return fstat(fd, &mine) == 0 && lstat(path.c_str(), &there) == 0 && SameFile(mine, there);
}

bool HasPrefix(const char* name, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return std::strncmp(name, prefix, n) == 0 && std::strlen(name) == n + 6;
}

// The plan of a commit: for each file, its name, whether an old file was
// there (and is kept aside as NAME.previous), and the new file's device and
// inode, so that a later run can tell which destinations already hold the
// new file.
struct PlanEntry {
    std::string name;
    bool existed = false;
    unsigned long long device = 0, inode = 0;
};

std::string EncodePlan(const std::vector<PlanEntry>& entries) {
    std::string text;
    for (const PlanEntry& e : entries) {
        text += e.name;
        text += '\0';
        text += e.existed ? "1" : "0";
        text += '\0';
        text += std::to_string(e.device);
        text += '\0';
        text += std::to_string(e.inode);
        text += '\0';
    }
    return text;
}

std::vector<PlanEntry> DecodePlan(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    std::vector<PlanEntry> entries;
    for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
        PlanEntry e;
        e.name = fields[i];
        if (e.name.empty() || e.name.find('/') != std::string::npos) return {};
        e.existed = fields[i + 1] == "1";
        e.device = std::strtoull(fields[i + 2].c_str(), nullptr, 10);
        e.inode = std::strtoull(fields[i + 3].c_str(), nullptr, 10);
        entries.push_back(e);
    }
    return entries;
}

bool ReadSmall(int dirfd, const char* name, std::string& text) {
    int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 1 << 20) {
        close(fd);
        return false;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return n == 0;
}

// Undoes a killed run's commit in folder dir from its staging folder: every
// destination that holds the new file gets its old file back (or is
// removed if there was none); then the staging folder goes.
void Recover(const std::string& dir, int dirfd, const char* stagingName) {
    int staging = openat(dirfd, stagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (staging < 0) return;
    if (flock(staging, LOCK_EX | LOCK_NB) != 0) {
        close(staging);  // a running program's
        return;
    }
    std::string plan;
    if (ReadSmall(staging, PlanName, plan)) {
        for (const PlanEntry& e : DecodePlan(plan)) {
            struct stat st;
            if (fstatat(dirfd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (st.st_dev != e.device || st.st_ino != e.inode) continue;  // still the old file
            std::string backup = e.name + BackupSuffix;
            if (e.existed) renameat(staging, backup.c_str(), dirfd, e.name.c_str());
            else unlinkat(dirfd, e.name.c_str(), 0);
        }
        int why = 0;
        SyncFolder(dir, why);
        unlinkat(staging, PlanName, 0);
    }
    if (DIR* listing = fdopendir(dup(staging))) {
        while (const dirent* entry = readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlinkat(staging, entry->d_name, 0);
        closedir(listing);
    }
    unlinkat(dirfd, stagingName, AT_REMOVEDIR);
    close(staging);
}

}  // namespace

void CleanStale(const std::string& dir) {
    int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return;
    std::vector<std::string> staging, temps;
    if (DIR* listing = fdopendir(dup(dirfd))) {
        while (const dirent* entry = readdir(listing)) {
            if (HasPrefix(entry->d_name, StagingPrefix)) staging.push_back(entry->d_name);
            else if (HasPrefix(entry->d_name, TempPrefix)) temps.push_back(entry->d_name);
        }
        closedir(listing);
    }
    const uid_t me = geteuid();
    for (const std::string& name : staging) {
        struct stat st;
        if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me)
            Recover(dir, dirfd, name.c_str());
    }
    for (const std::string& name : temps) {
        int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, there;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirfd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, there))
            unlinkat(dirfd, name.c_str(), 0);
        close(fd);
    }
    close(dirfd);
}

// ---- TempFile --------------------------------------------------------------

bool TempFile::Create(const std::string& folder, std::string& error) {
    Discard();
    CleanStale(folder);
    folder_ = folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = Join(folder, std::string(TempPrefix) + RandomSuffix());
        SignalsHeld held;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = Shown(folder) + ": cannot write there: " + Reason(errno);
            return false;
        }
        path_ = path;
        fd_ = fd;
        registration_ = Register(path, false);
        if (LockOwn(fd, path)) return true;
        Discard();
    }
    error = Shown(folder) + ": cannot write there: no free temporary name";
    return false;
}

bool TempFile::Write(const void* data, std::size_t size, std::string& error) {
    int why = 0;
    if (fd_ >= 0 && WriteAllFd(fd_, data, size, why)) return true;
    error = "cannot write it: " + Reason(fd_ < 0 ? EBADF : why);
    return false;
}

bool TempFile::Sync(std::string& error) {
    struct stat mine, there;
    if (fd_ < 0) {
        error = "cannot write it: " + Reason(EBADF);
        return false;
    }
    if (fsync(fd_) != 0 && errno != EINVAL) {
        error = "cannot write it: " + Reason(errno);
        return false;
    }
    // A writer that took the path must have written this very file.
    if (fstat(fd_, &mine) != 0 || lstat(path_.c_str(), &there) != 0 || !SameFile(mine, there)) {
        error = "cannot write it: its temporary file was replaced";
        return false;
    }
    return true;
}

bool TempFile::Commit(const std::string& destination, Existing existing, std::string& error) {
    const std::string shown = Shown(destination);
    std::string why;
    if (!Sync(why)) {
        error = shown + ": " + why;
        Discard();
        return false;
    }
    Step("written");
    if (existing == Existing::Replace) {
        if (rename(path_.c_str(), destination.c_str()) != 0) {
            error = shown + ": cannot put it in place: " + Reason(errno);
            Discard();
            return false;
        }
    } else if (link(path_.c_str(), destination.c_str()) == 0) {
        unlink(path_.c_str());
    } else {
        const int linkError = errno;
        if (linkError == EEXIST || (NoLinks(linkError) && Exists(destination))) {
            error = shown + ": exists already";
            Discard();
            return false;
        }
        if (!NoLinks(linkError) || rename(path_.c_str(), destination.c_str()) != 0) {
            error = shown + ": cannot put it in place: " + Reason(NoLinks(linkError) ? errno : linkError);
            Discard();
            return false;
        }
    }
    close(fd_);
    fd_ = -1;
    Unregister(registration_);
    path_.clear();
    int sync = 0;
    if (!SyncFolder(DirName(destination), sync)) {
        error = shown + ": written, but its folder could not be synced: " + Reason(sync);
        return false;
    }
    return true;
}

std::optional<std::string> TempFile::CommitNew(const std::function<std::string(long long)>& name, long long first,
                                               std::string& error) {
    std::string why;
    if (!Sync(why)) {
        error = Shown(folder_) + ": " + why;
        Discard();
        return std::nullopt;
    }
    long long number = first;
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        std::string path = Join(folder_, name(number));
        // A hard link is made only where no file of that name is.
        if (link(path_.c_str(), path.c_str()) == 0) {
            unlink(path_.c_str());
        } else {
            if (errno == EEXIST) continue;
            if (!NoLinks(errno)) {
                error = Shown(path) + ": " + Reason(errno);
                Discard();
                return std::nullopt;
            }
            // File systems without hard links: claim the name, then move
            // the file onto the empty one that holds it.
            int claim = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (claim < 0) {
                if (errno == EEXIST) continue;
                error = Shown(path) + ": " + Reason(errno);
                Discard();
                return std::nullopt;
            }
            close(claim);
            if (rename(path_.c_str(), path.c_str()) != 0) {
                error = Shown(path) + ": " + Reason(errno);
                unlink(path.c_str());
                Discard();
                return std::nullopt;
            }
        }
        close(fd_);
        fd_ = -1;
        Unregister(registration_);
        path_.clear();
        int sync = 0;
        if (!SyncFolder(folder_, sync)) {
            error = Shown(path) + ": written, but its folder could not be synced: " + Reason(sync);
            return std::nullopt;
        }
        return path;
    }
    Discard();
    error = Shown(folder_) + ": no free name";
    return std::nullopt;
}

void TempFile::Discard() {
    if (!path_.empty()) {
        struct stat mine, there;
        // Only the file it made: not one that took its name since.
        if (fd_ < 0 || (fstat(fd_, &mine) == 0 && lstat(path_.c_str(), &there) == 0 && SameFile(mine, there)))
            unlink(path_.c_str());
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    Unregister(registration_);
    path_.clear();
}

TempFile::~TempFile() { Discard(); }

bool WriteFile(const std::string& path, const void* data, std::size_t size, Existing existing, std::string& error) {
    struct stat st;
    if (existing == Existing::Keep && lstat(path.c_str(), &st) == 0) {
        error = Shown(path) + ": exists already";
        return false;
    }
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = Shown(path) + ": is a folder, in the way of the file";
        return false;
    }
    TempFile temp;
    if (!temp.Create(DirName(path), error)) return false;
    std::string why;
    if (!temp.Write(data, size, why)) {
        error = Shown(path) + ": " + why;
        return false;
    }
    return temp.Commit(path, existing, error);
}

// ---- StreamFile ------------------------------------------------------------

namespace {

// Whether a stream to path is written directly rather than aside: anything
// but a regular file, a new name or a symlink to one of those; and a name
// in /dev or /proc (/dev/stdout redirected to a file), which is the
// process's own and cannot be replaced.
bool WrittenDirectly(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno != ENOENT;
    if (S_ISREG(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    if (stat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return true;
    char resolved[PATH_MAX];
    if (!realpath(DirName(path).c_str(), resolved)) return true;
    const std::string folder = resolved;
    for (const char* system : {"/dev", "/proc"}) {
        const std::size_t n = std::strlen(system);
        if (folder.compare(0, n, system) == 0 && (folder.size() == n || folder[n] == '/')) return true;
    }
    return false;
}

// A message about the file at internal, naming it as shown.
std::string NamedAs(const std::string& error, const std::string& internal, const std::string& shown) {
    const std::string prefix = Shown(internal) + ":";
    return error.compare(0, prefix.size(), prefix) == 0 ? shown + error.substr(prefix.size() - 1) : error;
}

}  // namespace

bool StreamFile::Open(const std::string& path, std::string& error) {
    shown_ = Shown(path);
    path_ = path;
    if (!path.empty() && path[0] != '/') {
        // Put in place where the name pointed at Open, wherever the
        // program goes meanwhile.
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            error = shown_ + ": " + Reason(errno);
            return false;
        }
        path_ = Join(cwd, path);
    }
    if (WrittenDirectly(path_)) {
        direct_ = true;
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) {
            error = shown_ + ": " + Reason(errno);
            return false;
        }
        return true;
    }
    direct_ = false;
    struct stat st;
    const std::string folder = DirName(path_);
    if (stat(folder.c_str(), &st) != 0) {
        error = shown_ + ": " + Reason(errno);
        return false;
    }
    if (!temp_.Create(folder, error)) {
        error = NamedAs(error, folder, shown_);  // as the user named it
        return false;
    }
    int fd = dup(temp_.fd());
    file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
        error = shown_ + ": " + Reason(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    return true;
}

bool StreamFile::Flush(std::string& error) {
    if (!file_) {
        error = shown_ + ": not open";
        return false;
    }
    errno = 0;
    if (std::fflush(file_) == 0 && !std::ferror(file_)) return true;
    error = shown_ + ": cannot write it: " + Reason(errno ? errno : EIO);
    return false;
}

bool StreamFile::PutInPlace(std::string& error) {
    if (!Flush(error)) return false;
    if (direct_ || placed_) return true;
    // The stream's own descriptor stays open on the file once it is in place.
    if (!temp_.Commit(path_, Existing::Replace, error)) {
        error = NamedAs(error, path_, shown_);
        return false;
    }
    placed_ = true;
    return true;
}

bool StreamFile::Finish(std::string& error) {
    if (!file_) {
        error = shown_ + ": not open";
        return false;
    }
    errno = 0;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    int why = errno;
    if (ok && placed_ && fsync(fileno(file_)) != 0 && errno != EINVAL) {
        ok = false;
        why = errno;
    }
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        why = errno;
    }
    file_ = nullptr;
    if (!ok) {
        error = shown_ + ": cannot write it: " + Reason(why ? why : EIO);
        return false;
    }
    if (direct_ || placed_) return true;
    if (temp_.Commit(path_, Existing::Replace, error)) return true;
    error = NamedAs(error, path_, shown_);
    return false;
}

StreamFile::~StreamFile() {
    if (file_) std::fclose(file_);
}

// ---- FileSet ---------------------------------------------------------------

bool FileSet::CheckDestinations(const std::vector<std::string>& paths, bool force, std::string& error) {
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        std::string dir = DirName(path);
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) {
            error = Shown(dir) + ": " + (errno == ENOENT ? std::string("no such folder") : Reason(errno));
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = Shown(dir) + ": not a folder";
            return false;
        }
        char resolved[PATH_MAX];
        std::string key = (realpath(dir.c_str(), resolved) ? std::string(resolved) : dir) + "/" + BaseName(path);
        if (!seen.insert(key).second) {
            error = Shown(path) + ": named twice as an output";
            return false;
        }
        if (lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                error = Shown(path) + ": is a folder, in the way of the output file";
                return false;
            }
            if (!force) {
                error = Shown(path) + ": exists already; --force replaces it";
                return false;
            }
        }
    }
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
            error = Shown(dir) + ": cannot write there: " + Reason(errno);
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
    error = Shown(dir) + ": cannot write there: the staging folder was taken away";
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
            error = Shown(file.path) + ": cannot write it: " + Reason(why);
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

namespace {

// A copy of the old file to put back on failure, where it cannot be
// linked: a symlink as a symlink, a regular file byte for byte with its
// permissions.
bool CopyAside(const std::string& from, const std::string& to, int& why) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        why = errno;
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
        if (n < 0) {
            why = errno;
            return false;
        }
        target[n] = '\0';
        if (symlink(target, to.c_str()) != 0) {
            why = errno;
            return false;
        }
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        why = EINVAL;
        return false;
    }
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        why = errno;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = errno;
            close(in);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(in);
    if (!WriteNew(to, bytes.data(), bytes.size(), st.st_mode & 07777, why)) return false;
    chmod(to.c_str(), st.st_mode & 07777);
    return true;
}

// Whether this user may replace the file at path by a rename: a folder
// with the sticky bit (/tmp) lets only a file's owner, or the folder's,
// do that.
bool MayReplace(const std::string& path, int& why) {
    struct stat file, dir;
    if (lstat(path.c_str(), &file) != 0) return true;
    if (stat(DirName(path).c_str(), &dir) != 0) {
        why = errno;
        return false;
    }
    const uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && dir.st_uid != me) {
        why = EPERM;
        return false;
    }
    return true;
}

}  // namespace

bool FileSet::WritePlan(Folder& folder, std::string& error) {
    std::vector<PlanEntry> entries;
    for (const Staged& f : files_)
        if (DirName(f.destination) == folder.dir)
            entries.push_back(PlanEntry{BaseName(f.destination), f.existed, static_cast<unsigned long long>(f.device),
                                        static_cast<unsigned long long>(f.inode)});
    const std::string plan = EncodePlan(entries), path = folder.staging + "/" + PlanName;
    int why = 0;
    if (!WriteNew(path, plan.data(), plan.size(), 0600, why) || !SyncFolder(folder.staging, why)) {
        unlink(path.c_str());
        error = Shown(folder.dir) + ": cannot write there: " + Reason(why);
        return false;
    }
    return true;
}

bool FileSet::Commit(bool force, std::string& error) {
    bool ok = true;
    {
        // No signal stops this half way: a SIGTERM now takes effect once
        // every file is in place, or every old one back.
        SignalsHeld held;
        Step("commit");
        // Before anything changes: every old file may be replaced, and is
        // kept aside to put back.
        if (force) {
            for (Staged& f : files_) {
                struct stat st;
                if (lstat(f.destination.c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    error = Shown(f.destination) + ": is a folder, in the way of the output file";
                    ok = false;
                    break;
                }
                int why = 0;
                if (!MayReplace(f.destination, why)) {
                    error = Shown(f.destination) + ": cannot replace it: " + Reason(why);
                    ok = false;
                    break;
                }
                std::string backup = f.staged + BackupSuffix;
                if (link(f.destination.c_str(), backup.c_str()) != 0) {
                    if (!NoLinks(errno) || !CopyAside(f.destination, backup, why)) {
                        if (why == 0) why = errno;
                        error = Shown(f.destination) + ": cannot keep the old file to put back on failure: " +
                                Reason(why);
                        ok = false;
                        break;
                    }
                }
                f.backup = backup;
                f.existed = true;
                registrations_.push_back(Register(backup, false));
            }
        }
        for (Folder& folder : folders_) {
            if (!ok) break;
            ok = WritePlan(folder, error);
            if (ok) registrations_.push_back(Register(folder.staging + "/" + PlanName, false));
        }
        if (ok) Step("kept");
        int placedCount = 0;
        for (Staged& f : files_) {
            if (!ok) break;
            const char* dest = f.destination.c_str();
            const std::string shown = Shown(f.destination);
            if (force) {
                if (rename(f.staged.c_str(), dest) != 0) {
                    error = shown + ": cannot put it in place: " + Reason(errno);
                    ok = false;
                }
            } else if (link(f.staged.c_str(), dest) == 0) {
                unlink(f.staged.c_str());
            } else {
                // Kept: looking whether the destination exists sets errno.
                const int linkError = errno;
                if (linkError == EEXIST || (NoLinks(linkError) && Exists(f.destination))) {
                    error = shown + ": exists already; --force replaces it";
                    ok = false;
                } else if (!NoLinks(linkError)) {
                    error = shown + ": cannot put it in place: " + Reason(linkError);
                    ok = false;
                } else if (rename(f.staged.c_str(), dest) != 0) {
                    error = shown + ": cannot put it in place: " + Reason(errno);
                    ok = false;
                }
            }
            if (!ok) break;
            f.placed = true;
            Step(("placed-" + std::to_string(++placedCount)).c_str());
        }
        if (ok) {
            std::set<std::string> dirs;
            for (const Staged& f : files_) dirs.insert(DirName(f.destination));
            for (const std::string& dir : dirs) {
                int why = 0;
                if (!SyncFolder(dir, why)) {
                    error = Shown(dir) + ": cannot sync the folder: " + Reason(why);
                    ok = false;
                    break;
                }
            }
        }
        if (ok) {
            Step("placed");
            // The plan goes first: from here a killed run's files stay.
            for (const Folder& folder : folders_) unlink((folder.staging + "/" + PlanName).c_str());
        } else {
            RollBack(error);
        }
        Cleanup();
    }
    return ok;
}

void FileSet::RollBack(std::string& error) {
    std::vector<std::string> left;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        if (!it->placed) continue;
        bool back;
        if (it->existed) back = !it->backup.empty() && rename(it->backup.c_str(), it->destination.c_str()) == 0;
        else back = unlink(it->destination.c_str()) == 0 || errno == ENOENT;
        if (back) {
            it->placed = false;
            it->backup.clear();
        } else {
            left.push_back(Shown(it->destination));
        }
    }
    std::set<std::string> dirs;
    for (const Staged& f : files_) dirs.insert(DirName(f.destination));
    for (const std::string& dir : dirs) {
        int why = 0;
        SyncFolder(dir, why);
    }
    if (!left.empty()) {
        std::string list;
        for (const std::string& name : left) list += (list.empty() ? "" : ", ") + name;
        error += "; the old files could not all be put back: new now: " + list;
    }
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
