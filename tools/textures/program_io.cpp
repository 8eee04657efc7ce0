/*
 * Runs the program's own code under a host that needs no real screen or keyboard, and takes the
 * results out: the loaded textures and palette, or a PNG of the first picture drawn. The data
 * readers fill globals, which are copied out after each successful run. A run counts as good only
 * with exit code 0 and no console output; otherwise the output and code are turned into a reason
 * for the caller. The file name also travels through a global, so reader runs must not overlap.
 */
#include "tools/textures/program_io.h"

#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "assets/palette.h"
#include "assets/texture_library.h"
#include "datafiles/data_files.h"
#include "native/files.h"
#include "native/paths.h"
#include "output/output.h"
#include "pictures/capture.h"
#include "platform/host.h"
#include "tools/textures/codecs.h"

namespace textures {

namespace {

// Takes what the program prints; answers any key read with Escape.
class QuietHost : public pc::Host {
public:
    std::string output;
    std::vector<std::uint8_t> firstFrame;  // RGB

    pc::KeyPress WaitKey(const pc::Screen& screen) override {
        // An empty firstFrame doubles as the "not taken yet" flag, so later screens leave the
        // first picture in place.
        if (screen.graphics && screen.fresh && firstFrame.empty()) firstFrame = pictures::ScreenToRgb(screen);
        return pc::EscapeKey;
    }
    void Output(std::string_view bytes) override { output += bytes; }
};

// Without a line break find_first_of gives npos and the whole text is kept; text that starts with
// a break gives an empty line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// What the program's console output says went wrong.
std::string ProgramReason(const std::string& output, int code, const std::string& refusal) {
    std::string line = FirstLine(output);
    // The wording is chosen by the exit code, not by the number in the printed text: code 2 gives
    // "file not found".
    if (line.rfind("Runtime error ", 0) == 0) {
        const char* meaning = code == 2   ? "file not found"
                              : code == 3 ? "path not found"
                              : code == 5 ? "access denied"
                                          : "DOS error";
        return std::string("cannot be read (") + meaning + "); the program reports \"" + line + "\"";
    }
    if (!line.empty()) return refusal + "; the program says \"" + line + "\"";
    return "the program ends with exit code " + std::to_string(code);
}

// The reader passed to pc::RunPc takes no arguments, so the path has to be stored here before the
// run starts.
std::string g_fileName;
void ReadLibrary() { LoadTextureLibrary(g_fileName.c_str()); }
void ReadPalette() { LoadPalette(g_fileName.c_str()); }

bool RunReader(void (*reader)(), const std::string& file, const std::string& refusal, std::string& error) {
    // The program would wait in its open on a FIFO, or read a device
    // without end: only a regular file is given to it.
    const native::Kind kind = native::LookAt(file).kind;
    // A missing file is let through, so that the program's own attempt to open it supplies the
    // reason.
    if (kind != native::Kind::Missing && kind != native::Kind::File) {
        error = output::PrintableName(file) + ": " + (kind == native::Kind::Folder ? "a folder" : "not a regular file");
        return false;
    }
    g_fileName = file;
    QuietHost host;
    int code = pc::RunPc(host, pc::AdapterConfig{}, reader);
    if (code == 0 && host.output.empty()) return true;
    error = output::PrintableName(file) + ": " + ProgramReason(host.output, code, refusal);
    return false;
}

std::string Join(const std::string& dir, const char* name) {
    return native::JoinPath(dir, name);
}

}  // namespace

std::optional<packing::TextureSet> ReadWithProgram(const std::string& dir, std::string& error) {
    using datafiles::JascHeader;
    using datafiles::LibraryBytes;
    using datafiles::LibraryName;
    using datafiles::PaletteName;
    const std::string side = std::to_string(datafiles::TextureSide);
    static_assert(datafiles::TextureCount == 5, "the refusal says \"five\"");
    if (!RunReader(&ReadLibrary, Join(dir, LibraryName),
                   "too short for five " + side + "x" + side + " textures (" + std::to_string(LibraryBytes) + " bytes)",
                   error))
        return std::nullopt;
    packing::TextureSet set;
    // Copied before the palette run, so nothing that run does to the global can reach the result.
    std::memcpy(set.texels.data(), TextureLibrary, LibraryBytes);
    if (!RunReader(&ReadPalette, Join(dir, PaletteName),
                   std::string("not a JASC palette: its first line is not \"") + JascHeader + "\"", error))
        return std::nullopt;
    for (int i = 0; i < datafiles::PaletteEntries; ++i)
        set.palette[i] = packing::Rgb{Palette[i][0], Palette[i][1], Palette[i][2]};
    return set;
}

std::optional<std::vector<std::uint8_t>> FirstFramePng(const std::string& dir, std::string& error) {
    // The program reads its files from the current folder.
    QuietHost host;
    int code = 0;
    // A non-zero result is an error number for strerror. It is tested first because code may then
    // still hold its initial 0.
    if (int why = output::RunInFolder(dir, [&] { code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram); })) {
        error = output::PrintableName(dir) + ": " + std::strerror(why);
        return std::nullopt;
    }
    // With exit code 0, no output and no picture taken, the reason reads "the program ends with
    // exit code 0".
    if (code != 0 || !host.output.empty() || host.firstFrame.empty()) {
        error = "the program did not show the new files: " +
                ProgramReason(host.output, code, "it refuses them");
        return std::nullopt;
    }
    unsigned char* png = nullptr;
    std::size_t size = 0;
    char why[tex_error_size];
    if (!tex_encode_png(pc::ScreenWidth, pc::ScreenHeight, host.firstFrame.data(), nullptr, 0, &png, &size, why)) {
        error = std::string("cannot encode the preview: ") + why;
        return std::nullopt;
    }
    // The vector takes its own copy, since the encoder's buffer is released with std::free right
    // after.
    std::vector<std::uint8_t> bytes(png, png + size);
    std::free(png);
    return bytes;
}

}  // namespace textures
