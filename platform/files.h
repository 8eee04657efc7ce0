// DOS file services: open an existing file, read bytes, read text lines,
// close. A refusal by the operating system ends the program with the runtime
// error report (see runtime_error.h); these calls return only on success.
// Names are found without regard to case, as DOS finds them (dos_names.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// A string of at most 255 characters with its length, as the runtime keeps
// text lines and tokens.
struct ShortString {
    std::uint8_t Length = 0;
    char Chars[255] = {};

    std::string_view View() const { return {Chars, Length}; }
};

enum class FileAccess { ReadOnly, ReadWrite };

struct DosFile {
    int handle = -1;
    // Text files read through a buffer.
    std::uint8_t buffer[16384];
    std::uint32_t bufferPos = 0, bufferEnd = 0;
    bool atEnd = false;
};

void FileOpen(DosFile& file, const char* name, FileAccess access);
// Reads up to count bytes from the current position; returns how many
// arrived (fewer only at the end of the file).
std::uint32_t FileRead(DosFile& file, void* destination, std::uint32_t count);
// Reads the next text line. A line ends at LF, CR LF or a lone CR; only its
// first 255 characters are kept and the rest is skipped. After the end of
// the file the line is empty.
void FileReadLine(DosFile& file, ShortString& line);
void FileClose(DosFile& file);

// The DOS error code for an operating system error on the named path.
int DosErrorCode(int osError, const char* name);

}  // namespace pc
