// Reading the files someone else may have put in place: regular files only,
// opened without waiting, read up to a bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc_test_support.h"
#include "reading/regular_file.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

using reading::Refusal;

// Each kind of thing a name may stand for: read whole within the bound, or
// refused at once with its reason (a FIFO nobody writes to, a terminal or
// /dev/zero would hold a plain read up for good, or for ever).
TEST(ReadRegularFile, ReadsARegularFileWithinItsBoundAndRefusesAllElseAtOnce) {
    struct Case {
        const char* what;
        const char* name;  // in the work folder, or a path of the system
        std::size_t limit;
        bool read;
        std::string bytes;  // what is read
        Refusal::Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"a file", "file", 100, true, "some text\n", Refusal::CannotOpen, ""},
        {"a file at its bound", "file", 10, true, "some text\n", Refusal::CannotOpen, ""},
        {"a file past its bound", "file", 9, false, "", Refusal::TooLarge, "larger than 9 bytes"},
        {"an empty file", "empty", 0, true, "", Refusal::CannotOpen, ""},
        {"a symlink to a file", "link", 100, true, "some text\n", Refusal::CannotOpen, ""},
        {"no file", "missing", 100, false, "", Refusal::Missing, "No such file or directory"},
        {"a path through a file", "file/more", 100, false, "", Refusal::Missing, "Not a directory"},
        {"a folder", "folder", 100, false, "", Refusal::Folder, "Is a directory"},
        {"a FIFO nobody writes to", "fifo", 100, false, "", Refusal::NotRegular, "not a regular file"},
        {"/dev/zero", "/dev/zero", 1 << 20, false, "", Refusal::NotRegular, "not a regular file"},
        {"a symlink to /dev/null", "null", 100, false, "", Refusal::NotRegular, "not a regular file"},
        // A file the system tells no size of, read to its end all the same.
        {"a file of /proc", "/proc/self/cmdline", 1 << 20, true, "*", Refusal::CannotOpen, ""},
        {"a file of /proc past its bound", "/proc/self/cmdline", 4, false, "", Refusal::TooLarge,
         "larger than 4 bytes"},
        {"a file that cannot be read", "/proc/self/mem", 1 << 20, false, "", Refusal::CannotRead, "Input/output error"},
    };
    WorkFolder folder;
    WriteFile("file", "some text\n");
    WriteFile("empty", "");
    fs::create_symlink("file", "link");
    fs::create_symlink("/dev/null", "null");
    fs::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In a child that the alarm ends, should a read ever wait.
        int results[2];
        ASSERT_EQ(pipe(results), 0);
        pid_t child = fork();
        if (child == 0) {
            alarm(10);
            close(results[0]);
            std::string bytes = "left over";
            Refusal refusal;
            const bool read = reading::ReadRegularFile(c.name, c.limit, bytes, refusal);
            std::string report = std::string(read ? "read\n" : "refused\n") + std::to_string(refusal.kind) + "\n" +
                                 (read ? "" : refusal.Reason(c.limit)) + "\n" + bytes;
            _exit(write(results[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        close(results[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = read(results[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
        close(results[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the read waited, or failed to report";
        const std::size_t a = report.find('\n'), b = report.find('\n', a + 1), e = report.find('\n', b + 1);
        EXPECT_EQ(report.substr(0, a), c.read ? "read" : "refused");
        const std::string bytes = report.substr(e + 1);
        if (c.read) {
            if (c.bytes == "*") EXPECT_FALSE(bytes.empty());
            else EXPECT_EQ(bytes, c.bytes);
        } else {
            EXPECT_EQ(report.substr(a + 1, b - a - 1), std::to_string(c.kind));
            EXPECT_EQ(report.substr(b + 1, e - b - 1), c.reason);
            EXPECT_EQ(bytes, "") << "what was read of a refused file is kept";
        }
    }
}

// The bytes of a large file come whole, into a byte vector as well.
TEST(ReadRegularFile, AWholeLargeFileIntoBytes) {
    WorkFolder folder;
    std::string text;
    for (int i = 0; i < 300000; ++i) text += static_cast<char>(i * 7 % 251);
    WriteFile("large", text);
    std::vector<std::uint8_t> bytes;
    Refusal refusal;
    ASSERT_TRUE(reading::ReadRegularFile("large", text.size(), bytes, refusal)) << refusal.Reason(text.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    EXPECT_FALSE(reading::ReadRegularFile("large", text.size() - 1, bytes, refusal));
    EXPECT_EQ(refusal.kind, Refusal::TooLarge);
    EXPECT_TRUE(bytes.empty());
}

// The start of a file, for a reader that tells itself what is wrong with a
// longer one; the rest as for a whole file.
TEST(ReadRegularFileStart, TheFirstBytesOfALongerFile) {
    WorkFolder folder;
    WriteFile("file", "0123456789");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    std::string bytes;
    Refusal refusal;
    ASSERT_TRUE(reading::ReadRegularFileStart("file", 4, bytes, refusal));
    EXPECT_EQ(bytes, "0123");
    ASSERT_TRUE(reading::ReadRegularFileStart("file", 100, bytes, refusal));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_FALSE(reading::ReadRegularFileStart("fifo", 100, bytes, refusal));
    EXPECT_EQ(refusal.kind, Refusal::NotRegular);
    EXPECT_FALSE(reading::ReadRegularFileStart("/dev/zero", 100, bytes, refusal));
    EXPECT_EQ(refusal.kind, Refusal::NotRegular);
    EXPECT_TRUE(bytes.empty());
}

TEST(LimitInWords, WholeUnitsWhereTheyFit) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "0 bytes"}, {9, "9 bytes"}, {1000, "1000 bytes"}, {1024, "1 KiB"}, {64 << 10, "64 KiB"},
        {1 << 20, "1 MiB"}, {(1 << 20) + 1, "1048577 bytes"}, {3u << 29, "1536 MiB"}, {std::size_t{1} << 30, "1 GiB"}};
    for (const auto& [limit, words] : cases) EXPECT_EQ(reading::LimitInWords(limit), words) << limit;
}

}  // namespace
