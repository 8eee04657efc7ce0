// Folders on Windows: those made for a run's outputs and taken away again
// when the run left them empty; running a piece of work in another folder
// and coming back.
#include <cstdlib>
#include <vector>

#include "native/files.h"
#include "output/output.h"
#include "output/windows/handles.h"

namespace output {

namespace {

bool Separator(char c) { return c == '/' || c == '\\'; }

// How much of path is its root, which is never made: "C:\" or "C:",
// "\\server\share\", "\".
std::size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && Separator(path[0]) && Separator(path[1])) {
        std::size_t at = 2, parts = 0;
        while (at < path.size() && parts < 2) {
            if (Separator(path[at])) ++parts;
            ++at;
        }
        return at;
    }
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && Separator(path[2]) ? 3 : 2;
    return !path.empty() && Separator(path[0]) ? 1 : 0;
}

bool SetMakeError(const std::string& path, const std::string& partial, int why, std::string& error) {
    error = "cannot make the folder " + PrintableName(path) + ": " +
            (partial == path ? "" : PrintableName(partial) + ": ") + native::Reason(why);
    return false;
}

}  // namespace

NewFolders::~NewFolders() { RemoveEmpty(); }

bool NewFolders::Make(const std::string& path, std::string& error) {
    for (std::size_t i = RootLength(path); i <= path.size(); ++i) {
        if (i < path.size() && !Separator(path[i])) continue;
        const std::string partial = path.substr(0, i);
        if (partial.empty() || Separator(partial.back())) continue;
        const native::Look there = native::LookAt(partial);
        if (there.kind != native::Kind::Missing) {
            // A file in the way: of the folder itself, or of a folder above it.
            if (there.kind != native::Kind::Folder)
                return SetMakeError(path, partial, partial == path ? EEXIST : ENOTDIR, error);
        } else if (CreateDirectoryW(native::Wide(partial).c_str(), nullptr)) {
            made_.push_back(partial);
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return SetMakeError(path, partial, internal::LastError(), error);
        }
    }
    return true;
}

void NewFolders::RemoveEmpty() {
    // RemoveDirectoryW takes only an empty folder: one that holds anything
    // stays, and so do the folders above it.
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        RemoveDirectoryW(native::Wide(*folder).c_str());
    made_.clear();
}

int RunInFolder(const std::string& folder, const std::function<void()>& work) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> here(size + 1);
    if (size == 0 || GetCurrentDirectoryW(size + 1, here.data()) == 0) return EACCES;
    if (!SetCurrentDirectoryW(native::Wide(folder).c_str())) {
        const int why = internal::LastError();
        return why > 0 ? why : EACCES;
    }
    struct Back {
        const wchar_t* here;
        ~Back() {
            // Without the folder it started in, no relative path means what
            // the user meant: stop rather than write anywhere else.
            if (!SetCurrentDirectoryW(here)) std::abort();
        }
    } back{here.data()};
    work();
    return 0;
}

}  // namespace output
