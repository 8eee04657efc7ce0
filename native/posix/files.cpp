/*
 * Answers questions about paths and opens files with plain POSIX calls, turning their results into
 * the header's own types. Calls that fail hand errno on, read at once, before another call can
 * change it.
 */
#include "native/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace native {

Look LookAt(const std::string& path, bool follow) {
    struct stat st;
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return Look{Kind::Missing, 0, errno};
    Look look;
    if (S_ISREG(st.st_mode)) {
        look.kind = Kind::File;
        look.size = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
        look.kind = Kind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        look.kind = Kind::Link;
    } else if (S_ISFIFO(st.st_mode)) {
        look.kind = Kind::Pipe;
    } else {
        look.kind = Kind::Other;
    }
    return look;
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool CanOpen(const std::string& path, int& error) {
    // O_NONBLOCK lets a FIFO with no writer open at once, and O_NOCTTY keeps a terminal from
    // becoming the process's controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    close(fd);
    return true;
}

std::optional<std::string> MakeTemporaryFolder(const std::string& prefix, int& error) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
    if (ec) {
        error = ec.value();
        return std::nullopt;
    }
    // mkdtemp replaces the six X's in pattern itself, so on success pattern holds the new folder's
    // path.
    if (!mkdtemp(pattern.data())) {
        error = errno;
        return std::nullopt;
    }
    return pattern;
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace native
