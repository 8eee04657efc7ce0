// WriteFile: a whole file written aside and put in place.
#include "native/files.h"
#include "output/output.h"

namespace output {

// Looks at the path first, then fills a temporary made in the destination's folder and commits it,
// so a failed write returns before Commit is reached.
bool WriteFile(const std::string& path, const void* data, std::size_t size, Existing existing, std::string& error) {
    const native::Look there = native::LookAt(path, false);
    // Links are not followed, so under Keep even a dangling link counts as existing.
    if (existing == Existing::Keep && there.kind != native::Kind::Missing) {
        error = PrintableName(path) + ": exists already";
        return false;
    }
    if (there.kind == native::Kind::Folder) {
        error = PrintableName(path) + ": is a folder, in the way of the file";
        return false;
    }
    TempFile temp;
    if (!temp.Create(DirName(path), error)) return false;
    std::string why;
    if (!temp.Write(data, size, why)) {
        error = PrintableName(path) + ": " + why;
        return false;
    }
    // Something may have appeared at path since the look above, so Commit is told existing too.
    return temp.Commit(path, existing, error);
}

bool WriteRegularFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    const native::Kind kind = native::LookAt(path, false).kind;
    // A folder passes here because WriteFile refuses it with its own message; a link stops here.
    if (kind != native::Kind::Missing && kind != native::Kind::File && kind != native::Kind::Folder) {
        error = PrintableName(path) + ": not a regular file";
        return false;
    }
    return WriteFile(path, bytes, Existing::Replace, error);
}

}  // namespace output
