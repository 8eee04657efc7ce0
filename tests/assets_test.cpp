/*
 * Runs the whole program, or just one of its two loaders, under a recording host with data files
 * made for the case, then checks the exit code, the console text, the mode changes, the frames and
 * the loaded tables. The texture library is read in text mode and the palette only after the
 * switch to graphics, so the mode changes tell how far a failed run came. The tables are globals
 * that outlive a run, so tests that compare a whole table or many cases overwrite it first. Most
 * cases also check the plain explanation that a front end gives for the same run.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>

#include "app/program.h"
#include "assets/palette.h"
#include "assets/texture_library.h"
#include "diagnosis/data_files.h"
#include "pc_test_support.h"
#include "platform/console.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

// Compared byte for byte with the console output, so the line endings and the number of marks
// count too.
const std::string ShortTextureLines =
    "Hiba a texturabeolvasas kozben!!!\r\n"
    "texlib3.raw hibas, vagy nem talalhato\r\n"
    "AAAAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!\r\n";
const std::string BadPaletteLines =
    "Hiba a palettabeolvasasnal!!!!!!\r\n"
    "3.pal hibas, vagy nem talalhato\r\n"
    "AAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!!\r\n";

// The runtime error report, split into its addresses: the one after "at",
// then one per listed call. Empty when the output is not such a report.
std::vector<std::uintptr_t> ReportAddresses(const std::string& output, int code) {
    // Accepts exactly 0x and eight digits, with capitals only for A to F: \"0x0000001A\" gives 26,
    // \"0x0000001a\" is refused. On a refusal v may hold a partial value, so callers use it only
    // after true.
    auto hex8 = [](std::string_view s, std::uintptr_t& v) {
        if (s.size() != 10 || s.substr(0, 2) != "0x") return false;
        v = 0;
        for (char c : s.substr(2)) {
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
            v = v * 16 + static_cast<std::uintptr_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        return true;
    };
    std::vector<std::uintptr_t> addresses;
    std::string head = "Runtime error " + std::to_string(code) + " at ";
    std::string_view rest = output;
    if (rest.substr(0, head.size()) != head) return {};
    rest.remove_prefix(head.size());
    std::uintptr_t v;
    // hex8 has to come first: string_view::substr throws when it starts past the end, and an
    // accepted address proves that at least ten characters are there. The loop below relies on the
    // same order, with its two leading blanks added.
    if (!hex8(rest.substr(0, 10), v) || rest.substr(10, 2) != "\r\n") return {};
    addresses.push_back(v);
    rest.remove_prefix(12);
    while (rest.substr(0, 2) == "  ") {
        if (!hex8(rest.substr(2, 10), v) || rest.substr(12, 2) != "\r\n") return {};
        addresses.push_back(v);
        rest.remove_prefix(14);
    }
    // The report closes with an empty line, and there must be at least one listed call besides the
    // failing address.
    if (rest != "\r\n" || addresses.size() < 2) return {};
    return addresses;
}

bool IsRuntimeErrorReport(const std::string& output, int code) { return !ReportAddresses(output, code).empty(); }

// What a front end says after the run, in plain English: the report's line
// and the problem's, joined.
std::string Explained(int code, const std::string& output) {
    // The third argument is the current folder, where the explanation finds details that the
    // output lacks, such as the file's size. It must therefore be called while the case's files
    // are still in place.
    return diagnosis::ExplanationLines(diagnosis::ExplainRun(code, output, "."), "", "");
}

const std::string ShortTexture = " bytes, where the program reads 81920 (five textures of 128 by 128 palette indices)\n";
const std::string NotJasc = "3.pal is not a JASC palette: its first line is ";
const std::string WantsJasc = ", where the program wants exactly \"JASC-PAL\"";
const std::string Refused = "that was the program's report of a refused file operation (error ";

struct Outcome {
    int code;
    RecordingHost host;
};

Outcome RunProgramHere() {
    Outcome r;
    r.code = pc::RunPc(r.host, pc::AdapterConfig{}, &StartProgram);
    return r;
}

// Runs fn as if it were the program. When fn returns, the run ends with code 0; when a loader in
// it fails, the run ends there with the loader's own code and the exit below is not reached.
template <typename Fn>
Outcome RunPiece(Fn fn) {
    // The lambda given to RunPc captures nothing, just as StartProgram carries no data, so it
    // reaches fn through this static pointer. It is set again on each call and points to a
    // parameter, which lives until RunPc has returned.
    static Fn* body;
    body = &fn;
    Outcome r;
    r.code = pc::RunPc(r.host, pc::AdapterConfig{}, [] {
        (*body)();
        pc::ExitProgram(0);
    });
    return r;
}

TEST(TextureLibrary, FileSizes) {
    struct Case {
        std::size_t size;
        int code;
        std::string output;
        std::string explained;  // what a front end says after it
    };
    // The limit is tried from both sides: 81920 bytes load, one byte fewer is refused, and 5000
    // bytes more are accepted with the surplus ignored.
    const Case cases[] = {
        {81920, 0, "", ""},
        {81920 + 5000, 0, "", ""},
        {81919, 1, ShortTextureLines, "texlib3.raw is too short: 81919" + ShortTexture},
        {16384, 1, ShortTextureLines, "texlib3.raw is too short: 16384" + ShortTexture},
        {0, 1, ShortTextureLines, "texlib3.raw is too short: 0" + ShortTexture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WorkFolder folder;
        folder.WriteDataFiles();
        std::string bytes = PatternTextures(c.size);
        WriteFile("texlib3.raw", bytes);
        // Clears what an earlier case loaded, so that the comparison below cannot succeed on old
        // contents.
        std::memset(TextureLibrary, 0, sizeof TextureLibrary);
        Outcome r = RunProgramHere();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.host.output, c.output);
        EXPECT_EQ(Explained(r.code, r.host.output), c.explained);
        if (c.code == 0) {
            EXPECT_EQ(0, std::memcmp(TextureLibrary, bytes.data(), sizeof TextureLibrary));
            EXPECT_EQ(r.host.frames.size(), 1u);
        } else {
            EXPECT_TRUE(r.host.modeChanges.empty());  // still in text mode
        }
    }
}

TEST(TextureLibrary, TexelAddressing) {
    WorkFolder folder;
    // All texels are 0 but three, whose values differ, so a mix-up of rows and columns or a wrong
    // texture stride shows as a wrong number: texture 3 starts at 3 * 16384 = 49152.
    std::string bytes(81920, '\0');
    bytes[49152] = 3;  // texture 3, row 0, column 0
    bytes[127] = 1;    // texture 0, row 0, column 127
    bytes[128] = 2;    // texture 0, row 1, column 0
    WriteFile("texlib3.raw", bytes);
    Outcome r = RunPiece([] { LoadTextureLibrary("texlib3.raw"); });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(TextureLibrary[3 * 16384 + 0 * 128 + 0], 3);
    EXPECT_EQ(TextureLibrary[0 * 16384 + 0 * 128 + 127], 1);
    EXPECT_EQ(TextureLibrary[0 * 16384 + 1 * 128 + 0], 2);
}

TEST(TextureLibrary, RefusedOpens) {
    struct Case {
        const char* what;
        const char* name;
        int code;
    };
    // The code depends on what is wrong with the path: 2 when only the last name is missing, 3
    // when a folder on the way is missing or is a plain file, 5 when the name exists but is not
    // something the loader opens.
    const Case cases[] = {
        {"missing file", "texlib3.raw", 2},
        {"missing folder", "nowhere/texlib3.raw", 3},
        {"a file where a folder should be", "plain/texlib3.raw", 3},
        {"a folder in the file's place", "folder", 5},
        // A device could feed a line without end; only files and pipes open.
        {"a device", "/dev/zero", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        WriteFile("plain", "x");
        fs::create_directory("folder");
        static const char* name;
        // Assigned apart from the declaration, because a static's initializer runs once and would
        // keep the first case's name for all the others.
        name = c.name;
        Outcome r = RunPiece([] { LoadTextureLibrary(name); });
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(IsRuntimeErrorReport(r.host.output, c.code)) << r.host.output;
    }
}

TEST(TextureLibrary, MissingFileStopsTheProgramInTextMode) {
    WorkFolder folder;
    // Only the palette is there, so the run stops at the texture library, before any switch to
    // graphics.
    WriteFile("3.pal", PatternPalette());
    Outcome r = RunProgramHere();
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(IsRuntimeErrorReport(r.host.output, 2)) << r.host.output;
    EXPECT_TRUE(r.host.modeChanges.empty());
    EXPECT_EQ(Explained(r.code, r.host.output), Refused + "2: file not found)\ntexlib3.raw is missing\n");
}

// The report names the failing call inside the texture loader, then its
// callers: real addresses of this program's code.
TEST(TextureLibrary, ReportShowsCodeAddresses) {
    WorkFolder folder;
    Outcome r = RunProgramHere();
    std::string out = r.host.output;
    std::vector<std::uintptr_t> addresses = ReportAddresses(out, 2);
    ASSERT_FALSE(addresses.empty()) << out;
    std::uintptr_t at = addresses[0];
    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&LoadTextureLibrary), &info));
    // The report gives places relative to where the program was loaded, so the load base is taken
    // off the function pointers before comparing.
    auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    std::uintptr_t loader = reinterpret_cast<std::uintptr_t>(&LoadTextureLibrary) - base;
    // A call inside the loader lies past its first byte; 4096 bytes is the room allowed for the
    // function's length, here and for the caller below.
    EXPECT_GT(at, loader);
    EXPECT_LT(at, loader + 4096);
    std::uintptr_t body = reinterpret_cast<std::uintptr_t>(&RunProgram) - base;
    bool callerListed = false;
    // Starts at 1 because entry 0 is the failing place itself, not a caller.
    for (std::size_t i = 1; i < addresses.size(); ++i)
        callerListed = callerListed || (addresses[i] > body && addresses[i] < body + 4096);
    EXPECT_TRUE(callerListed) << out;
}

// A read-only install of the data loads. Root may write anything, so as
// root the program runs as an ordinary user for this.
TEST(TextureLibrary, ReadOnlyFileLoads) {
    WorkFolder folder;
    folder.WriteDataFiles();
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions("texlib3.raw", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions("3.pal", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Giving up root cannot be undone within a process, so a child does it and the other tests
    // keep their rights.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. Exit
        // code 100 tells a failed switch of user from a failed load, which gives 101.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        RecordingHost host;
        int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
        // _exit leaves without running destructors or exit handlers, so the child neither cleans
        // up the folder the parent still uses nor reports test results of its own.
        _exit(code == 0 && host.output.empty() && host.frames.size() == 1 ? 0 : 101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Palette files: the 256 entry lines after the header, the version line and
// the count line.
std::string PaletteFile(const std::vector<std::string>& firstEntries, const std::string& eol = "\r\n",
                        const std::string& header = "JASC-PAL", const std::string& count = "256",
                        std::size_t entries = 256) {
    // Entry i is \"i 0 252\" unless firstEntries replaces it, so an untouched entry is easy to
    // foretell: 200 gives 50, 0, 63 after the division by 4. With entries below 256 the file
    // simply ends early.
    std::string text = header + eol + "0100" + eol + count + eol;
    for (std::size_t i = 0; i < entries; ++i)
        text += (i < firstEntries.size() ? firstEntries[i] : std::to_string(i) + " 0 252") + eol;
    return text;
}

struct Entry {
    int index;
    u8 r, g, b;
};

TEST(Palette, EntryLines) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<Entry> expected;
    };
    const std::string longLine = "40 80 120 " + std::string(290, '9');
    // The header takes 21 bytes: this line's CR is the last byte of the
    // reader's first 16384-byte buffer and its LF the first of the next.
    const std::string straddling = "40 80 120 " + std::string(16362 - 10, '9');
    // Expected components are the low byte of the number divided by 4: 255 gives 63, and 300 wraps
    // to 44 and gives 11. Blanks separate the numbers, in any count, and a tab is skipped only at
    // the start of a line; inside a token it spoils the token. A malformed token counts as 0 and
    // leaves its neighbours alone, so \"12a 8 4\" gives 0, 2, 1. A $ marks hexadecimal and a %
    // binary. However long a line is, the next entry starts after its end.
    const Case cases[] = {
        {"CR LF", PaletteFile({"255 255 255", "4 8 12", "1 2 3"}),
         {{0, 63, 63, 63}, {1, 1, 2, 3}, {2, 0, 0, 0}, {255, 63, 0, 63}}},
        {"LF", PaletteFile({"255 128 0"}, "\n"), {{0, 63, 32, 0}, {200, 50, 0, 63}}},
        {"CR alone", PaletteFile({"255 128 0"}, "\r"), {{0, 63, 32, 0}, {255, 63, 0, 63}}},
        {"count line ignored", PaletteFile({}, "\r\n", "JASC-PAL", "16"), {{255, 63, 0, 63}, {16, 4, 0, 63}}},
        {"256 and 300", PaletteFile({"256 300 0"}), {{0, 0, 11, 0}}},
        {"stray character", PaletteFile({"12a 8 4", "8 4x 4"}), {{0, 0, 2, 1}, {1, 2, 0, 1}}},
        {"a 300-character line", PaletteFile({longLine, "4 8 12"}), {{0, 10, 20, 30}, {1, 1, 2, 3}}},
        {"CR LF across a buffer's end", PaletteFile({straddling, "4 8 12"}), {{0, 10, 20, 30}, {1, 1, 2, 3}, {2, 0, 0, 63}}},
        {"a line of 100000 characters", PaletteFile({"4 8 12 " + std::string(100000, '7'), "8 4 4"}),
         {{0, 1, 2, 3}, {1, 2, 1, 1}, {255, 63, 0, 63}}},
        {"two blanks", PaletteFile({"16  32 64"}), {{0, 4, 8, 16}}},
        {"leading blank", PaletteFile({" 16 32 64"}), {{0, 4, 8, 16}}},
        {"a tab inside a token", PaletteFile({"16\t32 64 128"}), {{0, 0, 16, 32}}},
        {"a leading tab is skipped", PaletteFile({"\t16 32 64"}), {{0, 4, 8, 16}}},
        {"fourth number ignored", PaletteFile({"16 32 64 128", "4 8 12 "}), {{0, 4, 8, 16}, {1, 1, 2, 3}}},
        {"hexadecimal and binary", PaletteFile({"$FF $10 %1000", "$a0 +$20 %0"}), {{0, 63, 4, 2}, {1, 40, 8, 0}}},
        {"signs", PaletteFile({"+20 -20 -0", "$ % +"}), {{0, 5, 0, 0}, {1, 0, 0, 0}}},
        {"bad digits of the base", PaletteFile({"$FG %102 0x10"}), {{0, 0, 0, 0}}},
        // Numbers beyond 32 bits are as malformed as a stray character.
        {"32-bit limit", PaletteFile({"4294967295 4294967296 99999999999999"}), {{0, 63, 0, 0}}},
        // Fields missing from a line read as 0, never as a longer line's rest.
        {"short lines", PaletteFile({"100 200 240", "12 24", "", "8"}),
         {{0, 25, 50, 60}, {1, 3, 6, 0}, {2, 0, 0, 0}, {3, 2, 0, 0}}},
        {"file ends after three entries", PaletteFile({"40 80 120", "4 8 12", "255 0 255"}, "\r\n", "JASC-PAL", "256", 3),
         {{0, 10, 20, 30}, {2, 63, 0, 63}, {3, 0, 0, 0}, {255, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        // The extra lines show that reading stops after 256 entries. In the three-entry case the
        // first of them is read as entry 3, and since none of its words is a number, that entry is
        // expected to be 0.
        WriteFile("3.pal", c.file + "garbage after the entries\r\n\x01\x02\xff\r\n");
        // 0x77 is 119, above the largest component of 63, so an entry the loader left alone cannot
        // pass for a loaded one.
        std::memset(Palette, 0x77, sizeof Palette);
        Outcome r = RunPiece([] { LoadPalette("3.pal"); });
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.host.output, "");
        for (const Entry& e : c.expected) {
            SCOPED_TRACE(e.index);
            EXPECT_EQ(Palette[e.index][0], e.r);
            EXPECT_EQ(Palette[e.index][1], e.g);
            EXPECT_EQ(Palette[e.index][2], e.b);
        }
        // Uploaded once, whole, after reading.
        const auto& writes = pc::CurrentMachine().portWrites;
        // One write to choose the starting entry, then 256 * 3 = 768 components.
        ASSERT_EQ(writes.size(), 769u);
        EXPECT_EQ(0, std::memcmp(pc::CurrentMachine().dac, Palette, 768));
    }
}

TEST(Palette, HeaderMustBeExact) {
    struct Case {
        std::string header;
        std::string explained;  // what a front end says after the program's lines
    };
    // Each header misses by a different kind of slip, and the program's answer is the same for
    // all; only the explanation tells them apart. It adds a hint for wrong case, blanks and a
    // byte-order mark, writes unprintable bytes as \\x escapes, and cuts a long line after 40
    // characters: \"P3 \" and 37 of the 60 nines.
    const Case cases[] = {
        {"jasc-pal", NotJasc + "\"jasc-pal\"" + WantsJasc + " (in capitals)\n"},
        {" JASC-PAL", NotJasc + "\" JASC-PAL\"" + WantsJasc + " (with no blank before or after it)\n"},
        {"JASC-PAL ", NotJasc + "\"JASC-PAL \"" + WantsJasc + " (with no blank before or after it)\n"},
        {"\xEF\xBB\xBFJASC-PAL", NotJasc + "\"\\xEF\\xBB\\xBFJASC-PAL\"" + WantsJasc +
                                     " (with no byte-order mark before it)\n"},
        {"JASC-PAL2", NotJasc + "\"JASC-PAL2\"" + WantsJasc + "\n"},
        {"", NotJasc + "\"\"" + WantsJasc + "\n"},
        {"P3 " + std::string(60, '9'), NotJasc + "\"P3 " + std::string(37, '9') + "...\"" + WantsJasc + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        WorkFolder folder;
        WriteFile("3.pal", PaletteFile({}, "\r\n", c.header));
        Outcome r = RunPiece([] { LoadPalette("3.pal"); });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.host.output, BadPaletteLines);
        EXPECT_TRUE(pc::CurrentMachine().portWrites.empty());  // nothing uploaded
        EXPECT_EQ(Explained(r.code, r.host.output), c.explained);
    }
    WorkFolder folder;
    // An empty file gets the same lines from the program as a wrong header, but an explanation of
    // its own.
    WriteFile("3.pal", "");
    Outcome r = RunPiece([] { LoadPalette("3.pal"); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.host.output, BadPaletteLines);
    EXPECT_EQ(Explained(r.code, r.host.output),
              "3.pal is empty, where the program wants a JASC palette (a first line \"JASC-PAL\")\n");
}

TEST(Palette, FailuresLeaveTheGraphicsMode) {
    struct Case {
        const char* what;
        int code;
        bool report;
        std::string explained;  // what a front end says after the program's lines
    };
    const Case cases[] = {
        {"bad header", 1, false, NotJasc + "\"JASC\"" + WantsJasc + "\n"},
        {"missing", 2, true, Refused + "2: file not found)\n3.pal is missing\n"},
        {"a folder", 5, true, Refused + "5: access denied)\n3.pal is a folder, not a file\n"},
        {"a link to nothing", 2, true, Refused + "2: file not found)\n3.pal is a symbolic link to a file that is missing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        // A good texture library takes the run past the first loader, so that the palette is what
        // fails.
        WriteFile("texlib3.raw", PatternTextures());
        if (c.code == 1) WriteFile("3.pal", "JASC\r\n");
        if (c.code == 5) fs::create_directory("3.pal");
        // Code 2 is shared with the missing file, so the case is told by its text; string_view
        // compares the characters, where comparing the pointers would not.
        if (std::string_view(c.what) == "a link to nothing") fs::create_symlink("gone.pal", "3.pal");
        Outcome r = RunProgramHere();
        EXPECT_EQ(r.code, c.code);
        if (c.report) {
            EXPECT_TRUE(IsRuntimeErrorReport(r.host.output, c.code)) << r.host.output;
        } else {
            EXPECT_EQ(r.host.output, BadPaletteLines);
        }
        // Graphics were switched on once and no change back was recorded, and no frame was shown.
        EXPECT_EQ(r.host.modeChanges, std::vector<bool>{true});
        EXPECT_TRUE(r.host.frames.empty());
        EXPECT_EQ(Explained(r.code, r.host.output), c.explained);
    }
}

// The program reads entry lines that are not three numbers its own way and
// says nothing; after a run that went on, a front end says what they are.
TEST(Palette, EntryLinesThatAreNotThreeNumbersGetANote) {
    struct Case {
        const char* what;
        std::string file;
        std::string note;
    };
    const std::string notThree = ", is not three numbers from 0 to 255 with one blank between them";
    const std::string quiet = ": the program takes what it can from such a line and says nothing\n";
    // Lines after the 259th are never read: anything goes there.
    auto more = [](std::string file) { return file + "anything after the entries\r\n"; };
    const Case cases[] = {
        {"good lines", more(PaletteFile({"255 255 255", "0 0 0", "007 8 12"})), ""},
        {"good lines ended by LF", more(PaletteFile({"255 128 0"}, "\n")), ""},
        {"good lines ended by CR", more(PaletteFile({"255 128 0"}, "\r")), ""},
        {"the count line is not looked at", more(PaletteFile({}, "\r\n", "JASC-PAL", "sixteen")), ""},
        {"a stray character", more(PaletteFile({"4 8 12", "12a 8 4"})), "3.pal line 5, \"12a 8 4\"" + notThree + quiet},
        {"256", more(PaletteFile({"256 0 0"})), "3.pal line 4, \"256 0 0\"" + notThree + quiet},
        {"two blanks, and more", more(PaletteFile({"16  32 64", "1 2", "1 2 3 4", "\t1 2 3"})),
         "3.pal line 4, \"16  32 64\"" + notThree + " (nor are 3 more of its colour lines)" + quiet},
        {"hexadecimal", more(PaletteFile({"$FF 0 0"})), "3.pal line 4, \"$FF 0 0\"" + notThree + quiet},
        {"a blank after the third number", more(PaletteFile({"1 2 3 "})), "3.pal line 4, \"1 2 3 \"" + notThree + quiet},
        {"three entries", PaletteFile({}, "\r\n", "JASC-PAL", "256", 3),
         "3.pal holds 3 of its 256 colour lines: the program shows the missing colours as black\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        WriteFile("3.pal", c.file);
        Outcome r = RunPiece([] { LoadPalette("3.pal"); });
        // The odd lines do not fail the run or print anything; they show only in the explanation.
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.host.output, "");
        EXPECT_EQ(Explained(r.code, r.host.output), c.note);
    }
}

}  // namespace
