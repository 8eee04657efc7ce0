// What the Windows twins of output/ share: the system's handles behind the
// module's descriptors, identities, the lock and the console's events.
#pragma once

#include <io.h>

#include <string>

#include "native/windows/wide.h"
#include "output/internal.h"

namespace output::internal {

// Every handle the module opens lets others read, write, rename and
// delete: so a rename never meets a sharing violation from the module's own
// handles, nor from readers that share as it does.
inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The error number for the call that just failed.
inline int LastError() { return native::ErrorNumber(GetLastError()); }

bool IdOfHandle(HANDLE handle, FileId& id);

// What is at path, opened for access (links not followed), or
// INVALID_HANDLE_VALUE; a folder too.
HANDLE OpenExisting(const std::string& path, DWORD access, DWORD share = ShareAll);

// The lock a program holds on its temporary while it works on it: one
// byte far past the end of any file, so that the lock, which Windows
// enforces on reads and writes, never stands in their way. Exclusive;
// without waiting where wait is false.
bool LockTemporary(HANDLE handle, bool wait);

// Whether the file or folder open at handle belongs to the user the
// program runs as (its owner is the one the program's new files get).
bool OwnedByMe(HANDLE handle);

// signals.cpp: the console's Ctrl+C, as the test hook raises it: the
// staged files removed and the program ended as Ctrl+C ends it, at once,
// or once the outermost SignalsHeld ends.
void RaiseEnding();

}  // namespace output::internal
