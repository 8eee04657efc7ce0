/*
 * Gathers the whole report in one string, writes it through the current machine's host, and only
 * then exits with the error code.
 */
#include "platform/runtime_error.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/code_addresses.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace pc {

namespace {

std::string Hex8(std::uintptr_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08" PRIXPTR, v & 0xFFFFFFFFu);
    return text;
}

}  // namespace

[[gnu::noinline]] void RunErrorAt(int code, void* at) {
    std::string report = "Runtime error " + std::to_string(code) + " at " + Hex8(ImageOffset(at)) + "\r\n";
    // The active calls: the failing routine and every caller above it.
    for (std::uintptr_t offset : ActiveCalls(at)) report += "  " + Hex8(offset) + "\r\n";
    report += "\r\n";
    CurrentMachine().host->Output(report);
    ExitProgram(code);
}

// Kept out of line so that return address 0 lies in the routine that called RunError, not further
// up.
[[gnu::noinline]] void RunError(int code) { RunErrorAt(code, __builtin_return_address(0)); }

}  // namespace pc
