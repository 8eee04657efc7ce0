#include "tools/textures/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "datafiles/data_files.h"
#include "native/files.h"
#include "native/paths.h"
#include "output/output.h"
#include "tools/textures/program_io.h"
#include "tools/textures/sheets.h"

namespace textures {

namespace {

std::string Join(const std::string& dir, const std::string& name) { return native::JoinPath(dir, name); }

// Reads a picture whole. A FIFO or a device is refused before anything
// waits on it: the check comes before the file is opened.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    const native::Look look = native::LookAt(path);
    if (look.kind == native::Kind::Missing) {
        error = look.error == ENOENT ? "no such file" : native::Reason(look.error);
        return false;
    }
    if (look.kind != native::Kind::File) {
        error = look.kind == native::Kind::Folder ? "a folder, not a picture" : "not a regular file";
        return false;
    }
    // No picture within the size limits comes near this.
    constexpr std::uint64_t MaxFile = std::uint64_t{1} << 30;
    if (look.size > MaxFile) {
        error = "too large a file for a picture (over 1 GiB)";
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(native::OpenFile(path, "rb"), &std::fclose);
    if (!file) {
        error = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(look.size));
    const std::size_t done = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    bytes.resize(done);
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
