// Windows' side of the program's text: UTF-8 in the program, UTF-16 at the
// system's calls, and the system's error codes as the program's error
// numbers. For the Windows twins of every folder.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace native {

// UTF-8 as UTF-16 and back; bytes that are no UTF-8 become U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The error number that stands for a system error code: the errno value of
// the same meaning where there is one (ERROR_FILE_NOT_FOUND: ENOENT,
// ERROR_ACCESS_DENIED: EACCES, ERROR_DISK_FULL: ENOSPC, ...); else the code
// itself, negative (a file in use by another program, a locked part of
// one), which Reason tells with the system's message.
int ErrorNumber(DWORD code);

// The system's message for its error code, in English where the system
// has it, without the full stop and line end it comes with.
std::string SystemMessage(DWORD code);

}  // namespace native
