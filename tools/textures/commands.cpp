#include "tools/textures/commands.h"

#include <cerrno>

#include "datafiles/data_files.h"
#include "native/paths.h"
#include "output/output.h"
#include "reading/regular_file.h"
#include "tools/textures/program_io.h"
#include "tools/textures/sheets.h"

namespace textures {

namespace {

std::string Join(const std::string& dir, const std::string& name) { return native::JoinPath(dir, name); }

// Reads a picture whole. A FIFO or a device is refused before anything
// waits on it: the open does not block, and the check comes first.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // No picture within the size limits comes near this.
    constexpr std::size_t MaxFile = std::size_t{1} << 30;
    reading::Refusal refusal;
    if (reading::ReadRegularFile(path, MaxFile, bytes, refusal)) return true;
    switch (refusal.kind) {
        case reading::Refusal::Missing:
            error = refusal.error == ENOENT ? "no such file" : refusal.Reason(MaxFile);
            break;
        case reading::Refusal::Folder: error = "a folder, not a picture"; break;
        case reading::Refusal::TooLarge: error = "too large a file for a picture (over 1 GiB)"; break;
        default: error = refusal.Reason(MaxFile); break;
    }
    return false;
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
