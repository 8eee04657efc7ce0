// Putting back what a killed run left in a folder (Windows): staging
// folders undone from their plans, temporaries removed. A folder or a
// temporary that a running program holds (its folder open without leave to
// delete it, its temporary locked) is left alone, and so is anything of
// another user's.
#include <cstring>
#include <vector>

#include "output/output.h"
#include "output/windows/handles.h"

namespace output {

using namespace internal;

namespace {

bool HasPrefix(const std::string& name, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return name.compare(0, n, prefix) == 0 && name.size() == n + 6;
}

// The names in folder dir (without . and ..).
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(native::Wide(Join(dir, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = native::Utf8(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool ReadSmall(const std::string& path, std::string& text) {
    HANDLE h = OpenExisting(path, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) && size.QuadPart <= (1 << 20);
    if (ok) {
        text.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ok = text.empty() || (ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr) &&
                              got == text.size());
    }
    CloseHandle(h);
    return ok;
}

// A name from a plan that stays in its folder.
bool PlainName(const std::string& name) { return name.find_first_of("/\\:") == std::string::npos && name != ".."; }

// Undoes a killed run's commit in folder dir from its staging folder: every
// destination that holds the new file gets its old file back (or is
// removed if there was none); then what the staging folder holds goes.
void Recover(const std::string& dir, const std::string& staging) {
    std::string plan;
    if (ReadSmall(Join(staging, PlanName), plan)) {
        for (const PlanEntry& e : DecodePlan(plan)) {
            if (!PlainName(e.name)) continue;
            const std::string destination = Join(dir, e.name);
            FileId there;
            if (!IdAt(destination, there) || !(there == FileId{e.device, e.inode})) continue;  // still the old file
            int why = 0;
            if (e.existed) Replace(Join(staging, e.name + BackupSuffix), destination, why);
            else RemoveFile(destination);
        }
        RemoveFile(Join(staging, PlanName));
    }
    for (const std::string& name : Listing(staging)) RemoveFile(Join(staging, name));
}

// A killed run's staging folder: one that can be opened with leave to
// delete it, which a running program's handle refuses. (The handle that
// asks goes before the folder is worked on: it would stand in the way of
// listing and removing it.)
void CleanStaging(const std::string& dir, const std::string& name) {
    const std::string staging = Join(dir, name);
    HANDLE h = OpenExisting(staging, DELETE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ours = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && OwnedByMe(h);
    CloseHandle(h);
    if (!ours) return;
    Recover(dir, staging);
    RemoveFolder(staging);
}

void CleanTemporary(const std::string& dir, const std::string& name) {
    const std::string path = Join(dir, name);
    HANDLE h = OpenExisting(path, GENERIC_READ | READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    FileId mine, there;
    if (GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && OwnedByMe(h) &&
        LockTemporary(h, false) && IdOfHandle(h, mine) && IdAt(path, there) && mine == there)
        RemoveFile(path);
    CloseHandle(h);
}

}  // namespace

void CleanStale(const std::string& dir) {
    std::vector<std::string> staging, temps;
    for (const std::string& name : Listing(dir)) {
        if (HasPrefix(name, StagingPrefix)) staging.push_back(name);
        else if (HasPrefix(name, TempPrefix)) temps.push_back(name);
    }
    for (const std::string& name : staging) CleanStaging(dir, name);
    for (const std::string& name : temps) CleanTemporary(dir, name);
}

}  // namespace output
