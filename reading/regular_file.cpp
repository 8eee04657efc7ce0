// The regular-file read (POSIX): open with O_NONBLOCK, so that a FIFO with
// no writer or a terminal never holds it up; fstat on what was opened, so
// that nothing swapped in after a check is read; then at most one byte past
// the bound, so that a file that grows, or one whose size the system does
// not tell, still stops there.
#include "reading/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    // The size the system tells, one byte more to see the end; a file it
    // tells no size of is read in steps up to the bound.
    const std::size_t most = cut ? limit : limit + 1;
    std::size_t want = ok ? std::min<unsigned long long>(static_cast<unsigned long long>(st.st_size) + 1, most) : 0;
    std::size_t done = 0;
    while (ok && done < most) {
        if (bytes.size() < want) bytes.resize(want);
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            refusal = {Refusal::CannotRead, errno};
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
        if (!cut && done > limit) {
            refusal = {Refusal::TooLarge, 0};
            ok = false;
        } else if (n == 0) {
            break;
        } else if (done == bytes.size()) {
            want = std::min(most, std::max<std::size_t>(done * 2, 65536));
        }
    }
    close(fd);
    if (ok) bytes.resize(done);
    else bytes.clear();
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
