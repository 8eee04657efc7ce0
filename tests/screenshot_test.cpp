// Screenshots: which folder they go to, their names and numbers, their
// pixels, and that nothing is ever overwritten or left half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "frontends/clip.h"
#include "frontends/screenshot.h"
#include "gif_reader.h"
#include "pc_test_support.h"
#include "pictures/capture.h"
#include "pictures/gif.h"
#include "png_test_support.h"

using namespace testing_pc;
namespace fs = std::filesystem;

namespace {

// ---- user-dirs.dirs ----------------------------------------------------------

struct UserDirsCase {
    const char* name;
    // The whole contents of a user-dirs.dirs, handed to the parser as a string, so these cases
    // need no file.
    const char* text;
    const char* expected;  // null: none
};

// The home folder is an argument here, fixed at /home/ada, so the result doesn't depend on the
// environment of whoever runs the tests.
TEST(PicturesDirFromUserDirs, ReadsTheAssignmentAsTheShellWould) {
    // Two layers of escaping meet in the backslash case. The C++ literal puts My \"Pics\" \$x in
    // the file, and the reader has to take the remaining backslashes off, giving My "Pics" $x with
    // the dollar kept as a plain character.
    const UserDirsCase cases[] = {
        {"as xdg-user-dirs writes it",
         "# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         "/home/ada/Bilder"},
        {"an absolute path", "XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
        {"the home folder itself", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ada"},
        {"the last assignment counts", "XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/ada/b"},
        {"leading blanks", "  \tXDG_PICTURES_DIR=\"$HOME/Pictures\"", "/home/ada/Pictures"},
        {"backslash escapes", "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\" \\$x\"\n", "/home/ada/My \"Pics\" $x"},
        {"CR LF lines", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\r\n", "/home/ada/Pictures"},
        {"a comment", "# XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", nullptr},
        {"another folder only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", nullptr},
        {"a relative path", "XDG_PICTURES_DIR=\"Pictures\"\n", nullptr},
        {"$HOMEWORK is not $HOME", "XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", nullptr},
        {"no quotes", "XDG_PICTURES_DIR=$HOME/Pictures\n", nullptr},
        {"no closing quote", "XDG_PICTURES_DIR=\"$HOME/Pictures\n", nullptr},
        {"a longer name", "MY_XDG_PICTURES_DIR=\"/x\"\n", nullptr},
        {"a bad line does not undo a good one", "XDG_PICTURES_DIR=\"/x\"\nXDG_PICTURES_DIR=oops\n", "/x"},
        {"empty", "", nullptr},
    };
    for (const UserDirsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = frontends::PicturesDirFromUserDirs(c.text, "/home/ada");
        if (c.expected) {
            // This has to be an ASSERT, since the next line dereferences dir. A failure ends the
            // whole test, not just this case.
            ASSERT_TRUE(dir.has_value());
            EXPECT_EQ(*dir, c.expected);
        } else {
            // The streamed *dir is evaluated only when the expectation fails, which is just when
            // dir holds a value.
            EXPECT_FALSE(dir.has_value()) << *dir;
        }
    }
    // Putting an empty home in place of $HOME would turn $HOME/P into /P, which looks like a good
    // absolute path but isn't the user's. So the answer must be none.
    EXPECT_FALSE(frontends::PicturesDirFromUserDirs("XDG_PICTURES_DIR=\"$HOME/P\"\n", "").has_value())
        << "$HOME with no home";
}

// ---- The pictures folder ---------------------------------------------------

class PicturesFolderTest : public testing::Test {
protected:
    // Makes a home with .config and Pictures in it, and a folder outside it. No user-dirs.dirs
    // exists yet and HOME is the only variable set, so each test adds just what it is about. The
    // folder called "gone" in the tests is deliberately not made.
    void SetUp() override {
        home_ = folder_.path() / "home";
        fs::create_directories(home_ / ".config");
        fs::create_directories(home_ / "Pictures");
        fs::create_directories(folder_.path() / "elsewhere");
        env_["HOME"] = home_.string();
    }
    // Asks for the pictures folder with env_ standing in for the process's environment. The lookup
    // hands out a pointer into the map's own string, so it holds only while that entry is left
    // unchanged, which is the case during the call.
    std::string Folder(std::string* note = nullptr) {
        return frontends::PicturesFolder(
            [this](const char* name) -> const char* {
                // find is used because operator[] would add an empty entry for a name that isn't
                // there. An unset variable must come back as null, not as an empty string.
                auto it = env_.find(name);
                return it == env_.end() ? nullptr : it->second.c_str();
            },
            note);
    }
    void WriteUserDirs(const fs::path& config, const std::string& value) {
        fs::create_directories(config);
        // The value goes between the quotes as it is, so $HOME reaches the parser unexpanded. A
        // value with a quote or a backslash in it would have to be escaped by the caller.
        WriteFile(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + value + "\"\n");
    }

    WorkFolder folder_;
    fs::path home_;
    std::map<std::string, std::string> env_;
};

// The steps build on each other: variables and files set in one stay for the next, so their order
// matters. Each new source is added while the lower ones still give a different answer, which
// shows which one was used.
TEST_F(PicturesFolderTest, TheEnvironmentThenUserDirsThenHome) {
    const std::string elsewhere = (folder_.path() / "elsewhere").string();
    EXPECT_EQ(Folder(), home_.string()) << "nothing set: the home folder";

    WriteUserDirs(home_ / ".config", "$HOME/Pictures");
    EXPECT_EQ(Folder(), (home_ / "Pictures").string()) << "~/.config/user-dirs.dirs";

    // The config folder doesn't exist yet, while ~/.config/user-dirs.dirs still names Pictures.
    // Getting the home folder shows that once XDG_CONFIG_HOME is set, the file in ~/.config is no
    // longer looked at.
    env_["XDG_CONFIG_HOME"] = (folder_.path() / "config").string();
    EXPECT_EQ(Folder(), home_.string()) << "XDG_CONFIG_HOME has no user-dirs.dirs";
    WriteUserDirs(folder_.path() / "config", elsewhere);
    EXPECT_EQ(Folder(), elsewhere) << "$XDG_CONFIG_HOME/user-dirs.dirs";

    env_["XDG_PICTURES_DIR"] = (home_ / "Pictures").string();
    EXPECT_EQ(Folder(), (home_ / "Pictures").string()) << "the environment comes first";

    env_["XDG_PICTURES_DIR"] = (home_ / "gone").string();
    EXPECT_EQ(Folder(), elsewhere) << "a folder that does not exist is passed over";
    // Now the variable and the file both name a folder that isn't there, so only the home folder
    // is left.
    WriteUserDirs(folder_.path() / "config", "$HOME/gone");
    EXPECT_EQ(Folder(), home_.string());

    env_["XDG_PICTURES_DIR"] = "relative";
    EXPECT_EQ(Folder(), home_.string()) << "a relative folder is passed over";
}

// A user-dirs.dirs that is no regular file, too large or unreadable is
// neither waited for nor read to its end: the pictures go to the home
// folder, and the note says why. (Each look is made in a child that an
// alarm ends, should it wait.)
TEST_F(PicturesFolderTest, AUserDirsThatCannotBeUsedIsSaidAndNotWaitedFor) {
    struct Case {
        const char* what;
        // "fifo" and "folder" make one of those, "link:" makes a symbolic link to what follows it,
        // and anything else is written as the contents of a regular file.
        std::string file;  // what user-dirs.dirs is or holds (see below)
        // What the note says after the file's name. Empty means the file is used and there is no
        // note.
        std::string reason;
    };
    const std::string assignment = "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    // The last two cases sit on either side of the limit of 65536 bytes. The assignment is 34
    // bytes long, so the larger file has 65536 + 1 + 34 = 65571 bytes and is refused, while the
    // other has 65501 + 1 + 34 = 65536 and is still read. The assignment comes last in both, so it
    // is found only if the file is read to its end.
    const Case cases[] = {
        {"a FIFO nobody writes to", "fifo", "not a regular file"},
        {"a link to /dev/zero", "link:/dev/zero", "not a regular file"},
        {"a folder", "folder", "Is a directory"},
        {"a file that cannot be read", "link:/proc/self/mem", "Input/output error"},
        {"a file of more than 64 KiB", std::string(64 << 10, '#') + "\n" + assignment, "larger than 64 KiB"},
        {"a file of 64 KiB", std::string((64 << 10) - assignment.size() - 1, '#') + "\n" + assignment, ""},
    };
    const fs::path dirs = home_ / ".config" / "user-dirs.dirs";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, whatever its kind. For a symbolic link, remove_all
        // takes away the link and not what it points to, which matters with /dev/zero and
        // /proc/self/mem.
        fs::remove_all(dirs);
        if (c.file == "fifo") ASSERT_EQ(mkfifo(dirs.c_str(), 0600), 0);
        else if (c.file == "folder") fs::create_directory(dirs);
        else if (c.file.rfind("link:", 0) == 0) fs::create_symlink(c.file.substr(5), dirs);
        else WriteFile(dirs, c.file);
        int results[2];
        ASSERT_EQ(pipe(results), 0);
        pid_t child = fork();
        if (child == 0) {
            // SIGALRM is left at its default action, which kills the child. The parent then sees a
            // child that didn't exit by itself, and the test fails instead of hanging.
            alarm(10);
            close(results[0]);
            std::string note;
            // The first line feed separates the two parts: the folder has none in its name here,
            // while the note ends with one of its own.
            const std::string report = Folder(&note) + "\n" + note;
            // _exit leaves without running destructors or exit handlers. The child has a copy of
            // the fixture, and a normal exit could do the parent's cleaning up, or print its
            // buffered output a second time.
            _exit(write(results[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        // The parent's copy of the writing end must go before the loop below. As long as any copy
        // is open, read waits for more and doesn't report the end.
        close(results[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = read(results[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
        close(results[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that was killed may have left an empty report, so this is checked before the
        // report is taken apart.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the look waited";
        const std::string folder = report.substr(0, report.find('\n')), note = report.substr(report.find('\n') + 1);
        if (c.reason.empty()) {
            EXPECT_EQ(folder, (home_ / "Pictures").string());
            EXPECT_EQ(note, "");
        } else {
            EXPECT_EQ(folder, home_.string());
            // The whole note is compared, so the path, the reason and the final line feed all have
            // to match.
            EXPECT_EQ(note, "pillars: " + dirs.string() + ": " + c.reason + "; its XDG_PICTURES_DIR is not used\n");
        }
    }
}

// ---- Saving ------------------------------------------------------------------

// A screen of stripes in a palette of distinct colours.
struct TestScreen {
    // One byte for each pixel, an index into the palette, row after row.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 480);
    std::uint8_t dac[768] = {};
    explicit TestScreen(int seed = 0) {
        // Each row is the one above shifted by three, so swapped or displaced rows would show.
        // With seed 0, the second pixel of the third row is 2 * 3 + 1 = 7.
        for (int i = 0; i < 640 * 480; ++i) pixels[i] = static_cast<std::uint8_t>((i / 640 * 3 + i % 640 + seed) % 256);
        // The seed changes the colours as well as the pixels. The first pixel is index 0 with a
        // first byte of 0 for seed 0, but index 1 with a first byte of (3 * 7 + 1) % 64 = 22 for
        // seed 1. Values stay from 0 to 63.
        for (int i = 0; i < 768; ++i) dac[i] = static_cast<std::uint8_t>((i * 7 + seed) % 64);
    }
    // The result is built on pointers into this object, which must live as long as the result is
    // used. TestScreen().Screen() as an argument is fine, as the temporary lasts until the end of
    // the full expression, and so past the call.
    pc::Screen Screen(bool graphics = true) const { return pc::Screen{graphics, pixels.data(), dac, true}; }
};

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison, not as an exception.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Hidden files are listed too, which is how a temporary left behind is noticed. A set makes the
// comparison independent of the order in which the folder is read. The folder must exist, or
// directory_iterator throws.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// All steps share one folder, and each expected number follows from the files the earlier steps
// left there.
TEST(SaveScreenshot, NextNumberSamePixelsAsPillarsSnapNothingOverwritten) {
    WorkFolder folder;
    const std::string dir = folder.path().string();
    const TestScreen first(0), second(1);
    std::string error;

    auto path = frontends::SaveScreenshot(first.Screen(), dir, error);
    ASSERT_TRUE(path) << error;
    EXPECT_EQ(*path, dir + "/pillars-0001.png");
    EXPECT_EQ(ReadScreenPng(*path), pictures::ScreenToRgb(first.Screen()));

    // The slash at the end must not be doubled in the path that comes back.
    path = frontends::SaveScreenshot(second.Screen(), dir + "/", error);
    ASSERT_TRUE(path) << error;
    EXPECT_EQ(*path, dir + "/pillars-0002.png");
    EXPECT_EQ(ReadScreenPng(*path), pictures::ScreenToRgb(second.Screen()));
    // The first picture is read again after the second save, to see that it was left alone.
    EXPECT_EQ(ReadScreenPng(dir + "/pillars-0001.png"), pictures::ScreenToRgb(first.Screen()));

    // pillars-snap's own picture of the same screen has the same pixels.
    ASSERT_TRUE(pictures::WriteScreenPng(dir + "/frame.png", second.Screen(), error)) << error;
    EXPECT_EQ(ReadScreenPng(dir + "/frame.png"), ReadScreenPng(*path));
    // Taken away again so that the list at the end holds only saved pictures and the files planted
    // below.
    fs::remove(dir + "/frame.png");

    // One past the highest number, whatever lies between; other files are
    // left as they are.
    WriteFile(folder.path() / "pillars-0007.png", "mine");
    // Neither of these two counts as a picture's number. If they did, the next would be 0101 or
    // 0013 and not 0008.
    WriteFile(folder.path() / "pillars-0100.txt", "not a picture");
    WriteFile(folder.path() / "pillars-12.png", "too few digits");
    path = frontends::SaveScreenshot(first.Screen(), dir, error);
    ASSERT_TRUE(path) << error;
    EXPECT_EQ(*path, dir + "/pillars-0008.png");
    EXPECT_EQ(ReadAll(folder.path() / "pillars-0007.png"), "mine");

    // Past 9999 the number grows a digit.
    WriteFile(folder.path() / "pillars-9999.png", "");
    path = frontends::SaveScreenshot(first.Screen(), dir, error);
    ASSERT_TRUE(path) << error;
    // The next two saves also show that numbers are compared as numbers. As text,
    // pillars-10000.png sorts before pillars-9999.png, so taking the last name would lead to 10000
    // a second time instead of 10001.
    EXPECT_EQ(*path, dir + "/pillars-10000.png");
    path = frontends::SaveScreenshot(first.Screen(), dir, error);
    ASSERT_TRUE(path) << error;
    EXPECT_EQ(*path, dir + "/pillars-10001.png");

    // No temporary file is left behind.
    EXPECT_EQ(Names(folder.path()),
              (std::set<std::string>{"pillars-0001.png", "pillars-0002.png", "pillars-0007.png", "pillars-0008.png",
                                     "pillars-0100.txt", "pillars-12.png", "pillars-9999.png", "pillars-10000.png",
                                     "pillars-10001.png"}));
}

TEST(SaveScreenshot, TheNewFileHasTheUsualPermissions) {
    WorkFolder folder;
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the test early.
    mode_t previous = umask(027);
    std::string error;
    auto path = frontends::SaveScreenshot(TestScreen().Screen(), folder.path().string(), error);
    umask(previous);
    ASSERT_TRUE(path) << error;
    struct stat st;
    ASSERT_EQ(stat(path->c_str(), &st), 0);
    // A new file's usual 0666 less the umask 027 gives 0640. A temporary file as mkstemp makes it
    // would have 0600, so that mode must not be what the picture ends up with.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SaveScreenshot, FailuresSayWhyAndLeaveNothing) {
    WorkFolder folder;
    std::string error;
    EXPECT_FALSE(frontends::SaveScreenshot(TestScreen().Screen(), (folder.path() / "missing").string(), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // Emptied before each call, so that a reason left from the one before can't pass for a new
    // one.
    error.clear();
    EXPECT_FALSE(frontends::SaveScreenshot(TestScreen().Screen(false), folder.path().string(), error));
    EXPECT_EQ(error, "the screen is in text mode");

    error.clear();
    EXPECT_FALSE(frontends::SaveScreenshot(TestScreen().Screen(), "", error));
    EXPECT_FALSE(error.empty());
    // This also shows that the folder called "missing" was not made on the way.
    EXPECT_TRUE(Names(folder.path()).empty());
}

// What said() returns when run in a child (so that the limit on file sizes
// and the ignored SIGXFSZ stay there), with the file size limit set to
// limit bytes unless it is 0.
std::string SaidInChild(const std::function<std::string()>& said, rlim_t limit) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // By default SIGXFSZ kills a process that writes past the limit. Ignored, it lets the
        // write fail with EFBIG, an error the code under test can report.
        std::signal(SIGXFSZ, SIG_IGN);
        if (limit != 0) {
            // The hard limit is lowered along with the soft one, and an ordinary process can't
            // raise it again. That is harmless here, as the child ends right after. The limit is
            // for files, so the answer still gets through the pipe.
            rlimit size{limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        const std::string text = said();
        ssize_t written = write(fds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    char buffer[1024];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // An EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
    // function that returns a string.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
}

// A folder dir made a small full file system; false (and a line) where
// mounting one is refused.
bool FillUp(const fs::path& dir, const char* size) {
    // Mounting usually needs privileges the tests may not have. On false nothing was mounted, so
    // the caller skips the case and has nothing to unmount.
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size) != 0) {
        std::printf("(skipped: cannot mount a small tmpfs: %s)\n", std::strerror(errno));
        return false;
    }
    int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    std::vector<char> block(4096, 'f');
    // Writes blocks until one fails for want of space. The file stays in the folder to keep it
    // full, which is why callers take "filler" out of the list of what is left. A file that
    // couldn't be opened skips the loop.
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    return true;
}

// Where the picture cannot be written whole: past the limit on file sizes
// (pillars ignores SIGXFSZ, so the write fails with EFBIG), on a full disk.
// The reason is said and the hidden temporary goes; no picture appears.
TEST(SaveScreenshot, APictureThatCannotBeWrittenWholeLeavesNothing) {
    struct Case {
        const char* what;
        bool fullDisk;
        // What follows the folder's name and a colon in the error.
        const char* reason;
    };
    const Case cases[] = {
        {"past ulimit -f", false, "cannot write the picture: File too large"},
        {"a full disk", true, "cannot write the picture: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        const fs::path dir = folder.path() / "pictures";
        fs::create_directory(dir);
        if (c.fullDisk && !FillUp(dir, "size=64k")) continue;
        // The child has its own copy of the parent's memory, so the reference to dir is good
        // there, while path and error have to come back as text. A save that wrongly succeeds
        // returns "saved" and the path, which then appears in the failed comparison.
        const std::string said = SaidInChild([&dir] {
            std::string error;
            auto path = frontends::SaveScreenshot(TestScreen().Screen(), dir.string(), error);
            return path ? "saved " + *path : error;
        }, c.fullDisk ? 0 : 512);  // less than the picture
        EXPECT_EQ(said, dir.string() + ": " + c.reason);
        std::set<std::string> left = Names(dir);
        left.erase("filler");
        // As the message is evaluated only on failure, begin() is not dereferenced on an empty
        // set.
        EXPECT_TRUE(left.empty()) << *left.begin();
        // Must come before the WorkFolder goes at the end of the round, since a mount point can't
        // be removed. The checks above are EXPECTs, so this line is reached even when they fail.
        // MNT_DETACH takes the mount out of the tree even if it is still in use.
        if (c.fullDisk) umount2(dir.c_str(), MNT_DETACH);
    }
}

// ---- clips (F11) -------------------------------------------------------------

// A clip records every frame presented from the one on show, written into
// a hidden file in the pictures folder as it goes, and is named when it
// stops: the clip pillars-snap makes of those frames, each held as long as
// it was on screen, to the hundredth of a second from the start.
TEST(ClipRecorder, SavesTheFramesAsPillarsSnapsClipEachAsLongAsItWasShown) {
    using namespace std::chrono_literals;
    WorkFolder folder;
    ScopedEnv pictures("XDG_PICTURES_DIR", folder.path().string());
    const TestScreen first(0), second(1), third(2), fourth(3);
    // The recorder is told the time with each call, so two seconds of clip take no waiting. The
    // present time serves only as a starting point.
    const auto t0 = frontends::ClipRecorder::Clock::now();
    frontends::ClipRecorder recorder;
    EXPECT_FALSE(recorder.Recording());
    recorder.Start(first.Screen(), t0);
    EXPECT_TRUE(recorder.Recording());
    recorder.Presented(second.Screen(), t0 + 254ms + 999us);  // 25.4999 hundredths: on from 25
    recorder.Presented(third.Screen(), t0 + 605ms);           // 60.5: on from 61
    recorder.Presented(fourth.Screen(), t0 + 615ms);          // a hundredth later: the third is passed over
    // Nothing under a clip's name before it stops.
    for (const std::string& name : Names(folder.path())) EXPECT_EQ(name.rfind(".pillars-temp-", 0), 0u) << name;
    const std::string dir = folder.path().string();
    // 2.004 seconds is 200.4 hundredths, which rounds to the 200 given to Finish below.
    EXPECT_EQ(frontends::SavedMessage(recorder.Stop(t0 + 2s + 4ms)),
              "pillars: clip saved as " + dir + "/pillars-0001.gif\n");
    EXPECT_FALSE(recorder.Recording());
    // Not recording: nothing is saved.
    EXPECT_FALSE(recorder.Stop().path);

    // The same clip made directly, with the times already rounded to hundredths. The two files are
    // then compared byte for byte.
    pictures::GifClip clip(pictures::GifClipOptions{});
    clip.Add(first.Screen(), 0);
    clip.Add(second.Screen(), 25);
    clip.Add(third.Screen(), 61);
    clip.Add(fourth.Screen(), 62);
    const std::vector<std::uint8_t> expected = clip.Finish(200);
    const std::string saved = ReadAll(dir + "/pillars-0001.gif");
    EXPECT_EQ(saved, std::string(expected.begin(), expected.end()));
    auto decoded = testing_gif::DecodeClip(std::vector<std::uint8_t>(saved.begin(), saved.end()));
    ASSERT_TRUE(decoded);
    std::vector<int> delays;
    for (const testing_gif::ShownFrame& f : decoded->frames) delays.push_back(f.delay);
    // The second frame runs from 25 to 61, which is 36. The third would last only from 61 to 62,
    // so the fourth takes its place from 61 and lasts to 200, which is 139. The delays still add
    // up to 200.
    EXPECT_EQ(delays, (std::vector<int>{25, 36, 139}));
    // EXPECT_TRUE with == keeps gtest from printing two whole pictures when they differ.
    EXPECT_TRUE(decoded->frames[2].rgb == pictures::ScreenToRgb(fourth.Screen()));

    // A clip stopped at once holds its one frame for the shortest delay.
    recorder.Start(third.Screen(), t0);
    // The same recorder is used a second time, and the number moves on past the clip already in
    // the folder.
    EXPECT_EQ(frontends::SavedMessage(recorder.Stop(t0)), "pillars: clip saved as " + dir + "/pillars-0002.gif\n");
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"pillars-0001.gif", "pillars-0002.gif"}));
    const std::string still = ReadAll(dir + "/pillars-0002.gif");
    auto one = testing_gif::DecodeClip(std::vector<std::uint8_t>(still.begin(), still.end()));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->frames.size(), 1u);
    // In hundredths of a second, though no time at all passed between start and stop.
    EXPECT_EQ(one->frames[0].delay, 2);
}

// A clip that cannot be written (no folder, a full disk, past ulimit -f)
// records on and says why when it stops; nothing is left.
TEST(ClipRecorder, AClipThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    struct Case {
        const char* what;
        // "missing" is not created, only "pictures" is.
        const char* folder;  // under the work folder
        bool fullDisk;
        rlim_t limit;
        const char* reason;  // after the folder's name
    };
    const Case cases[] = {
        {"no folder", "missing", false, 0, ": cannot write there: No such file or directory"},
        {"past ulimit -f", "pictures", false, 100000, ": cannot write the clip: File too large"},
        {"a full disk", "pictures", true, 0, ": cannot write the clip: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        fs::create_directory(folder.path() / "pictures");
        const fs::path dir = folder.path() / c.folder;
        if (c.fullDisk && !FillUp(dir, "size=256k")) continue;
        ScopedEnv pictures("XDG_PICTURES_DIR", dir.string());
        // A pictures folder that doesn't exist is passed over in favour of the home folder. With
        // HOME set to the same place, the search can't end in the real home of whoever runs the
        // tests, and the reason names dir in each case.
        ScopedEnv home("HOME", dir.string());
        const std::string said = SaidInChild(
            [] {
                // A tenth of a second a frame: each is written.
                const auto t0 = frontends::ClipRecorder::Clock::now();
                const auto at = [t0](int n) { return t0 + n * std::chrono::milliseconds(100); };
                frontends::ClipRecorder recorder;
                recorder.Start(TestScreen(0).Screen(), at(0));
                // Frames 1 to 11 follow the first, 100 ms apart, each with its own seed so that no
                // two neighbours look the same. The clip is stopped at 1.2 seconds.
                for (int seed = 1; seed < 12; ++seed) recorder.Presented(TestScreen(seed).Screen(), at(seed));
                // Asked before Stop, as a failed write must not end the recording. If it did, the
                // prefix "(stopped) " would make the comparison below fail.
                const bool recording = recorder.Recording();
                return (recording ? "" : "(stopped) ") + frontends::SavedMessage(recorder.Stop(at(12)));
            },
            c.limit);
        EXPECT_EQ(said, "pillars: cannot save the clip: " + dir.string() + c.reason + "\n");
        // Listing the folder that was not made would throw.
        if (fs::exists(dir)) {
            std::set<std::string> left = Names(dir);
            left.erase("filler");
            EXPECT_TRUE(left.empty()) << *left.begin();
        }
        if (c.fullDisk) umount2(dir.c_str(), MNT_DETACH);
    }
}

TEST(TakeScreenshot, SavesInThePicturesFolderAndSaysWhere) {
    WorkFolder folder;
    ScopedEnv pictures("XDG_PICTURES_DIR", folder.path().string());
    const frontends::SaveResult saved = frontends::TakeScreenshot(TestScreen().Screen());
    // These two take effect only after the first picture was saved. HOME has to change as well, or
    // the second picture would go to the real home folder. The destructors run in reverse order,
    // so each variable returns to what it was.
    ScopedEnv gone("XDG_PICTURES_DIR", (folder.path() / "missing").string());
    ScopedEnv home("HOME", (folder.path() / "missing").string());
    const frontends::SaveResult failed = frontends::TakeScreenshot(TestScreen().Screen());

    const std::string path = (folder.path() / "pillars-0001.png").string();
    EXPECT_EQ(saved.what, frontends::SaveResult::Screenshot);
    EXPECT_EQ(saved.path, path);
    EXPECT_EQ(ReadScreenPng(path), pictures::ScreenToRgb(TestScreen().Screen()));
    EXPECT_EQ(frontends::SavedMessage(saved), "pillars: screenshot saved as " + path + "\n");
    EXPECT_EQ(failed.what, frontends::SaveResult::Screenshot);
    EXPECT_FALSE(failed.path);
    EXPECT_FALSE(failed.reason.empty());
    const std::string line = frontends::SavedMessage(failed);
    // The line is built from the result's own reason, so this checks how the two fit together and
    // leaves the wording of the reason open.
    EXPECT_EQ(line, "pillars: cannot save the screenshot: " + failed.reason + "\n");
}

// What the front ends say of a screenshot or a clip: the line for standard
// error and the note on the picture or the status row, which names the
// folder with the home folder (here /home/u) shown as ~.
TEST(SavedMessage, SaysWhereTheFileWentOrWhyItDidNot) {
    using frontends::SaveResult;
    struct Case {
        const char* name;
        SaveResult result;
        std::string message, note;
    };
    // The check after the loop picks cases[0], a saved screenshot, and cases[8], one not saved, by
    // position. A case added before them must move those numbers along.
    const Case cases[] = {
        {"a screenshot saved", {SaveResult::Screenshot, "/home/u/Pictures/pillars-0001.png", ""},
         "pillars: screenshot saved as /home/u/Pictures/pillars-0001.png\n", "Saved pillars-0001.png in ~/Pictures"},
        {"a clip saved", {SaveResult::Clip, "/home/u/Pictures/pillars-0012.gif", ""},
         "pillars: clip saved as /home/u/Pictures/pillars-0012.gif\n", "Saved pillars-0012.gif in ~/Pictures"},
        {"in the home folder itself", {SaveResult::Screenshot, "/home/u/pillars-0004.png", ""},
         "pillars: screenshot saved as /home/u/pillars-0004.png\n", "Saved pillars-0004.png in ~"},
        {"in a folder whose name only starts as home's", {SaveResult::Screenshot, "/home/user/pillars-0005.png", ""},
         "pillars: screenshot saved as /home/user/pillars-0005.png\n", "Saved pillars-0005.png in /home/user"},
        {"outside the home folder", {SaveResult::Clip, "/srv/shots/pillars-0006.gif", ""},
         "pillars: clip saved as /srv/shots/pillars-0006.gif\n", "Saved pillars-0006.gif in /srv/shots"},
        {"in the top folder", {SaveResult::Clip, "/pillars-0007.gif", ""}, "pillars: clip saved as /pillars-0007.gif\n",
         "Saved pillars-0007.gif in /"},
        {"in the current folder", {SaveResult::Screenshot, "pillars-0003.png", ""},
         "pillars: screenshot saved as pillars-0003.png\n", "Saved pillars-0003.png"},
        {"a folder with a line feed, shown escaped", {SaveResult::Clip, "/tmp/a\nb/pillars-0002.gif", ""},
         "pillars: clip saved as /tmp/a\\nb/pillars-0002.gif\n", "Saved pillars-0002.gif in /tmp/a\\nb"},
        {"a screenshot not saved", {SaveResult::Screenshot, std::nullopt, "no folder to save it in"},
         "pillars: cannot save the screenshot: no folder to save it in\n",
         "Screenshot not saved: no folder to save it in"},
        {"not saved in the home folder: the reason names it as ~",
         {SaveResult::Screenshot, std::nullopt, "/home/u/Pictures: Permission denied"},
         "pillars: cannot save the screenshot: /home/u/Pictures: Permission denied\n",
         "Screenshot not saved: ~/Pictures: Permission denied"},
        {"with a note on the way",
         {SaveResult::Screenshot, "/home/u/pillars-0001.png", "",
          "pillars: /home/u/.config/user-dirs.dirs: not a regular file; its XDG_PICTURES_DIR is not used\n"},
         "pillars: /home/u/.config/user-dirs.dirs: not a regular file; its XDG_PICTURES_DIR is not used\n"
         "pillars: screenshot saved as /home/u/pillars-0001.png\n",
         "Saved pillars-0001.png in ~"},
        // The folder's name in the reason never reads as a file saved.
        {"a clip not saved, in a folder named like a saved one",
         {SaveResult::Clip, std::nullopt, "/home/u/saved as x: cannot write the clip: No space left on device"},
         "pillars: cannot save the clip: /home/u/saved as x: cannot write the clip: No space left on device\n",
         "Clip not saved: ~/saved as x: cannot write the clip: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frontends::SavedMessage(c.result), c.message);
        // The home folder is an argument here, so ~ stands for /home/u whatever HOME is.
        EXPECT_EQ(frontends::SavedNote(c.result, "/home/u"), c.note);
        // Without a home folder the folder is as it is.
        if (c.result.path && c.result.path->rfind("/home/u/", 0) == 0) {
            // The expected note is made from the case's own: the part before " in " stays and the
            // folder is written in full. "Saved pillars-0001.png in ~/Pictures" becomes "Saved
            // pillars-0001.png in /home/u/Pictures".
            EXPECT_EQ(frontends::SavedNote(c.result, ""), c.note.substr(0, c.note.find(" in ")) + " in " +
                                                            c.result.path->substr(0, c.result.path->rfind('/')));
        }
    }
    // Saved notes go sooner than the reasons why one was not saved.
    EXPECT_LT(frontends::SavedNoteTime(cases[0].result), frontends::SavedNoteTime(cases[8].result));
}

}  // namespace
