// Fuzzes the texture library reader: the input is the whole texlib3.raw.
//
// Checks: a file of at least 81920 bytes loads, and its first 81920 bytes
// are the library; a shorter one gives the program's complaint and code 1.
#include <cstring>

#include "assets/texture_library.h"
#include "fuzz_support.h"
#include "platform/console.h"

namespace {

const char* const Complaint =
    "Hiba a texturabeolvasas kozben!!!\r\n"
    "texlib3.raw hibas, vagy nem talalhato\r\n"
    "AAAAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::EnterPrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::WriteBytes("texlib3.raw", data, size);
    fuzzing::QuietHost host;
    int code = pc::RunPc(host, pc::AdapterConfig{}, [] {
        LoadTextureLibrary("texlib3.raw");
        pc::ExitProgram(0);
    });
    if (size < sizeof TextureLibrary) {
        fuzzing::Check(code == 1, "a short library must end the program with code 1");
        fuzzing::Check(host.output == Complaint, "a short library must give the texture complaint");
        return 0;
    }
    fuzzing::Check(code == 0, "a library of 81920 bytes or more must load");
    fuzzing::Check(host.output.empty(), "a library that loads prints nothing");
    fuzzing::Check(std::memcmp(TextureLibrary, data, sizeof TextureLibrary) == 0,
                   "the library is the file's first 81920 bytes");
    return 0;
}
