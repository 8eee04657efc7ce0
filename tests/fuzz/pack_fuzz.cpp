// Fuzzes the whole pack: four or five pictures from one input, packed into
// a folder as pillars-textures pack does it, with what the folder held
// before, --force or not, a preview or not, and now and then one step of
// the writing made to fail as a full disk or a broken file system would.
//
// Input:
//   byte 0   bit 0: --fit stretch; bit 1: --no-dither; bit 2: --background
//            (bytes 2-4); bit 3: --force; bits 4-5: what the output folder
//            holds before: nothing, other files, an earlier texlib3.raw and
//            3.pal, or those and the preview files; bits 6-7: --preview
//            none, into the output folder, into another folder, none
//   byte 1   under 80h: nothing fails; otherwise the (byte & 15)th call,
//            from 0, of mkdtemp, fsync, link or rename that pack makes
//            fails with the error numbered (byte >> 4) & 7 below
//   bytes 2-4  the background colour, red, green, blue
//   then each picture: its length (16 bits, high byte first) and its bytes
//            (fewer if the input ends first); four pictures, and a fifth
//            if at least its length is left
//
// Checks: pack succeeds exactly when every picture loads and no file is
// in the way without --force, unless a step of the writing fails. After a
// failure every folder holds exactly what it held before, file for file
// and byte for byte (no temporary file or folder left over), and the error
// is one line. After success the output folder holds what it held before
// and texlib3.raw and 3.pal (and the preview where asked): exactly the
// bytes of the set PackPictures makes from the same pictures, which the
// program's own readers accept, and the program's first frame with them;
// nothing else changes anywhere.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "picture_support.h"
#include "tools/textures/commands.h"
#include "tools/textures/program_io.h"
#include "tools/textures/texture_set.h"

namespace fs = std::filesystem;

namespace {

// The failing step, if any: calls of the four functions below are counted
// from 0 and the one numbered failAt fails.
int failAt = -1;
int failErrno = 0;
int calls = 0;
bool failed = false;

bool FailNow() {
    if (failAt < 0 || calls++ != failAt) return false;
    failed = true;
    errno = failErrno;
    return true;
}

template <typename F>
F Real(const char* name) {
    static_assert(sizeof(F) == sizeof(void*));
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) fuzzing::Fail("cannot find the C library's function");
    F result;
    std::memcpy(&result, &f, sizeof f);
    return result;
}

}  // namespace

// pack's own calls reach these before the C library's.
extern "C" char* mkdtemp(char* pattern) {
    static auto real = Real<char* (*)(char*)>("mkdtemp");
    if (FailNow()) return nullptr;
    return real(pattern);
}
extern "C" int fsync(int fd) {
    static auto real = Real<int (*)(int)>("fsync");
    if (FailNow()) return -1;
    return real(fd);
}
extern "C" int link(const char* from, const char* to) {
    static auto real = Real<int (*)(const char*, const char*)>("link");
    if (FailNow()) return -1;
    return real(from, to);
}
extern "C" int rename(const char* from, const char* to) {
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    if (FailNow()) return -1;
    return real(from, to);
}

namespace {

const int Errors[8] = {EIO, ENOSPC, EPERM, EXDEV, EACCES, EDQUOT, EROFS, EMLINK};

std::string root;  // the private folder, which holds everything below

// Every file and folder under the private folder, with each file's bytes.
std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            entries[name + "/"] = "";
        } else {
            FILE* f = std::fopen(entry.path().c_str(), "rb");
            if (!f) fuzzing::Fail("cannot read a file back");
            std::string content;
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) content.append(buffer, n);
            std::fclose(f);
            entries[name] = content;
        }
    }
    return entries;
}

struct Input {
    bool stretch, noDither, backgroundGiven, force;
    int before, preview;
    int failAt = -1, failErrno = 0;
    packing::Rgb background;
    std::vector<std::vector<std::uint8_t>> pictures;
};

Input Parse(const std::uint8_t* data, std::size_t size) {
    Input in;
    auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    in.stretch = at(0) & 1;
    in.noDither = at(0) & 2;
    in.backgroundGiven = at(0) & 4;
    in.force = at(0) & 8;
    in.before = (at(0) >> 4) & 3;
    in.preview = (at(0) >> 6) == 3 ? 0 : at(0) >> 6;
    if (at(1) >= 0x80) {
        in.failAt = at(1) & 15;
        in.failErrno = Errors[(at(1) >> 4) & 7];
    }
    in.background = packing::Rgb{at(2), at(3), at(4)};
    std::size_t i = 5;
    for (int n = 0; n < 5; ++n) {
        if (n == 4 && i + 2 > size) break;
        std::size_t length = static_cast<std::size_t>(at(i)) << 8 | at(i + 1);
        i = std::min(i + 2, size);
        std::size_t take = std::min(length, size - i);
        in.pictures.emplace_back(data + i, data + i + take);
        i += take;
    }
    return in;
}

