// WriteFile: a whole file written aside and put in place.
#include <sys/stat.h>

#include "output/output.h"

namespace output {

bool WriteFile(const std::string& path, const void* data, std::size_t size, Existing existing, std::string& error) {
    struct stat st;
    if (existing == Existing::Keep && lstat(path.c_str(), &st) == 0) {
        error = PrintableName(path) + ": exists already";
        return false;
    }
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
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
    return temp.Commit(path, existing, error);
}

}  // namespace output
