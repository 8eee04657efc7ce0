// pillars-make-assets: writes the walk-through's data files.
//
//   pillars-make-assets [DIR]
//       writes DIR/texlib3.raw and DIR/3.pal (DIR defaults to ".")
//   pillars-make-assets --preview DIR [KEYS ...]
//       writes DIR/textures.ppm, the textures side by side, and DIR/view-N.ppm,
//       the program's frame after each key list ("up*10 left*5"; a few views
//       by default)
//   pillars-make-assets --help | --version

#include <cstdio>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "native/program.h"
#include "output/output.h"
#include "output/signals.h"
#include "pillars_version.h"
#include "tools/make_assets/asset_generator.h"
#include "tools/make_assets/asset_preview.h"
#include "walks/key_tokens.h"

namespace {

constexpr const char* Program = "pillars-make-assets";

// The options, in the order --help lists them.
constexpr cmdline::Option Options[] = {
    {.name = "--preview",
     .value = "DIR",
     .help = "write pictures to look at instead: DIR/textures.ppm, the\n"
             "textures side by side, and DIR/view-N.ppm, the program's\n"
             "frame after each list of KEYS (\"up*10 left*5\", the keys\n"
             "of pillars-snap --keys); a few views without KEYS"},
    {.name = "--help", .help = "show this text", .alias = "-h"},
    {.name = "--version", .help = "show the version"},
};

constexpr std::size_t HelpColumn = 18;

constexpr const char* UsageText =
    "usage: pillars-make-assets [DIR]\n"
    "       pillars-make-assets --preview DIR [KEYS ...]\n"
    "       pillars-make-assets --help | --version\n";

int Help() {
    std::fputs(UsageText, stdout);
    std::fputs(
        "\n"
        "Writes the walk-through's data files, texlib3.raw (five 128x128 textures)\n"
        "and 3.pal (a JASC palette), into DIR (default: the current folder).\n"
        "\n",
        stdout);
    std::fputs(cmdline::Listing(Options, HelpColumn).c_str(), stdout);
    return 0;
}

int Refuse(const std::string& message) {
    std::fputs(cmdline::ErrorLines(Program, message).c_str(), stderr);
    return cmdline::UsageExitCode;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    return 1;
}

// A preview picture, written aside and put in place.
bool WritePicture(const std::string& path, const std::string& bytes, std::string& error) {
    return output::WriteFile(path, bytes, output::Existing::Replace, error);
}

int Preview(const std::string& dir, std::vector<std::string> lists) {
    using namespace assetgen;
    if (lists.empty())
        lists = {"", "up*40", "up*30 right*20", "right*50 up*60", "left*200 up*20", "down*30 right*80"};
    // Every list is read before anything is written.
    std::string error;
    std::vector<std::vector<walks::ScriptedKey>> views;
    for (const std::string& keys : lists) {
        auto parsed = walks::ParseKeys(keys, error);
        if (!parsed) {
            std::fprintf(stderr, "%s: %s\n", Program, error.c_str());
            return cmdline::UsageExitCode;
        }
        views.push_back(std::move(*parsed));
    }
    if (!WritePicture(dir + "/textures.ppm", EncodePpm(TextureSheet(MakeTextureLibrary(), MakePalette(), 3)), error))
        return Fail(error);
    std::optional<std::vector<Image>> images = ProgramViews(views, error);
    if (!images) return Fail(error);
    for (std::size_t i = 0; i < images->size(); ++i)
        if (!WritePicture(dir + "/view-" + std::to_string(i) + ".ppm", EncodePpm((*images)[i]), error))
            return Fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Past the limit on file sizes a write fails, is said, and leaves nothing.
    output::IgnoreFileSizeLimit();
    std::string error;
    const std::optional<cmdline::Arguments> line =
        cmdline::Parse({Options, true}, native::StartProgram(argc, argv), error);
    if (!line) return Refuse(error);
    if (line->Has("--help")) return Help();
    if (line->Has("--version")) {
        std::printf("%s %s\n", Program, PILLARS_VERSION);
        return 0;
    }
    if (std::optional<std::string> dir = line->Value("--preview")) return Preview(*dir, line->operands);
    if (line->operands.size() > 1)
        return Refuse("one folder to write into, not " + std::to_string(line->operands.size()));

    if (!assetgen::WriteAssets(line->operands.empty() ? "." : line->operands[0], error)) return Fail(error);
    return 0;
}
