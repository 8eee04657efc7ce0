/*
 * Turns code addresses into offsets from the load address of the module holding this code, and
 * lists the active calls as such offsets; 0 stands for an address outside that module.
 */
#include "platform/code_addresses.h"

#include <windows.h>

namespace pc {

namespace {

// The size of the image loaded at module, from its PE header.
std::uintptr_t ImageSize(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

}  // namespace

std::uintptr_t ImageOffset(void* address) {
    HMODULE self = nullptr;
    // The lookup leaves the module's reference count alone, so the handle needs no release.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&ImageOffset), &self)) return 0;
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(self);
    return reinterpret_cast<std::uintptr_t>(address) >= reinterpret_cast<std::uintptr_t>(self) &&
                   offset < ImageSize(self)
               ? offset
               : 0;
}

std::vector<std::uintptr_t> ActiveCalls(void* at) {
    void* frames[64];
    const USHORT n = RtlCaptureStackBackTrace(0, 64, frames, nullptr);
    // Kept only when no captured frame equals at; otherwise the list starts at the matching frame.
    USHORT first = 2;  // past this routine's frame and the report's
    for (USHORT i = 0; i < n; ++i)
        if (frames[i] == at) {
            first = i;
            break;
        }
    std::vector<std::uintptr_t> calls;
    // A frame in another module, such as a system library, gives 0 and is left out.
    for (USHORT i = first; i < n; ++i)
        if (std::uintptr_t offset = ImageOffset(frames[i])) calls.push_back(offset);
    return calls;
}

}  // namespace pc
