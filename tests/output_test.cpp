// Writing the user's files: a file replaced whole or not at all, sets of
// files all or nothing, streams, and what kills, full disks, symlinks and
// other users' files leave on disk, byte for byte.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "output/output.h"
#include "output/signals.h"
#include "textures_support.h"

using namespace output;
using namespace textures_testing;

// A file system without hard links (FAT, some network shares), or
// fs.protected_hardlinks refusing a link to another user's file, is played
// by making link fail with the error such a file system gives.
namespace {
// Zero lets link calls through to the system; any other value is the errno they fail with. The
// whole process shares it, so tests set it around the calls meant to meet it and put it back to 0,
// or later tests would run without hard links too.
int linkError = 0;
}  // namespace

// Defined in the test program with C linkage, this takes the place of the C library's link when
// the dynamic linker resolves that name, so the code under test needs no hook of its own.
extern "C" int link(const char* from, const char* to) {
    // RTLD_NEXT finds the next definition after this one, the C library's. Calling link by name
    // here would only come back to this function. Being static, the lookup is done once.
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
    if (linkError != 0) {
        errno = linkError;
        return -1;
    }
    return real(from, to);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// A pattern that depends on position and seed: Filled(3, 1) gives 1, 32, 63. Contents made with
// different seeds differ at each position, so a half-written file, or old bytes mixed with new,
// can't pass for either one.
Bytes Filled(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// Names in a folder that a write leaves behind when it fails to clean up.
std::vector<std::string> Leftovers(const fs::path& dir) {
    // Looks only at the folder itself, not below it, so a staging folder counts as one leftover
    // however many files it holds.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the start, which makes it a test for the prefix.
        if (name.rfind(".pillars-", 0) == 0) names.push_back(name);
    }
    return names;
}

// symlink_status looks at the name itself. Following the link would report on its target, and a
// dangling link would look like no file at all.
bool IsSymlink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

// Files all or nothing.
class Staging : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return dir / name; }
    // The two files differ in length and in bytes, so one written under the other's name would
    // show.
    std::vector<OutputFile> Files() {
        return {OutputFile{Path("a"), {1, 2, 3}}, OutputFile{Path("b"), {4, 5}}};
    }
};

