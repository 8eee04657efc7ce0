// The refusals in words, the same on every system.
#include <cerrno>

#include "native/files.h"
#include "reading/regular_file.h"

namespace reading {

std::string LimitInWords(std::size_t limit) {
    constexpr const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    std::size_t size = limit;
    int unit = 0;
    // Divides only while nothing is lost: 65536 gives "64 KiB", but 1536 stays "1536 bytes".
    // Stopping at unit 4 keeps the index inside the table.
    while (unit < 4 && size >= 1024 && size % 1024 == 0) {
        size /= 1024;
        ++unit;
    }
    return std::to_string(size) + " " + units[unit];
}

std::string Refusal::Reason(std::size_t limit) const {
    switch (kind) {
        case NotRegular: return "not a regular file";
        case TooLarge: return "larger than " + LimitInWords(limit);
        case Missing:
        case Folder:
        case CannotOpen:
        case CannotRead: break;
    }
    // An error number of 0 is told as EIO, so a refusal is not worded as success.
    return native::Reason(error ? error : EIO);
}

}  // namespace reading
