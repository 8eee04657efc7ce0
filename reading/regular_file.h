// Reading a file that someone other than the program put in place (a
// settings file, user-dirs.dirs, a walk, a picture, a level): a name may
// stand for a FIFO nobody writes to, a terminal, /dev/zero or a file of
// gigabytes. The file is opened without waiting for anything, checked to be
// a regular file once it is open, and read up to a stated bound; anything
// else is refused at once, with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reading {

// Why a file was not read.
struct Refusal {
    enum Kind {
        Missing,     // no file at the name (ENOENT, ENOTDIR)
        Folder,      // a folder
        NotRegular,  // a FIFO, a device, a socket
        TooLarge,    // more bytes than the bound
        CannotOpen,  // could not be opened: error says why
        CannotRead,  // opened, but a read failed: error says why
    };
    Kind kind = CannotOpen;
    int error = 0;  // the error number, for Missing, Folder (EISDIR) and the last two

    // In words: the system's message for Missing, Folder ("Is a directory")
    // and the last two, "not a regular file", "larger than N" (N as
    // LimitInWords has it).
    std::string Reason(std::size_t limit) const;
};

// A bound in words: "64 KiB", "1 MiB", "1 GiB", or a number of bytes.
std::string LimitInWords(std::size_t limit);

// Reads the regular file at path whole into bytes, as long as it holds at
// most limit bytes. False with the refusal otherwise; bytes is then empty.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, Refusal& refusal);
bool ReadRegularFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     Refusal& refusal);

// The first count bytes of the regular file at path (all of a shorter
// one), for a reader that says itself what is wrong with a longer file.
// False with the refusal otherwise (never TooLarge).
bool ReadRegularFileStart(const std::string& path, std::size_t count, std::string& bytes, Refusal& refusal);

}  // namespace reading