TEST_F(Staging, NothingShowsUntilCommitAndNothingStaysBehind) {
    FileSet output;
    std::string error;
    ASSERT_TRUE(FileSet::CheckDestinations({Path("a"), Path("b")}, false, error)) << error;
    ASSERT_TRUE(output.Stage(Files(), error)) << error;
    EXPECT_FALSE(fs::exists(Path("a")));
    // Staged files keep their own names inside the staging folder, which is found by asking for
    // the one that belongs to a destination folder.
    EXPECT_TRUE(fs::exists(output.StagingFolder(dir.path().string()) + "/a"));
    ASSERT_TRUE(output.Commit(false, error)) << error;
    EXPECT_EQ(ReadBytes(Path("a")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadBytes(Path("b")), (std::vector<std::uint8_t>{4, 5}));
    // Listing goes into subfolders too, so a count of two also shows that the staging folder and
    // its contents are gone.
    EXPECT_EQ(Listing(dir.path()).size(), 2u);
}

TEST_F(Staging, AFileThatAppearsMeanwhileIsNotReplacedAndNothingChanges) {
    FileSet output;
    std::string error;
    ASSERT_TRUE(FileSet::CheckDestinations({Path("a"), Path("b")}, false, error)) << error;
    ASSERT_TRUE(output.Stage(Files(), error)) << error;
    // Both the check and the staging have passed by now, so only Commit itself can notice this
    // file.
    WriteBytes(Path("b"), {9});  // appears after the check
    EXPECT_FALSE(output.Commit(false, error));
    EXPECT_NE(error.find(Path("b")), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Path("a")));  // put back
    EXPECT_EQ(ReadBytes(Path("b")), (std::vector<std::uint8_t>{9}));
    // Just the b written here is left: neither the new a nor the staging folder remains.
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

TEST_F(Staging, ForceReplacesAndAFailureMidwayPutsTheOldFilesBack) {
    WriteBytes(Path("a"), {7});
    std::string error;
    // Without force, one taken name is enough for a refusal; the same name passes below with
    // force.
    EXPECT_FALSE(FileSet::CheckDestinations({Path("a")}, false, error));
    EXPECT_NE(error.find("exists already"), std::string::npos);
    ASSERT_TRUE(FileSet::CheckDestinations({Path("a"), Path("b")}, true, error)) << error;
    {
        // b cannot be put in place: a folder stands there by then.
        FileSet output;
        // The set lives in its own block, so it is destroyed, with whatever it would still clean
        // up, before the second attempt stages the same names.
        ASSERT_TRUE(output.Stage(Files(), error)) << error;
        fs::create_directory(Path("b"));
        WriteBytes(Path("b/inside"), {1});
        EXPECT_FALSE(output.Commit(true, error));
        EXPECT_EQ(ReadBytes(Path("a")), (std::vector<std::uint8_t>{7}));
        EXPECT_EQ(Listing(dir.path()).size(), 3u);  // a, b, b/inside
        fs::remove_all(Path("b"));
    }
    // A fresh set for the same names succeeds once the folder is out of the way, so the failed
    // commit left nothing behind that blocks the next one.
    FileSet output;
    ASSERT_TRUE(output.Stage(Files(), error)) << error;
    ASSERT_TRUE(output.Commit(true, error)) << error;
    EXPECT_EQ(ReadBytes(Path("a")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(Listing(dir.path()).size(), 2u);
}

TEST_F(Staging, WithoutLinksTheFilesAreRenamedIntoPlace) {
    // FAT says EPERM to a link, a link across file systems EXDEV.
    for (int error : {EPERM, EXDEV}) {
        SCOPED_TRACE(error);
        // Stays set for all three commits of the round: onto free names, onto taken names without
        // force, and onto taken names with force.
        linkError = error;
        std::string why;
        {
            FileSet output;
            ASSERT_TRUE(output.Stage(Files(), why)) << why;
            EXPECT_TRUE(output.Commit(false, why)) << why;
        }
        EXPECT_EQ(ReadBytes(Path("a")), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(ReadBytes(Path("b")), (std::vector<std::uint8_t>{4, 5}));
        EXPECT_EQ(Listing(dir.path()).size(), 2u);

        // Without force the files now there stay; with it they are replaced.
        std::vector<OutputFile> again = {OutputFile{Path("a"), {8}}, OutputFile{Path("b"), {9}}};
        {
            FileSet output;
            ASSERT_TRUE(output.Stage(again, why)) << why;
            // A hard link fails by itself when the name is taken, but a plain rename replaces what
            // is there. Without links the refusal therefore has to come from somewhere else, and
            // this checks that it still comes.
            EXPECT_FALSE(output.Commit(false, why));
            EXPECT_NE(why.find("exists already"), std::string::npos) << why;
        }
        EXPECT_EQ(ReadBytes(Path("a")), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(Listing(dir.path()).size(), 2u);
        {
            FileSet output;
            ASSERT_TRUE(output.Stage(again, why)) << why;
            EXPECT_TRUE(output.Commit(true, why)) << why;
        }
        EXPECT_EQ(ReadBytes(Path("a")), (std::vector<std::uint8_t>{8}));
        EXPECT_EQ(ReadBytes(Path("b")), (std::vector<std::uint8_t>{9}));
        EXPECT_EQ(Listing(dir.path()).size(), 2u);
        // The next error number starts again with working links and an empty folder; otherwise its
        // first commit without force would find a and b taken.
        linkError = 0;
        fs::remove(Path("a"));
        fs::remove(Path("b"));
    }
}

TEST_F(Staging, DestinationsAreChecked) {
    std::string error;
    // Both spellings lead to the same file, so comparing the names as text would miss the
    // duplicate. Force is on in all three calls, which keeps "exists already" from being the
    // reason for a refusal.
    EXPECT_FALSE(FileSet::CheckDestinations({Path("a"), dir / "./a"}, true, error));
    EXPECT_NE(error.find("named twice"), std::string::npos) << error;
    EXPECT_FALSE(FileSet::CheckDestinations({Path("missing/a")}, true, error));
    EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
    fs::create_directory(Path("folder"));
    EXPECT_FALSE(FileSet::CheckDestinations({Path("folder")}, true, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}


TEST(PrintableName, ControlCharactersAreEscapedSoAMessageIsOneLine) {
    struct Case {
        std::string name, shown;
    };
    // The NUL case gives its length, 5, because a string built from the bare literal would end at
    // the NUL. Literals such as "\x9b" "2J" are split because a hex escape takes in all hex digits
    // that follow, here the 2 as well. C2 9B is well-formed UTF-8 for the control U+009B and is
    // escaped byte by byte, while C2 A0, just past the control range, stays. C0 9B is an overlong
    // spelling of the escape character 1B.
    const Case cases[] = {
        {"plain/picture.png", "plain/picture.png"},
        {"two\nlines.png", "two\\nlines.png"},
        {"tab\there", "tab\\there"},
        {"cr\r", "cr\\r"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"escape\x1b[31m", "escape\\x1b[31m"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},  // UTF-8 stays readable
        {"\xe2\x86\x92 \xf0\x9f\x8f\x9b", "\xe2\x86\x92 \xf0\x9f\x8f\x9b"},
        // The C1 controls, as UTF-8 and as bytes, and bytes that are no UTF-8:
        // a terminal may take them for commands.
        {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},
        {"osc\x9d" "0;title\x9c", "osc\\x9d0;title\\x9c"},
        {"latin\xe9.png", "latin\\xe9.png"},
        {"cut\xe2\x86", "cut\\xe2\\x86"},
        {"overlong\xc0\x9b", "overlong\\xc0\\x9b"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintableName(c.name), c.shown);
}

// One file written through every kind of thing that can stand at its name.
TEST(WriteFile, ReplacesWholeOrLeavesTheOldFileAsItWas) {
    // Each case prepares what stands at the name "out" in a folder of its own, then makes the same
    // write and compares the outcome.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;  // in the folder, before
        Existing existing;
        const char* error;  // empty: succeeds
    };
    // Different lengths and seeds: a file cut short, or one overwritten in place, equals neither
    // of them.
    const Bytes old = Filled(300, 1), fresh = Filled(5000, 2);
    const Case cases[] = {
        {"no file", [](const fs::path&) {}, Existing::Keep, ""},
        {"a file, replaced", [&](const fs::path& d) { WriteBytes(d / "out", old); }, Existing::Replace, ""},
        {"a file, kept", [&](const fs::path& d) { WriteBytes(d / "out", old); }, Existing::Keep, "out: exists already"},
        {"a symlink to a file elsewhere",
         [&](const fs::path& d) {
             WriteBytes(d / "elsewhere", old);
             fs::create_symlink(d / "elsewhere", d / "out");
         },
         Existing::Replace, ""},
        {"a dangling symlink", [](const fs::path& d) { fs::create_symlink(d / "nowhere", d / "out"); },
         Existing::Replace, ""},
        {"a folder", [](const fs::path& d) { fs::create_directory(d / "out"); }, Existing::Replace,
         "out: is a folder"},
        {"a FIFO", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "out").c_str(), 0644), 0); }, Existing::Replace, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.prepare(dir.path());
        // (Listing reads every file: not where a FIFO stands.)
        const auto before = *c.error ? Listing(dir.path()) : std::map<std::string, std::string>{};
        std::string error;
        // An expected error of "" stands for success, so ok has to agree with whether the text is
        // empty.
        const bool ok = WriteFile(dir / "out", fresh, c.existing, error);
        EXPECT_EQ(ok, *c.error == 0) << error;
        EXPECT_TRUE(Leftovers(dir.path()).empty());
        if (!ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Compares the whole folder, so a refused write may neither touch the old file nor add
            // one.
            EXPECT_EQ(Listing(dir.path()), before);
            continue;
        }
        // The name holds a regular file with the new bytes; whatever a
        // symlink pointed to is untouched.
        EXPECT_FALSE(IsSymlink(dir.path() / "out"));
        // Reading follows symlinks, so this alone would also pass if the bytes had gone through
        // the link into its target. The check above rules that out.
        EXPECT_EQ(ReadBytes(dir.path() / "out"), fresh);
        if (fs::exists(dir.path() / "elsewhere")) {
            EXPECT_EQ(ReadBytes(dir.path() / "elsewhere"), old);
        }
        // Writing through the dangling symlink would have created its target.
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
    }
    std::string error;
    // A missing parent folder is not created; the write fails with the system's own reason.
    EXPECT_FALSE(WriteFile("/nonexistent-folder/out", fresh, Existing::Replace, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(WriteFile, TheNewFileHasTheUsualPermissions) {
    TempDir dir;
    // With this mask a normally created file gets 0666 without 027, which is 0640. A file made
    // privately with 0600 and then renamed into place would keep 0600 unless its mode is set, and
    // that is what this catches.
    mode_t previous = umask(027);
    std::string error;
    bool ok = WriteFile(dir / "out", Filled(10, 0), Existing::Keep, error);
    // The mask belongs to the whole process. It is put back before the first ASSERT, which would
    // leave the function on failure.
    umask(previous);
    ASSERT_TRUE(ok) << error;
    struct stat st;
    ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileSet, SymlinksAtTheNamesAreReplacedAndWhatTheyPointToIsNot) {
    // Runs once with working hard links and once with links refused, since the old entries are
    // kept aside in a different way in each case.
    for (int refused : {0, EPERM}) {
        SCOPED_TRACE(refused);
        TempDir dir;
        WriteBytes(dir.path() / "target-a", Filled(100, 3));
        fs::create_symlink("target-a", dir.path() / "a");
        fs::create_symlink("missing", dir.path() / "b");
        FileSet files;
        std::string error;
        // Staging runs before links are refused, so only Commit meets the error.
        ASSERT_TRUE(files.Stage({OutputFile{dir / "a", {1}}, OutputFile{dir / "b", {2}}}, error)) << error;
        linkError = refused;  // the old links are then kept aside as copies
        EXPECT_TRUE(files.Commit(true, error)) << error;
        linkError = 0;
        EXPECT_FALSE(IsSymlink(dir.path() / "a"));
        EXPECT_EQ(ReadBytes(dir.path() / "a"), Bytes{1});
        EXPECT_EQ(ReadBytes(dir.path() / "b"), Bytes{2});
        EXPECT_EQ(ReadBytes(dir.path() / "target-a"), Filled(100, 3));
        // The name b was a link to this missing file; had the new bytes gone through it, the file
        // would exist now.
        EXPECT_FALSE(fs::exists(dir.path() / "missing"));
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

TEST(FileSet, AFailedCommitPutsBackOldSymlinksAsSymlinks) {
    for (int refused : {0, EPERM}) {
        SCOPED_TRACE(refused);
        TempDir dir;
        WriteBytes(dir.path() / "target-a", Filled(100, 3));
        fs::create_symlink("target-a", dir.path() / "a");
        // Taken before staging, so it holds just the target and the symlink, the state a failed
        // commit has to return to.
        const auto before = Listing(dir.path());
        FileSet files;
        std::string error;
        ASSERT_TRUE(files.Stage({OutputFile{dir / "a", {1}}, OutputFile{dir / "b", {2}}}, error)) << error;
        // b cannot be put in place once a is: its staged file is gone.
        fs::remove(files.StagingFolder(dir.path().string()) + "/b");
        linkError = refused;
        // The new a is already in place when b fails with ENOENT, so Commit has to undo a finished
        // step and not merely stop.
        EXPECT_FALSE(files.Commit(true, error));
        linkError = 0;
        EXPECT_NE(error.find("b: cannot put it in place: No such file or directory"), std::string::npos) << error;
        EXPECT_TRUE(IsSymlink(dir.path() / "a"));
        // The link must carry the same relative text as before. An absolute path to the same file
        // would read the same but would not be the old link.
        EXPECT_EQ(fs::read_symlink(dir.path() / "a"), "target-a");
        EXPECT_EQ(Listing(dir.path()), before);
    }
}

// Unlike a failure while placing, this one is reported as a folder in the way, and a keeps its old
// byte.
TEST(FileSet, AFolderInTheWayIsFoundBeforeAnythingChanges) {
    TempDir dir;
    WriteBytes(dir.path() / "a", {7});
    FileSet files;
    std::string error;
    ASSERT_TRUE(files.Stage({OutputFile{dir / "a", {1}}, OutputFile{dir / "b", {2}}}, error)) << error;
    fs::create_directory(dir.path() / "b");  // appears after the check
    EXPECT_FALSE(files.Commit(true, error));
    EXPECT_NE(error.find("b: is a folder"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(dir.path() / "a"), Bytes{7});
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// A small file system that fills up.
class FullDisk : public ::testing::Test {
protected:
    TempDir dir;
    fs::path small;
    // Mounting needs privileges, so the test is skipped where the mount fails. TearDown runs after
    // a skip as well, which is why it asks the mounted flag before it unmounts.
    void SetUp() override {
        small = dir.path() / "small";
        fs::create_directory(small);
        if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
        mounted = true;
    }
    void TearDown() override {
        // The lazy unmount works even if something on the file system is still open. It has to
        // come before dir is destroyed, because a mount point can't be removed while it is
        // mounted.
        if (mounted) umount2(small.c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_F(FullDisk, NothingIsLostAndTheReasonIsGiven) {
    // The disk holds 262,144 bytes and the old pair takes 110,000 of them. A single new file of
    // 400,000 or 300,000 can't fit at all. A staged pair of 110,000 does fit and leaves about
    // 42,000, too few for the copy of the old 60,000-byte file that Commit needs when links are
    // refused.
    const Bytes oldA = Filled(60000, 4), oldB = Filled(50000, 5);
    struct Case {
        const char* name;
        std::function<bool(std::string&)> write;
        const char* error;
    };
    const fs::path a = small / "texlib3.raw", b = small / "3.pal";
    const Case cases[] = {
        {"one file too large", [&](std::string& e) { return WriteFile(a.string(), Filled(400000, 6), Existing::Replace, e); },
         "texlib3.raw: cannot write it: No space left on device"},
        {"the second of a pair too large",
         [&](std::string& e) {
             FileSet files;
             return files.Stage({OutputFile{a.string(), Filled(1000, 7)}, OutputFile{b.string(), Filled(300000, 8)}}, e) &&
                    files.Commit(true, e);
         },
         "3.pal: cannot write it: No space left on device"},
        {"no room to keep a copy of the old files",
         [&](std::string& e) {
             FileSet files;
             // If staging itself failed, its message would differ from the one expected, so the
             // case can't pass for the wrong reason.
             if (!files.Stage({OutputFile{a.string(), Filled(60000, 7)}, OutputFile{b.string(), Filled(50000, 8)}}, e))
                 return false;
             linkError = EPERM;
             bool ok = files.Commit(true, e);
             linkError = 0;
             return ok;
         },
         "cannot keep the old file to put back on failure: No space left on device"},
        {"a stream too long",
         [&](std::string& e) {
             StreamFile stream;
             if (!stream.Open(a.string(), e)) return false;
             Bytes chunk = Filled(4096, 9);
             // 100 chunks of 4096 bytes are 409,600, more than the disk holds. The results of
             // fwrite are ignored on purpose: the failure has to be reported by Finish.
             for (int i = 0; i < 100; ++i) std::fwrite(chunk.data(), 1, chunk.size(), stream.file());
             return stream.Finish(e);
         },
         "texlib3.raw: cannot write it: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so both old files are on the disk and take up room when
        // the next write begins.
        WriteBytes(a, oldA);
        WriteBytes(b, oldB);
        std::string error;
        EXPECT_FALSE(c.write(error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The message must be one line, as it is shown to the user.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Both old files are compared in each case, also where only one of them was to be
        // replaced.
        EXPECT_EQ(ReadBytes(a), oldA);
        EXPECT_EQ(ReadBytes(b), oldB);
        EXPECT_TRUE(Leftovers(small).empty());
    }
}

// What a kill at each step of replacing a pair leaves: the child process
// replaces a and b, and is stopped by the signal at the named step.
struct KillCase {
    const char* step;
    int signal;
    bool pairNew;        // right after the kill: both new (else both old)
    bool mixed;          // right after the kill: a new beside the old b
    bool stagingLeft;    // a staging folder stays for the next run
};

TEST(FileSet, AKillAtAnyStepLeavesBothOldOrBothNew) {
    const Bytes oldA = Filled(3000, 10), oldB = Filled(200, 11), newA = Filled(4000, 12), newB = Filled(100, 13);
    // SIGKILL can't be caught, so the staging folder stays, and at "placed-1" the new a stands
    // beside the old b. The other signals are handled: at "staged" nothing has been placed, so the
    // old pair stays and the staging folder goes; from "kept" on, the commit is carried through to
    // the new pair before the process ends.
    const KillCase cases[] = {
        {"staged", SIGKILL, false, false, true},
        {"commit", SIGKILL, false, false, true},
        {"kept", SIGKILL, false, false, true},
        {"placed-1", SIGKILL, false, true, true},
        {"placed-2", SIGKILL, true, false, true},
        {"placed", SIGKILL, true, false, true},
        {"staged", SIGTERM, false, false, false},
        {"staged", SIGINT, false, false, false},
        {"staged", SIGHUP, false, false, false},
        {"kept", SIGTERM, true, false, false},
        {"placed-1", SIGTERM, true, false, false},
        {"placed-1", SIGHUP, true, false, false},
        {"placed", SIGINT, true, false, false},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + strsignal(c.signal));
        TempDir dir;
        WriteBytes(dir.path() / "a", oldA);
        WriteBytes(dir.path() / "b", oldB);
        const auto before = Listing(dir.path());
        pid_t child = fork();
        // The fault is set in the child's environment alone, as for example "placed-1:KILL", so
        // the parent's own CleanStale below runs without it.
        if (child == 0) {
            const char* name = c.signal == SIGKILL ? "KILL" : c.signal == SIGTERM ? "TERM" : c.signal == SIGINT ? "INT" : "HUP";
            setenv("PILLARS_OUTPUT_FAULT", (std::string(c.step) + ":" + name).c_str(), 1);
            FileSet files;
            std::string error;
            bool ok = files.Stage({OutputFile{dir / "a", newA}, OutputFile{dir / "b", newB}}, error) &&
                      files.Commit(true, error);
            // Reached only if the signal did not end the child; the parent's WIFSIGNALED check
            // then fails. _exit keeps the child from running the test program's own exit code and
            // from flushing its copied buffers.
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        // Even when a handled signal lets the commit finish first, the process must still die of
        // that signal, so whoever started it sees the true cause.
        EXPECT_EQ(WTERMSIG(status), c.signal);
        if (c.mixed) {
            EXPECT_EQ(ReadBytes(dir.path() / "a"), newA);
            EXPECT_EQ(ReadBytes(dir.path() / "b"), oldB);
        } else {
            EXPECT_EQ(ReadBytes(dir.path() / "a"), c.pairNew ? newA : oldA);
            EXPECT_EQ(ReadBytes(dir.path() / "b"), c.pairNew ? newB : oldB);
        }
        EXPECT_EQ(Leftovers(dir.path()).size(), c.stagingLeft ? 1u : 0u);
        // The next run into the folder puts the old pair back and removes
        // the staging folder; a finished pair stays.
        CleanStale(dir.path().string());
        EXPECT_TRUE(Leftovers(dir.path()).empty());
        if (c.stagingLeft) {
            // This holds for "placed-2" and "placed" as well, where both new files were already
            // there: as long as the staging folder exists, the replacement counts as unfinished
            // and is undone.
            EXPECT_EQ(Listing(dir.path()), before);
        } else {
            EXPECT_EQ(ReadBytes(dir.path() / "a"), c.pairNew ? newA : oldA);
            EXPECT_EQ(ReadBytes(dir.path() / "b"), c.pairNew ? newB : oldB);
        }
    }
}

// ---- The signals' one owner ----------------------------------------------------

// What the actions of a child did, written where its parent reads it.
int g_told = -1;
// These run inside a signal handler, where write is allowed and stdio is not. The result is stored
// only to quiet the warning about an ignored return value.
void TellA(int) { [[maybe_unused]] ssize_t n = write(g_told, "A", 1); }
void TellB(int) { [[maybe_unused]] ssize_t n = write(g_told, "B", 1); }
void TellC(int) { [[maybe_unused]] ssize_t n = write(g_told, "C", 1); }
// Installed with std::signal as the program's own handler, not added as an ending action.
void TellProgram(int) { [[maybe_unused]] ssize_t n = write(g_told, "P", 1); }

// Every action that is for a signal runs, newest first, whatever order the
// actions came and went in; then the signal does what it did before the
// first came: ends the process, or runs the program's own handler. A
// signal the process ignores stays ignored, and so does SIGXFSZ once the
// program has it ignored, also for an action of Endings::Every.
TEST(Signals, EveryActionRunsWhateverOrderTheyCameAndWentIn) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        int signal;
        // The letters expected on the pipe, in the order the actions ran.
        const char* told;
        int endedBy;  // 0: the process went on and exited
    };
    using output::Endings;
    // The number returned names the action when it is taken away again.
    auto add = [](output::EndingAction action, Endings which) { return output::AddEndingAction(action, which); };
    // In the first case A comes before B, so SIGTERM gives "BA" and then ends the process. Where A
    // is removed and C comes later, B and C remain and give "CB". SIGUSR1 reaches only
    // Endings::Every, so an action added with Endings::Asked stays silent.
    const Case cases[] = {
        {"two actions", [&] { add(TellA, Endings::Asked); add(TellB, Endings::Every); }, SIGTERM, "BA", SIGTERM},
        {"the first taken away again",
         [&] {
             int a = add(TellA, Endings::Asked);
             add(TellB, Endings::Every);
             output::RemoveEndingAction(a);
         },
         SIGTERM, "B", SIGTERM},
        {"the second taken away again",
         [&] {
             add(TellA, Endings::Asked);
             int b = add(TellB, Endings::Every);
             output::RemoveEndingAction(b);
         },
         SIGHUP, "A", SIGHUP},
        {"one taken away, another come since",
         [&] {
             int a = add(TellA, Endings::Asked);
             add(TellB, Endings::Asked);
             output::RemoveEndingAction(a);
             add(TellC, Endings::Every);
         },
         SIGINT, "CB", SIGINT},
        {"all taken away", [&] { int a = add(TellA, Endings::Asked); output::RemoveEndingAction(a); }, SIGTERM, "",
         SIGTERM},
        {"a signal only for Every", [&] { add(TellA, Endings::Asked); add(TellB, Endings::Every); }, SIGUSR1, "B",
         SIGUSR1},
        {"the program's own handler after the actions",
         [&] {
             // Set before the first action comes, so it is what the signal did before. It has to
             // run after B and then let the process go on, which gives "BP" and a normal exit.
             std::signal(SIGTERM, TellProgram);
             int a = add(TellA, Endings::Asked);
             add(TellB, Endings::Asked);
             output::RemoveEndingAction(a);
         },
         SIGTERM, "BP", 0},
        {"an ignored signal stays ignored",
         [&] {
             // Ignored before the action is added; adding one must not make the signal deadly
             // again.
             std::signal(SIGHUP, SIG_IGN);
             add(TellA, Endings::Every);
         },
         SIGHUP, "", 0},
        {"SIGXFSZ ignored by the program",
         [&] {
             add(TellA, Endings::Every);
             // Comes between two additions: the first action must no longer answer SIGXFSZ, and
             // adding the second must not bring the signal back.
             output::IgnoreFileSizeLimit();
             add(TellB, Endings::Every);
         },
         SIGXFSZ, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A pipe carries the letters because the child's memory is a copy its parent can't see,
        // and what was written stays readable after a signal has ended the child.
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        pid_t child = fork();
        if (child == 0) {
            close(told[0]);
            g_told = told[1];
            c.setUp();
            // raise delivers the signal to this thread before it returns, so the exit below is
            // reached only when the signal was ignored or its handler returned.
            raise(c.signal);
            _exit(0);
        }
        // The parent must give up its own write end, or the read loop would never see the end of
        // the pipe and would wait forever.
        close(told[1]);
        std::string said;
        char buffer[16];
        for (ssize_t n; (n = read(told[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
        close(told[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(said, c.told);
        if (c.endedBy) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.endedBy);
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
        }
    }
}

TEST(CleanStale, LeavesWhatARunningProgramHoldsAndWhatIsNotOurs) {
    TempDir dir;
    // The names that count as the program's own end in six characters after the prefix; "toolong1"
    // has eight and must be left alone.
    WriteBytes(dir.path() / ".pillars-temp-abcdef", {1});     // a killed run's
    WriteBytes(dir.path() / ".pillars-temp-held00", {2});     // a running one's
    WriteBytes(dir.path() / ".pillars-temp-toolong1", {3});   // not a name it makes
    WriteBytes(dir.path() / "notes.txt", {4});
    fs::create_directory(dir.path() / ".pillars-staging-qwerty");
    WriteBytes(dir.path() / ".pillars-staging-qwerty/texlib3.raw", {5});
    // A flock belongs to the open file and not to the process, so this lock also stands against
    // CleanStale's own opening of the file, though both happen in this process.
    int held = open((dir / ".pillars-temp-held00").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    CleanStale(dir.path().string());
    close(held);
    EXPECT_FALSE(fs::exists(dir.path() / ".pillars-temp-abcdef"));
    // The staging folder goes although it still holds a file.
    EXPECT_FALSE(fs::exists(dir.path() / ".pillars-staging-qwerty"));
    EXPECT_TRUE(fs::exists(dir.path() / ".pillars-temp-held00"));
    EXPECT_TRUE(fs::exists(dir.path() / ".pillars-temp-toolong1"));
    EXPECT_TRUE(fs::exists(dir.path() / "notes.txt"));
}

// Runs f in a child process as the user nobody; its exit code.
int AsNobody(const std::function<int()>& f) {
    const passwd* nobody = getpwnam("nobody");
    // Negative results can't be confused with an exit code: -2 means there is no such user, -1
    // that the child did not exit normally.
    if (!nobody) return -2;
    pid_t child = fork();
    if (child == 0) {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. Setting the real, effective and saved ids together leaves no way back to root.
        // Exit code 99 marks a failure here, apart from the codes f returns.
        if (setgroups(0, nullptr) != 0 || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            _exit(99);
        _exit(f());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileSet, AnotherUsersFilesAreCheckedBeforeAnythingChanges) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of another user";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    struct Case {
        const char* name;
        bool preview;        // also p in the sticky folder, root's
        mode_t dataMode;     // root's data files
        int code;            // 0: replaced; 1: refused
        const char* error;
    };
    // In the data folder, which nobody owns, root's files may be replaced, but the old ones must
    // first be kept. At 0644 they can be read and copied; at 0600 they can't, so nothing is
    // changed. The preview fails for another reason: in a sticky folder a file may be renamed or
    // removed only by its owner, the folder's owner or root.
    const Case cases[] = {
        // Links to root's files are refused (fs.protected_hardlinks): the
        // old files are kept aside as copies.
        {"root's readable pair", false, 0644, 0, ""},
        {"and a preview over root's file in a sticky folder", true, 0644, 1, "p.png: cannot replace it: Operation not permitted"},
        {"root's unreadable pair", false, 0600, 1, "cannot keep the old file to put back on failure: Permission denied"},
    };
    const Bytes oldA = Filled(2000, 20), oldB = Filled(30, 21), oldP = Filled(50, 22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The user nobody has to pass through this folder to reach the two below it.
        fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
        const fs::path data = dir.path() / "data", sticky = dir.path() / "tmp";
        fs::create_directory(data);
        fs::create_directory(sticky);
        ASSERT_EQ(chown(data.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        // Set with chmod because the mask could take bits away from a mode given at creation. The
        // folder stays root's, so nobody has no right over p.png.
        ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
        WriteBytes(data / "a", oldA);
        WriteBytes(data / "b", oldB);
        WriteBytes(sticky / "p.png", oldP);
        for (const char* name : {"a", "b"}) ASSERT_EQ(chmod((data / name).c_str(), c.dataMode), 0);
        const auto before = Listing(dir.path());
        std::string error;
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        int code = AsNobody([&] {
            close(pipeFds[0]);
            std::vector<OutputFile> files = {OutputFile{(data / "a").string(), {1}}, OutputFile{(data / "b").string(), {2}}};
            // The preview comes last, so its refusal has to leave a and b as they were as well.
            if (c.preview) files.push_back(OutputFile{(sticky / "p.png").string(), {3}});
            FileSet set;
            std::string why;
            bool ok = set.Stage(files, why) && set.Commit(true, why);
            // The message goes through the pipe because why lives in the child. 98 marks a failed
            // write, apart from 0 for replaced and 1 for refused.
            if (write(pipeFds[1], why.data(), why.size()) < 0) return 98;
            return ok ? 0 : 1;
        });
        close(pipeFds[1]);
        char buffer[512];
        // Read only after the child has ended, which works because the short message fits in the
        // pipe's buffer.
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(n));
        close(pipeFds[0]);
        ASSERT_EQ(code, c.code) << error;
        EXPECT_TRUE(Leftovers(data).empty());
        EXPECT_TRUE(Leftovers(sticky).empty());
        if (c.code == 0) {
            EXPECT_EQ(ReadBytes(data / "a"), Bytes{1});
            EXPECT_EQ(ReadBytes(data / "b"), Bytes{2});
            continue;
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Exactly as they were, root's still.
        EXPECT_EQ(Listing(dir.path()), before);
        struct stat st;
        ASSERT_EQ(stat((data / "a").c_str(), &st), 0);
        // A copy put back by nobody would have the same bytes but belong to nobody, so the owner
        // is checked as well.
        EXPECT_EQ(st.st_uid, 0u);
    }
}

TEST(StreamFile, ARegularFileChangesOnlyOnFinishAnythingElseIsWrittenDirectly) {
    TempDir dir;
    const fs::path path = dir.path() / "walk.txt";
    WriteText(path, "old walk\n");
    {
        StreamFile stream;
        std::string error;
        ASSERT_TRUE(stream.Open(path.string(), error)) << error;
        EXPECT_FALSE(stream.direct());
        std::fputs("new walk\n", stream.file());
        // Pushes the text out of the stdio buffer, so the old contents below show that the stream
        // writes elsewhere, not merely that nothing has been written yet.
        std::fflush(stream.file());
        EXPECT_EQ(ReadText(path), "old walk\n");
        // Destroyed without Finish: the old file stays.
    }
    EXPECT_EQ(ReadText(path), "old walk\n");
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    {
        StreamFile stream;
        std::string error;
        ASSERT_TRUE(stream.Open(path.string(), error)) << error;
        std::fputs("new walk\n", stream.file());
        ASSERT_TRUE(stream.Finish(error)) << error;
    }
    EXPECT_EQ(ReadText(path), "new walk\n");
    EXPECT_TRUE(Leftovers(dir.path()).empty());

    // A FIFO is written as it is, for the reader at its other end.
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is started first because opening a FIFO for writing normally waits until someone
    // has it open for reading.
    pid_t reader = fork();
    if (reader == 0) {
        std::string got = ReadText(fifo);
        _exit(got == "through the pipe\n" ? 0 : 1);
    }
    StreamFile stream;
    std::string error;
    ASSERT_TRUE(stream.Open(fifo.string(), error)) << error;
    EXPECT_TRUE(stream.direct());
    std::fputs("through the pipe\n", stream.file());
    // The reader sees the end only once the write end is closed. The stream lives until the test
    // ends, so Finish itself has to close it, or the wait below would never return.
    EXPECT_TRUE(stream.Finish(error)) << error;
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st;
    // lstat looks at the name itself: the FIFO must still be there, not a regular file put in its
    // place.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(TempFile, CommitNewTakesTheFirstFreeNameAndNeverReplaces) {
    TempDir dir;
    WriteText(dir.path() / "shot-2", "mine");
    auto name = [](long long n) { return "shot-" + std::to_string(n); };
    for (int refused : {0, EPERM}) {
        SCOPED_TRACE(refused);
        TempFile temp;
        std::string error;
        ASSERT_TRUE(temp.Create(dir.path().string(), error)) << error;
        ASSERT_TRUE(temp.Write("picture", 7, error)) << error;
        linkError = refused;
        // Counting starts at 2, which is taken. The first round therefore gets shot-3; the second
        // finds 2 and 3 taken and gets shot-4, although a refused link can't tell it by itself
        // that a name is taken.
        auto path = temp.CommitNew(name, 2, error);
        linkError = 0;
        ASSERT_TRUE(path) << error;
        EXPECT_EQ(*path, dir / (refused ? "shot-4" : "shot-3"));
        EXPECT_EQ(ReadText(*path), "picture");
    }
    EXPECT_EQ(ReadText(dir.path() / "shot-2"), "mine");
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

}  // namespace

namespace {

// Folders made for outputs go again when they are left empty: only those
// made, innermost first, and none that holds anything.
TEST(NewFolders, TheFoldersMadeGoAgainWhenLeftEmpty) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // folders there before
        std::vector<std::string> make;
        std::vector<std::string> filled;  // a file put in each
        std::vector<std::string> after;   // the folders there after RemoveEmpty, sorted
    };
    // With "a/b/c" made and a file put in "a/b", only c goes: a/b isn't empty, and so a isn't
    // either. With "out/png" and "out/map", the second call finds "out" already there, yet it
    // still goes when both are left empty, because the first call made it. A trailing slash must
    // not hide the last folder.
    const Case cases[] = {
        {"a new folder left empty", {}, {"a"}, {}, {}},
        {"new folders above it too", {}, {"a/b/c"}, {}, {}},
        {"a folder that was there stays", {"a"}, {"a/b"}, {}, {"a"}},
        {"a folder with a file stays, and those above it", {}, {"a/b/c"}, {"a/b"}, {"a", "a/b"}},
        {"two outputs in one new folder", {}, {"out/png", "out/map"}, {"out/png"}, {"out", "out/png"}},
        {"both left empty", {}, {"out/png", "out/map"}, {}, {}},
        {"a trailing slash", {}, {"a/b/"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& folder : c.before) fs::create_directories(dir / folder);
        {
            NewFolders folders;
            for (const std::string& folder : c.make) {
                std::string error;
                ASSERT_TRUE(folders.Make(dir / folder, error)) << error;
                EXPECT_TRUE(fs::is_directory(dir / folder));
            }
            for (const std::string& folder : c.filled) WriteBytes(dir / (folder + "/frame.png"), {1});
            folders.RemoveEmpty();
        }
        std::vector<std::string> after;
        // The order of a directory walk isn't fixed, so the names are sorted before they are
        // compared.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.is_directory()) after.push_back(entry.path().lexically_relative(dir.path()).string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after);
    }
}

// Work runs in the folder, and the folder that was current is current
// again after it, also after a throw and where that folder cannot be read;
// a folder that cannot be entered gives its error number and runs nothing.
TEST(RunInFolder, WorkRunsThereAndTheCurrentFolderComesBack) {
    TempDir dir;
    fs::create_directories(dir / "from");
    fs::create_directories(dir / "to");
    WriteBytes(dir / "plain", {1});
    // The current folder belongs to the whole process. It is put back at the end, so later tests
    // don't start in a folder that has been removed with dir.
    const fs::path start = fs::current_path();
    fs::current_path(dir / "from");
    // Both paths are taken with symlinks resolved, since current_path reports them so. A temporary
    // folder reached through a link would otherwise fail the comparisons.
    const fs::path from = fs::current_path(), to = fs::canonical(dir / "to");
    fs::path ranIn;
    EXPECT_EQ(RunInFolder("../to", [&] { ranIn = fs::current_path(); }), 0);
    EXPECT_EQ(ranIn, to);
    EXPECT_EQ(fs::current_path(), from);

    // The exception must reach the caller as it was thrown, after the folder has been changed
    // back.
    EXPECT_THROW(RunInFolder(to, [] { throw std::runtime_error("stopped"); }), std::runtime_error);
    EXPECT_EQ(fs::current_path(), from);

    // A folder it cannot read is still the way back (for a user other than
    // root, whom the bits do not stop).
    fs::permissions(from, fs::perms::owner_exec);
    // Cleared so that the path left from the first run can't make this check pass.
    ranIn.clear();
    EXPECT_EQ(RunInFolder(to, [&] { ranIn = fs::current_path(); }), 0);
    EXPECT_EQ(ranIn, to);
    fs::permissions(from, fs::perms::owner_all);
    EXPECT_EQ(fs::current_path(), from);

    bool ran = false;
    // The result is an errno value, with 0 for work that ran: a missing folder gives ENOENT, a
    // plain file ENOTDIR.
    EXPECT_EQ(RunInFolder(dir / "nowhere", [&] { ran = true; }), ENOENT);
    EXPECT_EQ(RunInFolder(dir / "plain", [&] { ran = true; }), ENOTDIR);
    EXPECT_FALSE(ran);
    EXPECT_EQ(fs::current_path(), from);
    fs::current_path(start);
}

}  // namespace
