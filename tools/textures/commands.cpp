#include "tools/textures/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datafiles/data_files.h"
#include "output/output.h"
#include "tools/textures/program_io.h"
#include "tools/textures/sheets.h"

namespace textures {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "." ? name : dir + (dir.back() == '/' ? "" : "/") + name;
}

// Reads a picture whole. A FIFO or a device is refused before anything
// waits on it: the open does not block, and the check comes first.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "a folder, not a picture" : "not a regular file";
        close(fd);
        return false;
    }
    // No picture within the size limits comes near this.
    constexpr off_t MaxFile = off_t{1} << 30;
    if (st.st_size > MaxFile) {
        error = "too large a file for a picture (over 1 GiB)";
        close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    close(fd);
    return true;
}

}  // namespace

using output::FileSet;
using output::OutputFile;

bool Pack(const PackJob& job, std::string& error) {
    const std::string library = Join(job.outDir, datafiles::LibraryName),
                      palette = Join(job.outDir, datafiles::PaletteName);
    // A folder that is not there yet is made, and taken away again when
    // nothing was put in it.
    output::NewFolders made;
    if (!made.Make(job.outDir, error)) return false;
    std::vector<std::string> destinations = {library, palette};
    if (!job.preview.empty()) destinations.push_back(job.preview);
    if (!FileSet::CheckDestinations(destinations, job.force, error)) return false;

    PictureReader read = [&](std::size_t i, std::vector<std::uint8_t>& bytes, std::string& why) {
        return ReadFile(job.pictures[i], bytes, why);
    };
    // The names as messages show them, on one line.
    std::vector<std::string> shown;
    for (const std::string& name : job.pictures) shown.push_back(output::PrintableName(name));
    std::optional<PackResult> packed = PackPictures(shown, read, job.options, error);
    if (!packed) return false;

    std::string pal = packing::EncodeJascPalette(packed->set.palette);
    FileSet staged;
    if (!staged.Stage({OutputFile{library, packed->set.texels}, OutputFile{palette, {pal.begin(), pal.end()}}},
                      error))
        return false;
    if (!job.preview.empty()) {
        // The program's first frame, from the very files about to be put in
        // place.
        auto frame = FirstFramePng(staged.StagingFolder(output::DirName(library)), error);
        if (!frame) return false;
        if (!staged.Stage({OutputFile{job.preview, std::move(*frame)}}, error)) return false;
    }
    return staged.Commit(job.force, error);
}

bool Unpack(const UnpackJob& job, std::string& error) {
    std::vector<std::string> names;
    using datafiles::TextureCount;
    for (int t = 0; t < TextureCount; ++t) names.push_back(Join(job.outDir, "texture-" + std::to_string(t) + ".png"));
    names.push_back(Join(job.outDir, "palette.png"));
    names.push_back(Join(job.outDir, "sheet.png"));
    output::NewFolders made;
    if (!made.Make(job.outDir, error)) return false;
    if (!FileSet::CheckDestinations(names, job.force, error)) return false;

    std::optional<packing::TextureSet> set = ReadWithProgram(job.dir, error);
    if (!set) return false;

    std::vector<OutputFile> files;
    for (int t = 0; t < TextureCount; ++t) files.push_back(OutputFile{names[t], TexturePng(*set, t)});
    files.push_back(OutputFile{names[5], PalettePng(*set)});
    files.push_back(OutputFile{names[6], SheetPng(*set)});
    FileSet staged;
    return staged.Stage(files, error) && staged.Commit(job.force, error);
}

}  // namespace textures
