// What is at an output's name: a regular file, a new name or a symlink,
// where a file is put in place, or something else (a FIFO, a device, a
// name of the process's own), which can only be written through.
#include "native/files.h"
#include "output/internal.h"
#include "output/output.h"

namespace output {

bool CheckWholeFileDestination(const std::string& path, std::string& error) {
    // A name that cannot be looked up is told by its folder, when the
    // temporary cannot be made there.
    const native::Kind kind = native::LookAt(path, false).kind;
    if (kind == native::Kind::Missing) return true;
    if (kind == native::Kind::Folder) {
        error = PrintableName(path) + ": is a folder, in the way of the file";
        return false;
    }
    if (internal::WrittenDirectly(path)) {
        error = PrintableName(path) + ": not a regular file";
        return false;
    }
    return true;
}

}  // namespace output
