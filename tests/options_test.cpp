// The option parser the programs share: how it reads a command line, and
// how --help lists a table.
#include <gtest/gtest.h>

#include "cmdline/options.h"

namespace {

// Feeds argument lists and option tables to the cmdline functions and compares the results with
// exact text. Both parsing tests read this table, which mixes options with and without a value, an
// alias on either kind, and one that ends the parse. Parse gives the options and operands, or
// nothing and a text in error, so success is checked before the result is looked into.
constexpr cmdline::Option Table[] = {
    {.name = "--keys", .value = "KEYS", .help = "key presses"},
    {.name = "-o", .value = "OUTDIR", .help = "the folder", .alias = "--output"},
    {.name = "--force", .help = "replace files"},
    {.name = "--help", .help = "show this text", .alias = "-h", .stops = true},
};

// A command line, and what it reads as: the options given, in order, as
// "name=value", and the operands; or the error.
struct Line {
    std::vector<std::string> args;
    bool operands;
    std::vector<std::string> options, taken;
    std::string error;
};

// A value is taken from the next argument whatever it looks like, so --keys --force is one option.
// Only the first = splits, and a short name does not split at all. Once --help is read, --bogus
// goes unnoticed. The first -- ends the options only where operands are allowed; a second one is
// an operand.
TEST(Options, ReadsACommandLine) {
    const Line lines[] = {
        {{"--keys", "up", "--keys=down"}, false, {"--keys=up", "--keys=down"}, {}, ""},
        {{"--keys", "--force"}, false, {"--keys=--force"}, {}, ""},
        {{"--keys="}, false, {"--keys="}, {}, ""},
        {{"--keys=a=b"}, false, {"--keys=a=b"}, {}, ""},
        {{"-o", "x", "--output", "y", "--output=z"}, false, {"-o=x", "-o=y", "-o=z"}, {}, ""},
        {{"-o=x"}, false, {}, {}, "unknown option \"-o=x\""},
        {{"--force", "--help", "--bogus"}, false, {"--force=", "--help="}, {}, ""},
        {{"-h"}, false, {"--help="}, {}, ""},
        {{"--bogus=1"}, false, {}, {}, "unknown option \"--bogus\""},
        {{"--keys"}, false, {}, {}, "--keys needs a value"},
        {{"--force=yes"}, false, {}, {}, "--force takes no value"},
        {{"walk"}, false, {}, {}, "unknown argument \"walk\""},
        {{"-"}, false, {}, {}, "unknown argument \"-\""},
        {{""}, false, {}, {}, "unknown argument \"\""},
        {{"--"}, false, {}, {}, "unknown option \"--\""},
        {{"a", "--force", "-", "b"}, true, {"--force="}, {"a", "-", "b"}, ""},
        {{"a", "--", "--force", "--"}, true, {}, {"a", "--force", "--"}, ""},
        {{"", "--keys", "x"}, true, {"--keys=x"}, {""}, ""},
    };
    for (const Line& line : lines) {
        std::string shown;
        // Brackets keep an empty argument visible in the trace: "", --keys, x shows as
        // [][--keys][x].
        for (const std::string& a : line.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        std::string error;
        auto parsed = cmdline::Parse({Table, line.operands}, line.args, error);
        if (!line.error.empty()) {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(error, line.error);
            continue;
        }
        ASSERT_TRUE(parsed) << error;
        std::vector<std::string> options;
        // An option goes by its name in the table, however it was written: -h comes out as --help=
        // with an empty value.
        for (const cmdline::Given& g : parsed->options) options.push_back(std::string(g.option->name) + "=" + g.value);
        EXPECT_EQ(options, line.options);
        EXPECT_EQ(parsed->operands, line.taken);
    }
}

// --output and -o are one option, so b, given last, is the value under either name.
TEST(Options, TheLastValueGivenCounts) {
    std::string error;
    auto parsed = cmdline::Parse({Table}, {"--output", "a", "--keys", "k", "-o", "b"}, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->Value("-o"), "b");
    EXPECT_EQ(parsed->Value("--output"), "b");
    EXPECT_EQ(parsed->Value("--keys"), "k");
    EXPECT_EQ(parsed->Value("--force"), std::nullopt);
    EXPECT_TRUE(parsed->Has("--keys"));
    EXPECT_FALSE(parsed->Has("--help"));
}

TEST(Options, HelpListsTheTable) {
    constexpr cmdline::Option listed[] = {
        {.name = "--png", .value = "DIR", .help = "write every frame\nas DIR/frame-NNNN.png"},
        {.name = "--keys-file", .value = "FILE", .help = "keys from a file"},
        {.name = "--long", .help = "fits"},
        {.name = "--hidden", .unlisted = true},
        {.name = "--help", .listed = "--help, --version"},
    };
    // Help starts at column 18. "  --png DIR" is 11 wide and gets 7 spaces; "  --keys-file FILE"
    // fills all 18, so its help moves to the next line.
    EXPECT_EQ(cmdline::Listing(listed, 18),
              "  --png DIR       write every frame\n"
              "                  as DIR/frame-NNNN.png\n"
              "  --keys-file FILE\n"
              "                  keys from a file\n"
              "  --long          fits\n"
              "  --help, --version\n");
    // The synopsis goes by name, not by the listed text, so --version does not show.
    EXPECT_EQ(cmdline::Synopsis(listed), " [--png DIR] [--keys-file FILE] [--long] [--help]");
}

TEST(Options, ErrorLines) {
    EXPECT_EQ(cmdline::ErrorLines("pillars-snap", "--keys needs a value"),
              "pillars-snap: --keys needs a value (see pillars-snap --help)\n");
    EXPECT_EQ(cmdline::ErrorLines("pillars", "unknown option \"-x\"", "Usage: pillars [--help]\n"),
              "pillars: unknown option \"-x\"\nUsage: pillars [--help]\n");
}

}  // namespace
