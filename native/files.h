// Looking at a path and opening a file, the same way on every system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace native {

// What a path names.
enum class Kind {
    Missing,  // nothing (error tells why: ENOENT, ENOTDIR, ...)
    File,     // a regular file
    Folder,
    Link,     // a symbolic link (only when links are not followed)
    Pipe,     // a FIFO
    Other,    // a device, a socket
};

struct Look {
    Kind kind = Kind::Missing;
    std::uint64_t size = 0;  // of a regular file
    int error = 0;           // an errno value, when kind is Missing
};

// What is at path: with follow, what a symbolic link there points to (as
// stat does); without, the link itself (as lstat does).
Look LookAt(const std::string& path, bool follow = true);

// Opens the file at path as std::fopen does (mode "rb", "wb", "ab", ...).
// On Windows the file is opened by its UTF-16 name, always in binary mode,
// and shared with other programs for reading, writing and renaming, so that
// holding it open never stops another program from replacing it. Null with
// errno set on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Whether the file at path can be opened for reading, without waiting on a
// FIFO that nobody writes to; false with the errno value in error.
bool CanOpen(const std::string& path, int& error);

// A new folder of the process's own in the system's folder for temporary
// files, named prefix and six random characters; nothing, with the errno
// value in error, when none can be made.
std::optional<std::string> MakeTemporaryFolder(const std::string& prefix, int& error);

// The reason for an error number in words: the C library's message for an
// errno value; on Windows, for the system's own error codes that the
// routines here pass on as negative numbers, the system's message.
std::string Reason(int error);

}  // namespace native
