// pillars's messages on Windows, where it is built as a program of the
// desktop (-mwindows): Windows gives it no console, and a console it was
// started from does not see what it writes unless it attaches to it.
#include "frontends/messages.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "native/windows/wide.h"

namespace frontends {

namespace {

// Where standard output and error went when there was no console: the
// file that holds them, read at the end.
std::wstring g_kept;

bool Connected(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// What was kept, up to a screenful.
std::string KeptText() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string text;
    if (std::FILE* file = _wfopen(g_kept.c_str(), L"rb")) {
        char buffer[4096];
        std::size_t n;
        while (text.size() < 8192 && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

}  // namespace

MessagesShown::MessagesShown() {
    // Sent to a file or a pipe: they stay there.
    if (Connected(STD_ERROR_HANDLE) || Connected(STD_OUTPUT_HANDLE)) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
        return;
    }
    wchar_t folder[MAX_PATH + 1], file[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"pil", 0, file) == 0) return;
    g_kept = file;
    _wfreopen(file, L"w", stdout);
    _wfreopen(file, L"a", stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

int MessagesShown::End(int code) {
    if (g_kept.empty()) return code;
    const std::string text = KeptText();
    if (code != 0 && !text.empty())
        MessageBoxW(nullptr, native::Wide(text).c_str(), L"Pillars", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    std::fclose(stdout);
    std::fclose(stderr);
    DeleteFileW(g_kept.c_str());
    return code;
}

}  // namespace frontends
