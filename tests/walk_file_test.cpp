// Walk files: read, recorded, played; and pillars-snap's --keys-file and
// --map, run as a user runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "walks/key_tokens.h"
#include "walks/walk_file.h"
#include "pc_test_support.h"
#include "run_program.h"

using namespace testing_pc;
namespace fs = std::filesystem;
using walks::ScriptedKey;

namespace {

// Checks the text form of a walk from both ends: key tokens and recorder output are parsed back
// and compared with the presses they came from, and pillars-snap is run as a separate process on
// the same kind of text. Presses go through WalkRecorder or WalkFile into text, ParseWalk or
// ReadWalkFile turns the text into counted keys, and ExpandKeys or WalkPlayer unrolls those into
// single presses. File names are relative, so a test that leaves files behind makes its WorkFolder
// first, and its later steps build on files written by earlier ones. Expected texts are spelled
// out in full, so a change in wording or layout shows up here.
const pc::KeyPress Up = pc::KeyPress::Extended(72), Down = pc::KeyPress::Extended(80),
                   Left = pc::KeyPress::Extended(75), Right = pc::KeyPress::Extended(77);

std::string ReadAll(const fs::path& path) { return testing_run::ReadFile(path); }

using Result = testing_run::ProgramRun;

Result Snap(const std::vector<std::string>& args) { return testing_run::RunProgram(PILLARS_SNAP, args); }

// The codes the program reads from a list of presses.
std::vector<int> Codes(const std::vector<pc::KeyPress>& presses) {
    // Joining the codes loses where one press ends and the next begins: Extended(72) and Char(0)
    // followed by Char(72) both give 0, 72. Tests that care about the boundaries compare sizes or
    // use SameKey as well.
    std::vector<int> codes;
    for (const pc::KeyPress& k : presses) codes.insert(codes.end(), k.codes, k.codes + k.count);
    return codes;
}

// A text that fails to parse marks the test as failed but does not stop it; the caller goes on
// with an empty list. So a test that expects no presses still can't pass on a parse error.
std::vector<pc::KeyPress> Parsed(const std::string& text) {
    std::string error;
    auto keys = walks::ParseWalk(text, error);
    EXPECT_TRUE(keys) << error;
    return keys ? walks::ExpandKeys(*keys) : std::vector<pc::KeyPress>{};
}

TEST(WalkFile, CommentsBlanksAndLineBreaks) {
    // One sample mixes a byte order mark, both kinds of line break, a leading tab, a comment stuck
    // to its token and a last line with no break. The tokens * and **2 are the star key once and
    // twice, since only a star after a key's name starts a count.
    std::string walk =
        "\xEF\xBB\xBF# a walk\r\n"
        "up*3   # three steps\r\n"
        "\n"
        "\t right right#no blank before the comment\n"
        "code:0 ext:59 * **2 esc\n"
        "# the end, with no line break after it";
    std::string error;
    auto keys = walks::ParseKeys("up*3 right right code:0 ext:59 * **2 esc", error);
    ASSERT_TRUE(keys) << error;
    EXPECT_EQ(Codes(Parsed(walk)), Codes(walks::ExpandKeys(*keys)));
    // 3 up, 2 right, code:0, ext:59, 1 star, 2 stars and esc make 11. The count catches presses
    // merged or split in a way that the joined codes above would hide.
    EXPECT_EQ(Parsed(walk).size(), 11u);
    EXPECT_TRUE(Parsed("").empty());
    EXPECT_TRUE(Parsed("# nothing\n\n   \n").empty());
    // A count of zero is legal and gives no press; it is not a bad repeat count.
    EXPECT_TRUE(Parsed("up*0\n").empty());
}

// Malformed walk files: the line named, the token quoted.
struct BadLine {
    std::string text;
    // Counted from 1, with blank and comment lines included, so it matches what an editor shows.
    int line;
    std::string token;  // as the message quotes it
    // Stands between the line number and the token in the message.
    std::string why;
};

// The expected tokens also fix how a message quotes odd input: bytes outside plain printable text
// appear as \x and two hex digits, so an escape sequence can't reach the terminal, and a token of
// 100 letters is cut to 40 and three dots. A \r\n pair ends one line, not two. Only one byte order
// mark is skipped; a second one belongs to the token.
const BadLine BadLines[] = {
    {"upp\n", 1, "\"upp\"", "unknown key token"},
    {"up\nup\nright left foo\n", 3, "\"foo\"", "unknown key token"},
    {"# fine\n\n  right*x\n", 3, "\"right*x\"", "bad repeat count in key token"},
    {"up\r\ndown\r\nzz\r\n", 3, "\"zz\"", "unknown key token"},
    {"code:256", 1, "\"code:256\"", "unknown key token"},
    {"up\next:-1 # a comment\n", 2, "\"ext:-1\"", "unknown key token"},
    {"up*\n", 1, "\"up*\"", "bad repeat count in key token"},
    {"up*1000000001\n", 1, "\"up*1000000001\"", "bad repeat count in key token"},
    {"\n\n\n\nab", 5, "\"ab\"", "unknown key token"},
    {"up\n\xc3\xa9\n", 2, "\"\\xc3\\xa9\"", "unknown key token"},
    {"\x1b[31m\n", 1, "\"\\x1b[31m\"", "unknown key token"},
    {"left\x01right", 1, "\"left\\x01right\"", "unknown key token"},
    {"up\n" + std::string(100, 'u'), 2, "\"" + std::string(40, 'u') + "...\"", "unknown key token"},
    {"\xEF\xBB\xBF\xEF\xBB\xBFup", 1, "\"\\xef\\xbb\\xbfup\"", "unknown key token"},
};

TEST(WalkFile, BadLinesAreNamed) {
    for (const BadLine& b : BadLines) {
        SCOPED_TRACE(b.text);
        std::string error;
        EXPECT_FALSE(walks::ParseWalk(b.text, error));
        EXPECT_EQ(error, "line " + std::to_string(b.line) + ": " + b.why + " " + b.token);
    }
}

TEST(WalkFile, PillarsSnapRefusesABadFileAndStartsNothing) {
    WorkFolder folder;
    folder.WriteDataFiles();
    for (const BadLine& b : BadLines) {
        SCOPED_TRACE(b.text);
        WriteFile("walk.txt", b.text);
        // Every kind of output is asked for, so that the checks below prove the walk is read and
        // refused before a sums file or a folder is made. The cases share one folder, so an output
        // left by one of them would fail the later ones too.
        Result r = Snap({"--keys-file", "walk.txt", "--sums", "sums.txt", "--png", "shots", "--map", "maps"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pillars-snap: walk.txt: line " + std::to_string(b.line) + ": " + b.why + " " + b.token + "\n");
        EXPECT_FALSE(fs::exists("sums.txt"));
        EXPECT_FALSE(fs::exists("shots"));
        EXPECT_FALSE(fs::exists("maps"));
    }
    Result missing = Snap({"--keys-file", "no-such-walk.txt", "--sums", "sums.txt"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "pillars-snap: no-such-walk.txt: No such file or directory\n");
    // A folder does exist, so looking for the name alone would let it through. It has to be
    // refused like a missing file, with the system's own reason after the name.
    fs::create_directory("a-folder");
    Result folderWalk = Snap({"--keys-file", "a-folder"});
    EXPECT_EQ(folderWalk.code, 2);
    EXPECT_EQ(folderWalk.err, "pillars-snap: a-folder: Is a directory\n");
    EXPECT_FALSE(fs::exists("sums.txt"));
}

TEST(WalkFile, PillarsSnapPlaysTheFileThenTheKeys) {
    WorkFolder folder;
    folder.WriteDataFiles();
    WriteFile("walk.txt", "# to the pillars\nup*5\nright*2 # and turn\n");
    ASSERT_EQ(Snap({"--keys-file", "walk.txt", "--keys", "down", "--sums", "file.txt"}).code, 0);
    ASSERT_EQ(Snap({"--keys", "up*5 right*2 down", "--sums", "keys.txt"}).code, 0);
    EXPECT_EQ(ReadAll("file.txt"), ReadAll("keys.txt"));
    std::string sums = ReadAll("file.txt");
    // 5 up, 2 right and the down from --keys are 8 presses; with the first frame, drawn before any
    // key, that makes 9 lines.
    EXPECT_EQ(std::count(sums.begin(), sums.end(), '\n'), 9);
    Result help = Snap({"--help"});
    for (const char* word : {"--keys-file", "--map", "# starting a comment"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// Every single code and every extended key has a token that reads back as
// itself.
TEST(KeyToken, EveryPressReadsBack) {
    // The two kinds overlap in number but not in meaning: Char(27) is esc while Extended(27) is
    // ext:27, so each code is tried as both.
    for (int code = 0; code < 256; ++code)
        for (pc::KeyPress key : {pc::KeyPress::Char(static_cast<std::uint8_t>(code)),
                                 pc::KeyPress::Extended(static_cast<std::uint8_t>(code))}) {
            std::string token = walks::KeyToken(key), error;
            SCOPED_TRACE(token);
            auto back = walks::ParseKeyToken(token, error);
            ASSERT_TRUE(back) << error;
            EXPECT_TRUE(walks::SameKey(back->key, key));
            EXPECT_EQ(back->count, 1u);
            // Nothing a walk file would read otherwise: no blank, no #.
            EXPECT_EQ(token.find_first_of(" \t\r\n#"), std::string::npos);
        }
    EXPECT_EQ(walks::KeyToken(Up), "up");
    EXPECT_EQ(walks::KeyToken(pc::KeyPress::Char(27)), "esc");
    // A bare # would start a comment and swallow the rest of the line, so this key is written by
    // its number.
    EXPECT_EQ(walks::KeyToken(pc::KeyPress::Char('#')), "code:35");
    EXPECT_EQ(walks::KeyToken(pc::KeyPress::Char(0)), "code:0");
    EXPECT_EQ(walks::KeyToken(pc::KeyPress::Extended(59)), "ext:59");
    // The walk starting again is no key, and a token of its own.
    EXPECT_EQ(walks::KeyToken(walks::RestartPress), "restart");
    std::string error;
    auto restart = walks::ParseKeyToken("restart*2", error);
    ASSERT_TRUE(restart) << error;
    EXPECT_TRUE(walks::IsRestart(restart->key));
    EXPECT_EQ(restart->count, 2u);
    // RestartPress has to stay apart from all 512 presses tried above, or a key from the keyboard
    // could be taken for the walk starting again.
    for (int code = 0; code < 256; ++code)
        EXPECT_FALSE(walks::IsRestart(pc::KeyPress::Char(static_cast<std::uint8_t>(code))) ||
                     walks::IsRestart(pc::KeyPress::Extended(static_cast<std::uint8_t>(code))));
    // Token names are matched with their case, so a capital letter makes an unknown token.
    EXPECT_FALSE(walks::ParseKeyToken("Restart", error));
}

TEST(WalkRecorder, OneRunALineReadBackExactly) {
    std::vector<pc::KeyPress> presses;
    auto add = [&](pc::KeyPress k, int n) { presses.insert(presses.end(), n, k); };
    add(Up, 12);
    add(Right, 3);
    // The same key as the first run, but not next to it: it has to get a line of its own, as
    // joining it to up*12 would change the order.
    add(Up, 1);
    add(pc::KeyPress::Char(0), 1);  // a lone code 0
    // Starts with a code 0 right after a lone code 0. The recorder has to keep them as code:0 and
    // ext:59, and not pair the two zeros.
    add(pc::KeyPress::Extended(59), 2);
    add(pc::KeyPress::Char('#'), 1);
    add(pc::KeyPress::Char('*'), 3);
    add(pc::KeyPress::Char(' '), 1);
    add(pc::KeyPress::Char(13), 1);
    add(pc::KeyPress::Char(255), 2);
    add(pc::KeyPress::Extended(27), 1);
    add(pc::KeyPress::Char('a'), 1);
    add(walks::RestartPress, 2);
    add(Down, 1);
    add(pc::KeyPress::Char(27), 1);

    walks::WalkRecorder recorder;
    EXPECT_EQ(recorder.Text(), walks::WalkRecorder::DefaultHeader);
    for (const pc::KeyPress& k : presses) {
        // A repeated press may rewrite the last line, as up becomes up*2, but nothing above it.
        // LastLineStart marks where that line begins, so a copy on disk needs only its tail
        // replaced.
        std::string before = recorder.Text().substr(0, recorder.LastLineStart());
        recorder.Press(k);
        // What came before the last line never changes.
        ASSERT_EQ(recorder.Text().compare(0, before.size(), before), 0);
    }
    std::vector<pc::KeyPress> back = Parsed(recorder.Text());
    ASSERT_EQ(back.size(), presses.size());
    for (std::size_t i = 0; i < presses.size(); ++i) EXPECT_TRUE(walks::SameKey(back[i], presses[i])) << i;
    EXPECT_EQ(recorder.Text(), std::string(walks::WalkRecorder::DefaultHeader) +
                                   "up*12\nright*3\nup\ncode:0\next:59*2\ncode:35\n**3\nspace\nenter\n"
                                   "code:255*2\next:27\na\nrestart*2\ndown\nesc\n");

    // Two codes that are not an extended key: the same codes, as two.
    walks::WalkRecorder odd("");
    // The first code isn't 0, so these pairs are not extended keys and are recorded code by code.
    // Runs then join across presses: 5, 7 followed by 7, 7 gives code:5 and code:7*3. The press
    // boundaries are lost, but the codes the program reads are the same.
    odd.Press(pc::KeyPress{2, {5, 7}});
    odd.Press(pc::KeyPress{2, {7, 7}});
    EXPECT_EQ(odd.Text(), "code:5\ncode:7*3\n");
    EXPECT_EQ(Codes(Parsed(odd.Text())), (std::vector<int>{5, 7, 7, 7}));
}

// A new header of another length moves the start of the last line. If that offset were not moved
// with it, the next press of the same key would overwrite the wrong part of the text.
TEST(WalkRecorder, ANewHeaderKeepsTheKeysAndTheRunThatGrows) {
    walks::WalkRecorder recorder("# walked in one level");
    recorder.Press(Up);
    recorder.Press(Up);
    recorder.Press(Right);
    // Longer, shorter and empty headers, before and within a run.
    recorder.SetHeader("# first line\n# level other sha256 00\n");
    EXPECT_EQ(recorder.Text(), "# first line\n# level other sha256 00\nup*2\nright\n");
    EXPECT_EQ(recorder.Text().substr(recorder.LastLineStart()), "right\n");
    recorder.Press(Right);
    EXPECT_EQ(recorder.Text(), "# first line\n# level other sha256 00\nup*2\nright*2\n");
    // This header has no line break at its end, so the recorder adds one; otherwise the first key
    // would become part of the comment. The two-line header above already ended in a break and got
    // no second one, and an empty header leaves no blank line.
    recorder.SetHeader("# short");
    recorder.Press(Right);
    recorder.Press(Down);
    EXPECT_EQ(recorder.Text(), "# short\nup*2\nright*3\ndown\n");
    recorder.SetHeader("");
    EXPECT_EQ(recorder.Text(), "up*2\nright*3\ndown\n");
    EXPECT_EQ(recorder.Text().substr(recorder.LastLineStart()), "down\n");
    // Before any key, the header is all there is.
    walks::WalkRecorder fresh;
    fresh.SetHeader("# level x sha256 11\n");
    fresh.Press(Up);
    EXPECT_EQ(fresh.Text(), "# level x sha256 11\nup\n");
}

TEST(WalkRecorder, TheFileKeepsEveryPressAsItComes) {
    WorkFolder folder;
    std::string error;
    WriteFile("walk.txt", "old walk\n");
    auto file = walks::WalkFile::Create("walk.txt", error);
    ASSERT_TRUE(file) << error;
    // Written aside until it is put in place.
    EXPECT_EQ(ReadAll("walk.txt"), "old walk\n");
    ASSERT_TRUE(file->PutInPlace(error)) << error;
    EXPECT_EQ(ReadAll("walk.txt"), walks::WalkRecorder::DefaultHeader);
    std::vector<pc::KeyPress> presses;
    // The lengths make the count on the last line gain digits while it grows, from 9 to 10 and
    // from 99 to 100, so the rewritten line gets longer as well as changing in place.
    for (int i = 0; i < 12; ++i) presses.push_back(Up);
    for (int i = 0; i < 101; ++i) presses.push_back(Left);
    presses.push_back(pc::KeyPress::Char('x'));
    for (std::size_t i = 0; i < presses.size(); ++i) {
        ASSERT_TRUE(file->Press(presses[i], error)) << error;
        // As if the program died here: the file holds every press so far.
        std::string onDisk = ReadAll("walk.txt");
        ASSERT_EQ(onDisk, file->Recorder().Text());
        // Parsing after each press shows that the file is a complete walk at that moment, not just
        // equal to the recorder's text.
        ASSERT_EQ(Parsed(onDisk).size(), i + 1);
    }
    EXPECT_NE(ReadAll("walk.txt").find("\nup*12\nleft*101\nx\n"), std::string::npos);
    ASSERT_TRUE(file->Close(error)) << error;
    EXPECT_EQ(ReadAll("walk.txt"), file->Recorder().Text());

    EXPECT_FALSE(walks::WalkFile::Create("no/such/folder/walk.txt", error));
    EXPECT_EQ(error, "no/such/folder/walk.txt: No such file or directory");
}

// The level line: read back from a recorded walk's header, passed over as
// a comment by the key reader, and found only when it is one.
TEST(WalkLevel, TheLineNamesTheLevelAndItsDigest) {
    const std::string hex(64, 'a'), other = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_EQ(walks::WalkLevelLine({"hall", hex}), "# level hall sha256 " + hex + "\n");
    // The level line is a comment, and a line break in the name would end it, leaving "b c" and
    // the digest to be read as keys. So the break becomes a question mark, while blanks stay as
    // they are.
    EXPECT_EQ(walks::WalkLevelLine({"a\nb c", hex}), "# level a?b c sha256 " + hex + "\n");
    // A case without name and sha expects no level to be found. The second case shows that the
    // first level line wins even after a key, the third that the name runs up to the last sha256
    // word. A digest of 63 digits or in capitals, a missing blank after the #, or a key before it
    // on the line each make it an ordinary comment.
    struct Case {
        std::string text;
        std::optional<std::string> name, sha;
    } cases[] = {
        {"# level hall sha256 " + hex + "\nup\n", "hall", hex},
        {"up\n# level my room sha256 " + other + "\r\n# level b sha256 " + hex + "\n", "my room", other},
        {"# level odd sha256 name sha256 " + hex + "\n", "odd sha256 name", hex},
        {"# level  sha256 " + hex + "\n", "", hex},
        {"# level hall sha256 " + hex.substr(1) + "\n", {}, {}},
        {"# level hall sha256 " + std::string(64, 'A') + "\n", {}, {}},
        {"# level hall " + hex + "\n", {}, {}},
        {"#level hall sha256 " + hex + "\n", {}, {}},
        {"up # level hall sha256 " + hex + "\n", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        auto level = walks::FindWalkLevel(c.text);
        ASSERT_EQ(level.has_value(), c.name.has_value()) << c.text;
        // Reached without a level only when none was expected, as the assertion above ends the
        // test otherwise; there is then nothing to compare.
        if (!level) continue;
        EXPECT_EQ(level->name, *c.name);
        EXPECT_EQ(level->sha256, *c.sha);
    }
    WorkFolder folder;
    std::string error;
    // The level line is found only at the start of a line, so this relies on DefaultHeader ending
    // in a line break.
    auto file = walks::WalkFile::Create("walk.txt", error, walks::WalkRecorder::DefaultHeader +
                                                                walks::WalkLevelLine({"hall", hex}));
    ASSERT_TRUE(file) << error;
    // PutInPlace isn't called here; pressing and closing are enough to get the walk under its own
    // name, as the read below shows.
    ASSERT_TRUE(file->Press(Up, error)) << error;
    ASSERT_TRUE(file->Close(error)) << error;
    std::optional<walks::WalkLevel> level;
    auto keys = walks::ReadWalkFile("walk.txt", error, &level);
    ASSERT_TRUE(keys) << error;
    EXPECT_EQ(Codes(walks::ExpandKeys(*keys)), (std::vector<int>{0, 72}));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->name, "hall");
    WriteFile("old.txt", "up*3\n");
    // The variable still holds the level from the walk read before. Reading a walk without a level
    // line has to empty it, or an old walk would seem to belong to "hall".
    ASSERT_TRUE(walks::ReadWalkFile("old.txt", error, &level)) << error;
    EXPECT_FALSE(level);
}

TEST(WalkRecorder, APipeGetsWholeLines) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Lets drain come back when the pipe is empty; a blocking read would wait forever while the
    // file holds the write end open.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    auto drain = [&] {
        std::string got;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
        return got;
    };
    std::string error;
    auto file = walks::WalkFile::Create("/dev/fd/" + std::to_string(fds[1]), error, "# piped\n");
    ASSERT_TRUE(file) << error;
    // The file keeps a descriptor of its own, so writing goes on after this one is closed.
    close(fds[1]);
    EXPECT_EQ(drain(), "# piped\n");
    // What went into a pipe can't be rewritten, so a line is held back while its count may still
    // grow. Two up presses send nothing; the right press ends the run and releases up*2, and Close
    // releases the last line.
    ASSERT_TRUE(file->Press(Up, error));
    ASSERT_TRUE(file->Press(Up, error));
    EXPECT_EQ(drain(), "");
    ASSERT_TRUE(file->Press(Right, error));
    EXPECT_EQ(drain(), "up*2\n");
    ASSERT_TRUE(file->Close(error)) << error;
    EXPECT_EQ(drain(), "right\n");
    close(fds[0]);
}

TEST(WalkRecorder, RecordedWalkReplaysFrameForFrame) {
    WorkFolder folder;
    folder.WriteDataFiles();
    std::string error;
    {
        // Close is not called: the file goes out of scope at the end of the block, and the walk
        // has to be whole on disk by then for pillars-snap to read it.
        auto file = walks::WalkFile::Create("walk.txt", error);
        ASSERT_TRUE(file) << error;
        for (pc::KeyPress k : {Up, Up, Up, Right, pc::KeyPress::Char(0), Up, pc::KeyPress::Char('#'), Left, Left,
                               pc::KeyPress::Extended(59), Down})
            ASSERT_TRUE(file->Press(k, error)) << error;
    }
    ASSERT_EQ(Snap({"--keys-file", "walk.txt", "--sums", "walk-sums.txt"}).code, 0);
    ASSERT_EQ(Snap({"--keys", "up*3 right code:0 up code:35 left*2 ext:59 down", "--sums", "key-sums.txt"}).code, 0);
    EXPECT_EQ(ReadAll("walk-sums.txt"), ReadAll("key-sums.txt"));
    // Eleven presses, each a pass of the loop (the lone code 0 takes the
    // next key's 0 as its scan code, and that key's own scan code is read as
    // a key of its own): eleven frames after the first.
    std::string sums = ReadAll("walk-sums.txt");
    EXPECT_EQ(std::count(sums.begin(), sums.end(), '\n'), 12);
}

TEST(WalkPlayer, HandsOutTheWalkThenStops) {
    std::string error;
    auto keys = walks::ParseWalk("up*2 left\n# no more\n", error);
    ASSERT_TRUE(keys);
    walks::WalkPlayer player(*keys);
    // Counts presses, not tokens: up*2 left is 3.
    EXPECT_EQ(player.Total(), 3u);
    EXPECT_FALSE(player.Done());
    std::vector<pc::KeyPress> got;
    while (auto k = player.Next()) got.push_back(*k);
    EXPECT_EQ(Codes(got), (std::vector<int>{0, 72, 0, 72, 0, 75}));
    // True as soon as the last press is handed out, without another call to Next to discover the
    // end.
    EXPECT_TRUE(player.Done());
    EXPECT_EQ(player.Played(), 3u);
    EXPECT_FALSE(player.Next());
    EXPECT_TRUE(walks::WalkPlayer({}).Done());
}

TEST(WalkPlayer, Rates) {
    std::string error;
    // However long the decimal: the bounds are those written, the value the
    // nearest double to its first fifteen digits.
    const std::string zeros(400, '0');
    // Leading zeros don't use up the fifteen digits, so the long form of 12.5 keeps its value.
    // Further digits are dropped, not rounded: the row of nines stays just under 1000.
    const std::pair<std::string, double> good[] = {
        {"15", 15}, {"0.5", 0.5}, {"1000", 1000}, {"2.", 2}, {".25", 0.25}, {"0.1", 0.1}, {"007", 7},
        {"2.50000000000000000000", 2.5}, {"1000.000000000000000000", 1000}, {"0.1000000000000000001", 0.1},
        {"0.33333333333333333333333", 0.333333333333333}, {"00000000000000000000012.5", 12.5},
        {"1." + zeros, 1}, {zeros + "15", 15}, {"999.99999999999999999999", 999.999999999999}};
    for (const auto& [text, rate] : good) {
        auto r = walks::ParseRate(text, error);
        ASSERT_TRUE(r) << text << ": " << error;
        EXPECT_DOUBLE_EQ(*r, rate) << text;
    }
    // The limits 0.1 and 1000 are themselves allowed. A value beyond them by less than a double
    // can show, such as 1000.0000000000000000001, would turn into the limit once converted, so it
    // has to be refused by its written digits.
    for (const std::string& text : std::vector<std::string>{"", "0", "0.05", "1000.5", "abc", "1e3", "-5", "1.2.3", ".", " 5", "5 keys",
                                   "1000.0000000000000000001", "0.0999999999999999999999", "0." + zeros + "5",
                                   "1" + zeros, "1." + zeros + "x", zeros}) {
        EXPECT_FALSE(walks::ParseRate(text, error)) << text;
        EXPECT_EQ(error.rfind("bad rate \"", 0), 0u) << error;
    }
    EXPECT_EQ(walks::DefaultPlayRate, 15);
}

// pillars-snap --map: one map per presented frame, numbered as --png
// numbers the frames.
std::pair<int, int> PngSize(const fs::path& path) {
    // Reads the size from the header alone. A file that can't be read gives 0 by 0, and one with
    // alpha or without colour gives -1 by -1, so neither can match a real size and the caller's
    // comparison reports both.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {0, 0};
    bool rgb = (image.format & PNG_FORMAT_FLAG_COLOR) && !(image.format & PNG_FORMAT_FLAG_ALPHA);
    // The pixels are never read, so the call that would finish the read and release libpng's state
    // isn't made; this releases it instead.
    png_image_free(&image);
    return rgb ? std::pair<int, int>{image.width, image.height} : std::pair<int, int>{-1, -1};
}

TEST(SnapMap, AMapBesideEveryFrame) {
    WorkFolder folder;
    folder.WriteDataFiles();
    // Three presses and the first frame give numbers 0000 to 0003. The folder out doesn't exist
    // yet, so the program has to make both levels of out/maps.
    Result r = Snap({"--keys", "up code:0 up", "--png", "frames", "--map", "out/maps"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int n = 0; n < 4; ++n) {
        char frame[32], map[32];
        std::snprintf(frame, sizeof frame, "frames/frame-%04d.png", n);
        std::snprintf(map, sizeof map, "out/maps/map-%04d.png", n);
        EXPECT_TRUE(fs::exists(frame)) << frame;
        EXPECT_EQ(PngSize(map), std::make_pair(640, 480)) << map;
    }
    EXPECT_FALSE(fs::exists("out/maps/map-0004.png"));
    EXPECT_FALSE(fs::exists("frames/frame-0004.png"));
    // Different frames, different maps.
    EXPECT_NE(ReadAll("out/maps/map-0000.png"), ReadAll("out/maps/map-0001.png"));

    // A plain file stands where a parent folder is needed. The message names the folder that was
    // asked for and then the part of the path that stopped it.
    WriteFile("not-a-folder", "x");
    Result bad = Snap({"--map", "not-a-folder/maps"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "pillars-snap: cannot make the folder not-a-folder/maps: not-a-folder: Not a directory\n");
}

}  // namespace
