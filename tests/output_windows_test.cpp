// The output module's promises on Windows (run under Wine by
// scripts/windows-test): a replaced pair is both old or both new whenever
// the program is stopped, by TerminateProcess or by Ctrl+C; a file another
// program holds open is replaced when it lets others delete it, and is left
// as it was, with the reason, when it does not; a read-only file is refused
// with its reason; a killed run's leftovers go, a running one's stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/environment.h"
#include "native/files.h"
#include "native/paths.h"
#include "native/program.h"
#include "native/windows/wide.h"
#include "output/output.h"

namespace {

class Folder {
public:
    Folder() {
        int error = 0;
        const std::optional<std::string> made = native::MakeTemporaryFolder("pillars-output-\xC3\xA9t\xC3\xA9-", error);
        if (!made) std::abort();
        path_ = *made;
    }
    ~Folder() {
        for (const std::string& name : Names()) SetFileAttributesW(native::Wide(At(name)).c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ec;
        std::filesystem::remove_all(native::FsPath(path_), ec);
    }
    std::string At(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }
    // Every name in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(native::FsPath(path_), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(native::PathString(it->path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

std::string Read(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(native::OpenFile(path, "rb"), &std::fclose);
    if (!file) return "(missing)";
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    return text;
}

void Write(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(output::WriteFile(path, bytes, output::Existing::Replace, error)) << error;
}

// The file opened by another program as it shares it.
HANDLE Hold(const std::string& path, DWORD share) {
    return CreateFileW(native::Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// This test program run again, for the one test named, with the
// environment's variables added; its exit code.
DWORD RunChild(const char* test, const std::vector<std::pair<const char*, std::string>>& environment) {
    for (const auto& [name, value] : environment) native::SetEnvironment(name, value);
    std::wstring line = L"\"" + native::Wide(native::ExecutablePath()) + L"\" --gtest_filter=" + native::Wide(test);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                        &process);
    for (const auto& [name, value] : environment) native::SetEnvironment(name, std::nullopt);
    if (!started) return 0xFFFFFFFF;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Run by RunChild: replaces a and b in the folder PILLARS_TEST_PAIR names,
// with the fault PILLARS_OUTPUT_FAULT asks for.
TEST(WindowsOutputChild, ReplacesThePair) {
    const std::optional<std::string> dir = native::Environment("PILLARS_TEST_PAIR");
    if (!dir) GTEST_SKIP() << "run by WindowsOutput.AStopAtAnyStepLeavesBothOldOrBothNew";
    output::FileSet files;
    std::string error;
    const bool ok = files.Stage({output::OutputFile{*dir + "\\a", {'n', 'e', 'w', 'A'}},
                                 output::OutputFile{*dir + "\\b", {'n', 'e', 'w', 'B'}}},
                                error) &&
                    files.Commit(true, error);
    ASSERT_TRUE(ok) << error;
}

struct StopCase {
    const char* fault;
    DWORD code;          // the child's exit code
    bool pairNew;        // right after the stop: both new (else both old)
    bool mixed;          // right after the stop: a new beside the old b
    bool stagingLeft;    // a staging folder stays for the next run, which puts the old pair back
};

TEST(WindowsOutput, AStopAtAnyStepLeavesBothOldOrBothNew) {
    constexpr DWORD Killed = 9, CtrlC = 0xC000013A;
    const StopCase cases[] = {
        {"staged", Killed, false, false, true},     {"commit", Killed, false, false, true},
        {"kept", Killed, false, false, true},       {"placed-1", Killed, false, true, true},
        {"placed-2", Killed, true, false, true},    {"placed", Killed, true, false, true},
        {"staged:INT", CtrlC, false, false, false}, {"kept:INT", CtrlC, true, false, false},
        {"placed-1:TERM", CtrlC, true, false, false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.fault);
        Folder folder;
        Write(folder.At("a"), "oldA");
        Write(folder.At("b"), "oldB");
        const DWORD code = RunChild("WindowsOutputChild.ReplacesThePair",
                                    {{"PILLARS_TEST_PAIR", folder.path()}, {"PILLARS_OUTPUT_FAULT", c.fault}});
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Read(folder.At("a")), c.pairNew || c.mixed ? "newA" : "oldA");
        EXPECT_EQ(Read(folder.At("b")), c.pairNew ? "newB" : "oldB");
        EXPECT_EQ(folder.Names().size(), c.stagingLeft ? 3u : 2u);
        // The next run into the folder puts the old pair back and removes
        // the staging folder; a finished pair stays.
        output::CleanStale(folder.path());
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a", "b"}));
        const bool stillNew = c.pairNew && !c.stagingLeft;
        EXPECT_EQ(Read(folder.At("a")), stillNew ? "newA" : "oldA");
        EXPECT_EQ(Read(folder.At("b")), stillNew ? "newB" : "oldB");
    }
}

TEST(WindowsOutput, AFileHeldOpenIsReplacedWhereTheSystemCanAndElseKeptWithTheReason) {
    Folder folder;
    const std::string path = folder.At("held.png");
    Write(path, "old");
    // A viewer that shares the file for deleting, as the programs' own
    // readers do: Windows 10 puts the new file in place, and the viewer
    // reads on in the old one; where the system replaces no open file
    // (older Windows, Wine) the save waits a while for the viewer, then
    // fails, says why, and leaves the file as it was.
    HANDLE viewer = Hold(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    std::string error;
    if (output::WriteFile(path, std::string("new"), output::Existing::Replace, error)) {
        EXPECT_EQ(Read(path), "new");
    } else {
        EXPECT_EQ(error, path + ": cannot put it in place: " + native::SystemMessage(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(Read(path), "old");
    }
    char seen[4] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(viewer, seen, 3, &got, nullptr));
    EXPECT_EQ(std::string(seen, got), "old");
    CloseHandle(viewer);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"held.png"});

    // One that lets no one delete it: never replaced, and the reason said.
    const std::string before = Read(path);
    HANDLE locker = Hold(path, FILE_SHARE_READ);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(output::WriteFile(path, std::string("newer"), output::Existing::Replace, error));
    EXPECT_EQ(error, path + ": cannot put it in place: " + native::SystemMessage(ERROR_SHARING_VIOLATION));
    CloseHandle(locker);
    EXPECT_EQ(Read(path), before);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"held.png"});
    // Once it is closed, the save goes through.
    Write(path, "newest");
    EXPECT_EQ(Read(path), "newest");
}

TEST(WindowsOutput, AReadOnlyTargetIsRefusedWithItsReasonBeforeAnythingChanges) {
    Folder folder;
    Write(folder.At("a"), "oldA");
    Write(folder.At("b"), "oldB");
    ASSERT_TRUE(SetFileAttributesW(native::Wide(folder.At("b")).c_str(), FILE_ATTRIBUTE_READONLY));
    std::string error;
    EXPECT_FALSE(output::WriteFile(folder.At("b"), std::string("new"), output::Existing::Replace, error));
    EXPECT_NE(error.find("read only"), std::string::npos) << error;

    output::FileSet files;
    ASSERT_TRUE(files.Stage({output::OutputFile{folder.At("a"), {'n'}}, output::OutputFile{folder.At("b"), {'n'}}},
                            error))
        << error;
    EXPECT_FALSE(files.Commit(true, error));
    EXPECT_NE(error.find(folder.At("b") + ": cannot replace it: "), std::string::npos) << error;
    EXPECT_NE(error.find("read only"), std::string::npos) << error;
    EXPECT_EQ(Read(folder.At("a")), "oldA");
    EXPECT_EQ(Read(folder.At("b")), "oldB");
}

TEST(WindowsOutput, CleanStaleLeavesWhatARunningProgramHolds) {
    Folder folder;
    Write(folder.At(".pillars-temp-abcdef"), "killed");
    output::TempFile running;
    std::string error;
    ASSERT_TRUE(running.Create(folder.path(), error)) << error;
    output::FileSet staging;
    ASSERT_TRUE(staging.Stage({output::OutputFile{folder.At("x"), {'x'}}}, error)) << error;
    output::CleanStale(folder.path());
    const std::vector<std::string> names = folder.Names();
    EXPECT_EQ(names.size(), 2u);  // the running temporary and staging folder
    for (const std::string& name : names) EXPECT_NE(name, ".pillars-temp-abcdef");
    ASSERT_TRUE(staging.Commit(false, error)) << error;
    EXPECT_EQ(Read(folder.At("x")), "x");
}

TEST(WindowsOutput, NamesTakeNoAccountOfCaseAndNewNamesNeverReplace) {
    Folder folder;
    std::string error;
    EXPECT_FALSE(output::FileSet::CheckDestinations({folder.At("Frame.png"), folder.At("FRAME.PNG")}, true, error));
    EXPECT_NE(error.find("named twice"), std::string::npos) << error;
    Write(folder.At("pillars-0001.png"), "one");
    output::TempFile temp;
    ASSERT_TRUE(temp.Create(folder.path(), error)) << error;
    ASSERT_TRUE(temp.Write("two", 3, error)) << error;
    const auto name = [](long long n) { return "pillars-000" + std::to_string(n) + ".png"; };
    const std::optional<std::string> saved = temp.CommitNew(name, 1, error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(*saved, folder.At("pillars-0002.png"));
    EXPECT_EQ(Read(folder.At("pillars-0001.png")), "one");
    EXPECT_EQ(Read(*saved), "two");
}

TEST(WindowsOutput, FoldersAreMadeAndTakenAwayAndWorkRunsInAnother) {
    Folder folder;
    std::string error;
    const std::string inner = folder.At("made\\in \xC3\xBC/deep");
    {
        output::NewFolders folders;
        ASSERT_TRUE(folders.Make(inner, error)) << error;
        EXPECT_EQ(native::LookAt(inner).kind, native::Kind::Folder);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
    Write(folder.At("file"), "x");
    output::NewFolders folders;
    EXPECT_FALSE(folders.Make(folder.At("file\\below"), error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::path during;
    EXPECT_EQ(output::RunInFolder(folder.path(), [&] { during = std::filesystem::current_path(); }), 0);
    EXPECT_EQ(native::PathString(during), folder.path());
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(output::RunInFolder(folder.At("missing"), [] {}), ENOENT);
}

}  // namespace
