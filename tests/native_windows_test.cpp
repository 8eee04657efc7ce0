// What the program does differently on Windows (run under Wine by
// scripts/windows-test): paths with drives, shares and either separator,
// names in any script through UTF-16, files in binary and shared for
// renaming, the environment, the known folders, the bounded read of a
// regular file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "native/environment.h"
#include "native/files.h"
#include "native/paths.h"
#include "native/program.h"
#include "native/user_folders.h"
#include "native/windows/wide.h"
#include "output/output.h"
#include "reading/regular_file.h"

namespace {

// A folder of the test's own, with a name no code page holds.
class Folder {
public:
    Folder() {
        int error = 0;
        const std::optional<std::string> made = native::MakeTemporaryFolder("pillars-\xC3\xBC\xE2\x82\xAC-", error);
        if (!made) std::abort();
        path_ = *made;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(native::FsPath(path_), ec);
    }
    std::string At(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string Read(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(native::OpenFile(path, "rb"), &std::fclose);
    std::string text;
    if (!file) return "(cannot open)";
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    return text;
}

void Write(const std::string& path, const std::string& bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(native::OpenFile(path, "wb"), &std::fclose);
    ASSERT_TRUE(file) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
}

TEST(WindowsPaths, FoldersAndNamesWithDrivesSharesAndEitherSeparator) {
    struct Case {
        const char *path, *folder, *name;
    };
    const Case cases[] = {
        {"C:\\Users\\me\\a.png", "C:\\Users\\me", "a.png"},
        {"C:/Users/me/a.png", "C:/Users/me", "a.png"},
        {"C:\\a.png", "C:\\", "a.png"},
        {"C:a.png", "C:", "a.png"},
        {"a.png", ".", "a.png"},
        {"out\\frames/a.png", "out\\frames", "a.png"},
        {"\\\\server\\share\\a.png", "\\\\server\\share", "a.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output::DirName(c.path), c.folder) << c.path;
        EXPECT_EQ(output::BaseName(c.path), c.name) << c.path;
        EXPECT_EQ(native::FolderOf(c.path), c.folder) << c.path;
    }
    const std::pair<const char*, bool> absolute[] = {
        {"C:\\x", true}, {"c:/x", true}, {"\\\\server\\share", true}, {"C:x", false},
        {"\\x", false},  {"/x", false},  {"x\\y", false},
    };
    for (const auto& [path, expected] : absolute) EXPECT_EQ(native::IsAbsolute(path), expected) << path;
}

TEST(WindowsPaths, NamesShowTheirBackslashesAndEscapeControls) {
    EXPECT_EQ(output::PrintableName("C:\\Users\\me\\Pictures"), "C:\\Users\\me\\Pictures");
    EXPECT_EQ(output::PrintableName("a\nb\tc"), "a\\nb\\tc");
    const auto quoted = [](const std::string& text) { return native::ShellQuoted(text, output::PrintableName(text)); };
    EXPECT_EQ(quoted("C:\\Program Files\\Pillars"), "\"C:\\Program Files\\Pillars\"");
    EXPECT_EQ(quoted("C:\\pillars"), "C:\\pillars");
}

TEST(WindowsFiles, NamesInAnyScriptAreFoundWrittenAndListed) {
    Folder folder;
    // Greek, Cyrillic, Japanese and an emoji, beside the folder's own.
    const std::string name = "\xCE\xB5\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBD\xCE\xB1-\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB8"
                             "\xD0\xBD\xD0\xBA\xD0\xB0-\xE7\x94\xBB\xE5\x83\x8F-\xF0\x9F\x8F\x9B.png";
    std::string error;
    ASSERT_TRUE(output::WriteFile(folder.At(name), std::string("picture"), output::Existing::Replace, error)) << error;
    EXPECT_EQ(Read(folder.At(name)), "picture");
    const native::Look look = native::LookAt(folder.At(name));
    EXPECT_EQ(look.kind, native::Kind::File);
    EXPECT_EQ(look.size, 7u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(native::FsPath(folder.path())))
        names.push_back(native::PathString(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{name});
    EXPECT_EQ(native::LookAt(folder.path()).kind, native::Kind::Folder);
    EXPECT_EQ(native::LookAt(folder.At("missing")).kind, native::Kind::Missing);
    EXPECT_EQ(native::LookAt(folder.At("missing")).error, ENOENT);
}

TEST(WindowsFiles, OpenedInBinaryAndSharedForRenamingAndDeleting) {
    Folder folder;
    const std::string path = folder.At("lines.txt");
    // Text mode would write CR LF for LF and stop reading at byte 26.
    const std::string bytes = std::string("one\ntwo\r\n") + '\x1a' + "three\n";
    Write(path, bytes);
    EXPECT_EQ(Read(path), bytes);
    EXPECT_EQ(native::LookAt(path).size, bytes.size());

    // Held open for reading by the program, the file can be renamed and
    // removed by another (a save that puts a new one in its place), and
    // what was opened reads on as it was.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> held(native::OpenFile(path, "rb"), &std::fclose);
    ASSERT_TRUE(held);
    const std::wstring wide = native::Wide(path), aside = native::Wide(folder.At("aside.txt"));
    EXPECT_TRUE(MoveFileExW(wide.c_str(), aside.c_str(), 0)) << GetLastError();
    EXPECT_TRUE(DeleteFileW(aside.c_str())) << GetLastError();
    std::string error;
    ASSERT_TRUE(output::WriteFile(path, std::string("new"), output::Existing::Replace, error)) << error;
    EXPECT_EQ(Read(path), "new");
    char first[4] = {};
    EXPECT_EQ(std::fread(first, 1, 3, held.get()), 3u);
    EXPECT_EQ(std::string(first), "one");
}

TEST(WindowsEnvironment, ValuesInAnyScriptAndTheKnownFolders) {
    const std::string value = "C:\\Users\\J\xC3\xBCrgen \xE5\xB1\xB1\xE7\x94\xB0";
    native::SetEnvironment("PILLARS_TEST_VALUE", value);
    EXPECT_EQ(native::Environment("PILLARS_TEST_VALUE"), value);
    native::SetEnvironment("PILLARS_TEST_VALUE", "");
    EXPECT_EQ(native::Environment("PILLARS_TEST_VALUE"), std::string());
    native::SetEnvironment("PILLARS_TEST_VALUE", std::nullopt);
    EXPECT_FALSE(native::Environment("PILLARS_TEST_VALUE"));
    native::SetEnvironmentDefault("PILLARS_TEST_VALUE", "first");
    native::SetEnvironmentDefault("PILLARS_TEST_VALUE", "second");
    EXPECT_EQ(native::Environment("PILLARS_TEST_VALUE"), "first");

    for (native::UserFolder which : {native::UserFolder::Home, native::UserFolder::Pictures,
                                     native::UserFolder::Settings, native::UserFolder::Data}) {
        const std::optional<std::string> folder = native::SystemFolder(which);
        ASSERT_TRUE(folder) << static_cast<int>(which);
        EXPECT_TRUE(native::IsAbsolute(*folder)) << *folder;
        EXPECT_EQ(native::LookAt(*folder).kind, native::Kind::Folder) << *folder;
    }
    // The program's own path: this test, an .exe in a folder.
    const std::string self = native::ExecutablePath();
    EXPECT_TRUE(native::IsAbsolute(self)) << self;
    EXPECT_EQ(self.substr(self.size() - 4), ".exe");
    EXPECT_EQ(native::LookAt(native::FolderOf(self)).kind, native::Kind::Folder);
}

// The bounded read of a file someone else put in place: a file on a disk
// read whole (in binary, by its UTF-16 name) within the bound; a folder, a
// device, a named pipe nobody writes to and a file another program keeps
// to itself refused at once, each with its reason.
TEST(WindowsReading, ARegularFileWithinItsBoundAndNothingElse) {
    Folder folder;
    const std::string text = std::string("some\r\ntext\n") + '\x1a' + "!";
    Write(folder.At("file"), text);
    Write(folder.At("empty"), "");
    ASSERT_TRUE(CreateDirectoryW(native::Wide(folder.At("folder")).c_str(), nullptr));
    const std::string pipe = "\\\\.\\pipe\\pillars-reading-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(native::Wide(pipe).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                     nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE kept = CreateFileW(native::Wide(folder.At("kept")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(kept, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        std::string path;
        std::size_t limit;
        bool read;
        reading::Refusal::Kind kind;
        std::string reason;  // of a refusal; empty: the system's own words
    };
    using R = reading::Refusal;
    const Case cases[] = {
        {"a file", folder.At("file"), 100, true, R::CannotOpen, ""},
        {"a file at its bound", folder.At("file"), text.size(), true, R::CannotOpen, ""},
        {"a file past its bound", folder.At("file"), 9, false, R::TooLarge, "larger than 9 bytes"},
        {"an empty file", folder.At("empty"), 0, true, R::CannotOpen, ""},
        {"no file", folder.At("missing"), 100, false, R::Missing, "No such file or directory"},
        {"no folder on the way", folder.At("missing\\file"), 100, false, R::Missing, ""},
        {"a folder", folder.At("folder"), 100, false, R::Folder, "Is a directory"},
        {"a device", "NUL", 100, false, R::NotRegular, "not a regular file"},
        {"a named pipe nobody writes to", pipe, 100, false, R::NotRegular, "not a regular file"},
        {"a file another program keeps to itself", folder.At("kept"), 100, false, R::CannotOpen, ""},
    };
    for (const Case& c : cases) {
        std::string bytes = "left over";
        R refusal;
        EXPECT_EQ(reading::ReadRegularFile(c.path, c.limit, bytes, refusal), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(bytes, c.path == folder.At("empty") ? "" : text) << c.what;
            continue;
        }
        EXPECT_EQ(bytes, "") << c.what;
        EXPECT_EQ(refusal.kind, c.kind) << c.what;
        if (c.reason.empty()) EXPECT_FALSE(refusal.Reason(c.limit).empty()) << c.what;
        else EXPECT_EQ(refusal.Reason(c.limit), c.reason) << c.what;
    }
    CloseHandle(kept);
    CloseHandle(server);

    // The start of a longer file, into a string; a whole file into bytes.
    std::string start;
    R refusal;
    ASSERT_TRUE(reading::ReadRegularFileStart(folder.At("file"), 6, start, refusal));
    EXPECT_EQ(start, "some\r\n");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(reading::ReadRegularFile(folder.At("file"), 1 << 20, bytes, refusal));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

}  // namespace
