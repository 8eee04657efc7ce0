#include "platform/runtime_error.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#if __has_include(<execinfo.h>) && __has_include(<dlfcn.h>)
#include <dlfcn.h>
#include <execinfo.h>
#define PILLARS_HAVE_BACKTRACE 1
#endif

#include "platform/console.h"
#include "platform/machine.h"

namespace pc {

namespace {

// A code address as an offset into this program's image; 0 where the
// address belongs to another library.
std::uintptr_t ImageOffset(void* address) {
#ifdef PILLARS_HAVE_BACKTRACE
    Dl_info self{}, info{};
    if (dladdr(reinterpret_cast<void*>(&ImageOffset), &self) && dladdr(address, &info) &&
        info.dli_fbase == self.dli_fbase)
        return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(self.dli_fbase);
    return 0;
#else
    return reinterpret_cast<std::uintptr_t>(address);
#endif
}

std::string Hex8(std::uintptr_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08" PRIXPTR, v & 0xFFFFFFFFu);
    return text;
}

}  // namespace

[[gnu::noinline]] void RunErrorAt(int code, void* at) {
    std::string report = "Runtime error " + std::to_string(code) + " at " + Hex8(ImageOffset(at)) + "\r\n";
#ifdef PILLARS_HAVE_BACKTRACE
    // The active calls: the failing routine and every caller above it.
    void* frames[64];
    int n = backtrace(frames, 64);
    int first = 1;  // past this routine's own frame
    for (int i = 0; i < n; ++i)
        if (frames[i] == at) {
            first = i;
            break;
        }
    for (int i = first; i < n; ++i) {
        std::uintptr_t offset = ImageOffset(frames[i]);
        if (offset != 0) report += "  " + Hex8(offset) + "\r\n";
    }
#endif
    report += "\r\n";
    CurrentMachine().host->Output(report);
    ExitProgram(code);
}

[[gnu::noinline]] void RunError(int code) { RunErrorAt(code, __builtin_return_address(0)); }

}  // namespace pc
