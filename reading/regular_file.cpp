// The regular-file read (POSIX): open with O_NONBLOCK, so that a FIFO with
// no writer or a terminal never holds it up; fstat on what was opened, so
// that nothing swapped in after a check is read; then the bounded read
// (bounded_read.h), at most one byte past the bound.
#include "reading/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "reading/bounded_read.h"

namespace reading {

namespace {

// Reads into bytes (a string or a byte vector) as described; with cut, the
// first limit bytes of a longer file.
template <typename Bytes>
bool ReadInto(const std::string& path, std::size_t limit, bool cut, Bytes& bytes, Refusal& refusal) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refusal = {errno == ENOENT || errno == ENOTDIR ? Refusal::Missing : Refusal::CannotOpen, errno};
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) != 0) refusal = {Refusal::CannotOpen, errno};
    else if (S_ISDIR(st.st_mode)) refusal = {Refusal::Folder, EISDIR};
    else if (!S_ISREG(st.st_mode)) refusal = {Refusal::NotRegular, 0};
    else if (!cut && (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit))
        refusal = {Refusal::TooLarge, 0};
    else ok = true;
    if (ok) {
        auto readPart = [fd](void* at, std::size_t count, Refusal& failed) -> long long {
            for (;;) {
                const ssize_t n = read(fd, at, count);
                if (n >= 0) return n;
                if (errno == EINTR) continue;
                failed = {Refusal::CannotRead, errno};
                return -1;
            }
        };
        ok = ReadBounded(readPart, static_cast<unsigned long long>(st.st_size), limit, cut, bytes, refusal);
    }
    close(fd);
    return ok;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, Refusal& refusal) {
    return ReadInto(path, limit, false, bytes, refusal);
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     Refusal& refusal) {
    return ReadInto(path, limit, false, bytes, refusal);
}

bool ReadRegularFileStart(const std::string& path, std::size_t count, std::string& bytes, Refusal& refusal) {
    return ReadInto(path, count, true, bytes, refusal);
}

}  // namespace reading
