// The host's side of the PC's files: opening one for the program, reading
// and closing its descriptor, and whether a folder exists. host_files.cpp
// for POSIX systems, windows/host_files.cpp for Windows. Errors are errno
// values (ENOENT, EACCES, ...), which DosErrorCode turns into DOS's.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// A descriptor for the file at path, for reading (and writing with
// readWrite); -1 with the error in osError. Only a file or a pipe opens: a
// folder or a device is refused (EACCES), and opening a pipe nobody writes
// to does not wait.
int OpenHostFile(const std::string& path, bool readWrite, int& osError);

// Reads until count bytes or the end (or, from a pipe, what it holds now);
// false with the error in osError.
bool ReadHostFile(int fd, std::uint8_t* out, std::uint32_t count, std::uint32_t& got, int& osError);

// Closes the descriptor; false with the error in osError.
bool CloseHostFile(int fd, int& osError);

bool HostFolderExists(const std::string& path);

// The folder part of a path, for telling a missing file from a missing
// folder ("" for a bare name).
std::string HostFolderOf(const std::string& path);

}  // namespace pc