void Write(const std::string& path, const std::string& bytes) {
    fuzzing::WriteBytes(path.c_str(), bytes.data(), bytes.size());
}

// The folders as the input says, everything else removed.
void Prepare(const Input& in) {
    for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    fs::create_directory(root + "/out");
    fs::create_directory(root + "/side");
    for (std::size_t i = 0; i < in.pictures.size(); ++i) {
        const auto& p = in.pictures[i];
        fuzzing::WriteBytes((root + "/picture-" + std::to_string(i)).c_str(), p.data(), p.size());
    }
    if (in.before >= 1) {
        Write(root + "/out/notes.txt", "not touched\n");
        Write(root + "/side/keep.png", "not a picture either");
    }
    if (in.before >= 2) {
        Write(root + "/out/texlib3.raw", "an earlier library");
        Write(root + "/out/3.pal", "JASC-PAL\r\nan earlier palette\r\n");
    }
    if (in.before >= 3) {
        Write(root + "/out/preview.png", "an earlier preview");
        Write(root + "/side/preview.png", "an earlier preview");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::EnterPrivateFolder();
    root = fs::current_path().string();
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// libFuzzer's own mutations, then the right checksums for any PNG among
// the pictures (most of the time), as for the picture target.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 8 == 0) return size;
    std::size_t i = 5;
    while (i + 2 <= size) {
        std::size_t length = static_cast<std::size_t>(data[i]) << 8 | data[i + 1];
        i += 2;
        std::size_t take = std::min(length, size - i);
        fuzzing::FixPngChecksums(data + i, take);
        i += take;
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace packing;
    using namespace textures;
    const Input in = Parse(data, size);
    Prepare(in);

    PackJob job;
    for (std::size_t i = 0; i < in.pictures.size(); ++i) job.pictures.push_back(root + "/picture-" + std::to_string(i));
    job.outDir = root + "/out";
    if (in.preview == 1) job.preview = root + "/out/preview.png";
    if (in.preview == 2) job.preview = root + "/side/preview.png";
    job.force = in.force;
    job.options.fit = in.stretch ? Fit::Stretch : Fit::Crop;
    job.options.dither = !in.noDither;
    if (in.backgroundGiven) {
        job.options.background = in.background;
        job.options.backgroundGiven = true;
    }

    // Whether the pictures make a set: whether each of them loads.
    bool loads = true;
    for (const auto& p : in.pictures) {
        std::string why;
        loads = loads && LoadPicture(p.data(), p.size(), why).has_value();
    }
    bool inTheWay = false;
    if (!job.force) {
        struct stat st;
        for (const char* name : {"/out/texlib3.raw", "/out/3.pal"}) inTheWay |= lstat((root + name).c_str(), &st) == 0;
        inTheWay |= !job.preview.empty() && lstat(job.preview.c_str(), &st) == 0;
    }

    const std::map<std::string, std::string> before = Snapshot();
    failAt = in.failAt;
    failErrno = in.failErrno;
    calls = 0;
    failed = false;
    std::string error;
    bool ok = Pack(job, error);
    failAt = -1;
    const std::map<std::string, std::string> after = Snapshot();

    if (!failed)
        fuzzing::Check(ok == (loads && !inTheWay),
                       "pack succeeds exactly when the pictures load and nothing is in the way");
    if (!ok) {
        fuzzing::Check(!error.empty() && error.find('\n') == std::string::npos, "a failure is told in one line");
        fuzzing::Check(after == before, "after a failure every folder holds what it held before");
        return 0;
    }
    fuzzing::Check(loads && !inTheWay, "pack succeeds only with pictures that load, where it may write");

    // The set the pictures make, worked out again from the same bytes.
    PictureReader fromInput = [&](std::size_t i, std::vector<std::uint8_t>& bytes, std::string&) {
        bytes = in.pictures[i];
        return true;
    };
    std::optional<PackResult> expected = PackPictures(job.pictures, fromInput, job.options, error);
    fuzzing::Check(expected.has_value(), "the pictures make a set again");

    std::map<std::string, std::string> want = before;
    want["out/texlib3.raw"] = std::string(expected->set.texels.begin(), expected->set.texels.end());
    want["out/3.pal"] = EncodeJascPalette(expected->set.palette);
    if (!job.preview.empty()) {
        // The program's first frame with the files now in place.
        std::optional<std::vector<std::uint8_t>> frame = FirstFramePng(job.outDir, error);
        fuzzing::Check(frame.has_value(), "the program draws its first frame with the new files");
        want[fs::relative(job.preview, root).string()] = std::string(frame->begin(), frame->end());
    }
    fuzzing::Check(after == want, "after success the folders hold what they held and exactly the new files");
    std::optional<TextureSet> read = ReadWithProgram(job.outDir, error);
    fuzzing::Check(read && read->texels == expected->set.texels && read->palette == expected->set.palette,
                   "the program reads the set back");
    return 0;
}
