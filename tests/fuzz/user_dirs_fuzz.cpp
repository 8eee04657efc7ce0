// Fuzzes user-dirs.dirs: the input is the file, read for XDG_PICTURES_DIR
// as text and as the file in the configuration folder.
//
// Checks: a pictures folder found is an absolute path on one line, from an
// assignment; with no home, nothing that names $HOME is taken, and what is
// taken without one is taken with one too. The pictures folder
// from the file is that one where it exists, else the home folder, with no
// line said for a regular file within the size limit and one for a larger
// file.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "frontends/screenshot.h"
#include "fuzz_support.h"

namespace {

const std::string Home = "/home/someone";

void CheckFound(const std::optional<std::string>& dir, std::string_view text, const std::string& home) {
    if (!dir) return;
    fuzzing::Check(!dir->empty() && (*dir)[0] == '/', "the pictures folder is an absolute path");
    fuzzing::Check(dir->find('\n') == std::string::npos, "the pictures folder is on one line");
    fuzzing::Check(text.find("XDG_PICTURES_DIR=\"") != std::string_view::npos, "it came from an assignment");
    if (home.empty()) fuzzing::Check(dir->rfind("$HOME", 0) != 0, "no $HOME without a home");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::EnterPrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> found = frontends::PicturesDirFromUserDirs(text, Home);
    CheckFound(found, text, Home);
    const std::optional<std::string> homeless = frontends::PicturesDirFromUserDirs(text, "");
    CheckFound(homeless, text, "");
    fuzzing::Check(!homeless || found, "a folder named in full is found with a home too");

    // The file itself, in a configuration folder of its own.
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) fuzzing::Fail("no current folder");
    const std::string here = cwd;
    fuzzing::WriteBytes("user-dirs.dirs", data, size);
    auto env = [&](const char* name) -> const char* {
        if (std::string_view(name) == "HOME" || std::string_view(name) == "XDG_CONFIG_HOME") return here.c_str();
        return nullptr;
    };
    std::string note;
    const std::string folder = frontends::PicturesFolder(env, &note);
    if (size > frontends::MaxUserDirsSize) {
        fuzzing::Check(folder == here, "a file over the limit is not used");
        fuzzing::Check(note.find("larger than 64 KiB; its XDG_PICTURES_DIR is not used\n") != std::string::npos,
                       "a file over the limit is said to be");
        return 0;
    }
    fuzzing::Check(note.empty(), "nothing is said of a file that is read");
    const std::optional<std::string> named = frontends::PicturesDirFromUserDirs(text, here);
    struct stat st;
    const bool exists = named && stat(named->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    fuzzing::Check(folder == (exists ? *named : here), "the folder named where it exists, else the home folder");
    return 0;
}
