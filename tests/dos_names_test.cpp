// The stand-in PC's disk takes names without regard to case, as DOS does:
// the path a name stands for, and the program's data files found in any
// case, read as they are read in small letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "pc_test_support.h"
#include "platform/dos_names.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

TEST(DosPath, TheNameAsItIsElseEachPartFoundInAnyCase) {
    struct Case {
        const char* what;
        std::vector<std::string> there;  // files made, their folders with them
        std::string name;
        std::string path;                // what it stands for
    };
    const Case cases[] = {
        {"there as written", {"texlib3.raw"}, "texlib3.raw", "texlib3.raw"},
        {"in capitals", {"TEXLIB3.RAW"}, "texlib3.raw", "TEXLIB3.RAW"},
        {"asked in capitals, there in small letters", {"3.pal"}, "3.PAL", "3.pal"},
        {"mixed", {"TexLib3.Raw"}, "texlib3.raw", "TexLib3.Raw"},
        {"as written wins over another case", {"3.pal", "3.PAL"}, "3.pal", "3.pal"},
        {"of several in other cases, the first in byte order", {"3.Pal", "3.PAL", "3.pAl"}, "3.pal", "3.PAL"},
        {"a folder in another case", {"Data/TEXLIB3.RAW"}, "data/texlib3.raw", "Data/TEXLIB3.RAW"},
        {"the folder found, the file not: the rest as written", {"DATA/other"}, "data/texlib3.raw",
         "DATA/texlib3.raw"},
        {"the folder not found: the rest as written", {"elsewhere/x"}, "data/TEXLIB3.raw", "data/TEXLIB3.raw"},
        {"nothing there", {}, "3.pal", "3.pal"},
        {"dots and slashes kept", {"Data/3.PAL"}, "./data//3.pal", "./Data//3.PAL"},
        {"only ASCII letters fold", {"\xC3\x89.pal"}, "\xC3\xA9.pal", "\xC3\xA9.pal"},
        {"no other name matches", {"3.pal.bak", "3-pal"}, "3.pal", "3.pal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        for (const std::string& file : c.there) {
            fs::create_directories(fs::path(file).parent_path().empty() ? "." : fs::path(file).parent_path());
            WriteFile(file, "x");
        }
        EXPECT_EQ(pc::DosPath(c.name), c.path);
        // From the top folder down too.
        const std::string absolute = folder.path().string() + "/" + c.name;
        std::string expected = c.path;
        if (expected.rfind("./", 0) == 0) expected.erase(0, 2);
        if (c.name.rfind("./", 0) != 0) {
            EXPECT_EQ(pc::DosPath(absolute), folder.path().string() + "/" + expected);
        }
    }
}

// The data files named in any case walk exactly as in small letters: the
// same frames; missing in every case, the program's report as ever.
TEST(DosPath, TheProgramReadsItsDataFilesInAnyCase) {
    std::vector<std::vector<std::uint8_t>> reference;
    for (const char* names : {"texlib3.raw 3.pal", "TEXLIB3.RAW 3.PAL", "Texlib3.Raw 3.pal", "texlib3.raw"}) {
        SCOPED_TRACE(names);
        WorkFolder folder;
        const std::string list = names;
        const std::size_t blank = list.find(' ');
        WriteFile(list.substr(0, blank), PatternTextures());
        if (blank != std::string::npos) WriteFile(list.substr(blank + 1), PatternPalette());
        RecordingHost host;
        host.keys = {pc::KeyPress::Extended(72), pc::KeyPress::Extended(75), pc::KeyPress::Extended(72)};
        const int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
        if (blank == std::string::npos) {
            EXPECT_EQ(code, 2);
            EXPECT_EQ(host.output.rfind("Runtime error 2 at 0x", 0), 0u) << host.output;
            continue;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(host.output, "");
        ASSERT_EQ(host.frames.size(), 4u);
        if (reference.empty()) reference = host.frames;
        EXPECT_TRUE(host.frames == reference);
    }
}

}  // namespace
