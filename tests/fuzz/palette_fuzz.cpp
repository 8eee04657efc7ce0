// Fuzzes the palette reader: the input is the whole 3.pal file.
//
// Checks: the program ends normally or with its own complaint, never with
// anything else; it complains exactly when the first line is not JASC-PAL;
// a loaded palette holds 6-bit values and is what the DAC got.
#include <cstring>

#include "assets/palette.h"
#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

const char* const Complaint =
    "Hiba a palettabeolvasasnal!!!!!!\r\n"
    "3.pal hibas, vagy nem talalhato\r\n"
    "AAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!!\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::EnterPrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::WriteBytes("3.pal", data, size);
    std::memset(Palette, 0xFF, sizeof Palette);
    fuzzing::QuietHost host;
    int code = pc::RunPc(host, pc::AdapterConfig{}, [] {
        LoadPalette("3.pal");
        pc::ExitProgram(0);
    });

    // The first line ends at LF, CR or the end of the file.
    bool header = size >= 8 && std::memcmp(data, "JASC-PAL", 8) == 0 &&
                  (size == 8 || data[8] == '\n' || data[8] == '\r');
    if (!header) {
        fuzzing::Check(code == 1, "a bad header must end the program with code 1");
        fuzzing::Check(host.output == Complaint, "a bad header must give the palette complaint");
        return 0;
    }
    fuzzing::Check(code == 0, "a palette with a good header must load");
    fuzzing::Check(host.output.empty(), "a palette that loads prints nothing");
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) fuzzing::Check(Palette[i][c] <= 63, "palette values are 6-bit");
    fuzzing::Check(std::memcmp(pc::CurrentMachine().dac, Palette, sizeof Palette) == 0,
                   "the DAC holds the palette");
    return 0;
}
