/*
 * Turns code addresses into offsets from the load base of the program's own image. ActiveCalls
 * passes each stack frame through ImageOffset and drops those that give 0; without a backtrace
 * facility its list stays empty.
 */
#include "platform/code_addresses.h"

#if __has_include(<execinfo.h>) && __has_include(<dlfcn.h>)
#include <dlfcn.h>
#include <execinfo.h>
#define PILLARS_HAVE_BACKTRACE 1
#endif

namespace pc {

std::uintptr_t ImageOffset(void* address) {
#ifdef PILLARS_HAVE_BACKTRACE
    // Looking up this function's own address gives the program's load base to compare with.
    Dl_info self{}, info{};
    if (dladdr(reinterpret_cast<void*>(&ImageOffset), &self) && dladdr(address, &info) &&
        info.dli_fbase == self.dli_fbase)
        return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(self.dli_fbase);
    return 0;
#else
    return reinterpret_cast<std::uintptr_t>(address);
#endif
}

std::vector<std::uintptr_t> ActiveCalls(void* at) {
    std::vector<std::uintptr_t> calls;
#ifdef PILLARS_HAVE_BACKTRACE
    void* frames[64];
    int n = backtrace(frames, 64);
    // Kept only if at matches no frame; a shorter stack then gives an empty list.
    int first = 2;  // past this routine's frame and the report's
    for (int i = 0; i < n; ++i)
        if (frames[i] == at) {
            first = i;
            break;
        }
    for (int i = first; i < n; ++i)
        if (std::uintptr_t offset = ImageOffset(frames[i])) calls.push_back(offset);
#else
    (void)at;
#endif
    return calls;
}

}  // namespace pc
