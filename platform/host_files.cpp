#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

int OpenHostFile(const std::string& path, bool readWrite, int& osError) {
    // Non-blocking, so that opening a pipe nobody writes to cannot hang.
    int fd = open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        osError = errno;
        return -1;
    }
    // A data file is a file or a pipe. DOS cannot open a directory as a
    // file, and a device such as /dev/zero could feed a line that never ends.
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        close(fd);
        osError = EACCES;
        return -1;
    }
    if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadHostFile(int fd, std::uint8_t* out, std::uint32_t count, std::uint32_t& got, int& osError) {
    got = 0;
    while (got < count) {
        ssize_t n = read(fd, out + got, count - got);
        if (n > 0) {
            got += static_cast<std::uint32_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;  // a pipe with nothing in it: no more data now
        } else {
            osError = errno;
            return false;
        }
    }
    return true;
}

bool CloseHostFile(int fd, int& osError) {
    if (close(fd) == 0 || errno == EINTR) return true;
    osError = errno;
    return false;
}

bool HostFolderExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HostFolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace pc
