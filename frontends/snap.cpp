// pillars-snap: runs the program headless, with scripted keys, and records
// every presented frame as a picture and/or a checksum.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "app/program.h"
#include "cmdline/options.h"
#include "frontends/adapter_settings.h"
#include "pictures/capture.h"
#include "pictures/gif_file.h"
#include "map/geometry.h"
#include "drawing/cairo_painter.h"
#include "map/draw_map.h"
#include "output/output.h"
#include "walks/key_tokens.h"
#include "walks/walk_file.h"
#include "pillars_version.h"
#include "platform/host.h"

namespace {

// The options, in the order --help lists them.
constexpr cmdline::Option Options[] = {
    {.name = "--keys",
     .value = "KEYS",
     .help = "key presses, separated by blanks:\n"
             "  up down left right   the arrow keys (0, then 72 80 75 77)\n"
             "  esc enter space      27, 13, 32\n"
             "  code:N               the single code N (0-255)\n"
             "  ext:N                an extended key: 0, then N\n"
             "  C                    a printable character, its code\n"
             "any token may end in *N to repeat it N times (up*30).\n"
             "When the keys run out the keyboard gives Escape."},
    {.name = "--keys-file",
     .value = "FILE",
     .help = "key presses from a walk file: the same tokens, across\n"
             "lines, # starting a comment to the end of its line;\n"
             "played before those of --keys"},
    {.name = "--png",
     .value = "DIR",
     .help = "write every presented frame as DIR/frame-NNNN.png\n"
             "(640x480 RGB; frame 0000 is the first)"},
    {.name = "--map",
     .value = "DIR",
     .help = "write the overhead map of every presented frame as\n"
             "DIR/map-NNNN.png, numbered as --png numbers the frames"},
    {.name = "--sums",
     .value = "FILE",
     .help = "write one line per presented frame: the frame number and\n"
             "the CRC-32 of its 307200 palette indices in hex"},
    {.name = "--gif",
     .value = "FILE",
     .help = "write every presented frame, in order, as one animated\n"
             "GIF (640x480 at the palette's colours, as --png shows\n"
             "them); a frame equal to the one before lengthens it"},
    {.name = "--rate",
     .value = "N",
     .help = "the clip's speed: N keys a second (0.1 to 50;\n"
             "default 15, as pillars --play)"},
    {.name = "--gif-scale",
     .value = "N",
     .help = "every pixel of the clip as N x N pixels (1 to 4)"},
    {.name = "--gif-once", .help = "the clip plays once instead of looping"},
    {.name = "--adapter",
     .value = "SETTINGS",
     .help = "virtual adapter settings, comma-separated:\n"
             "  vbe=none|1.2|2.0|3.0   VBE version (default 3.0)\n"
             "  gran=N                 window granularity in KB (default 64)\n"
             "  lfb=no                 refuse to map the linear frame buffer\n"
             "  refuse=dosmem|window|modeset\n"
             "                         refuse conventional memory, the bank\n"
             "                         window mapping, or the mode set"},
    // Either one is all that is read of the command line.
    {.name = "--help", .help = "show this text", .alias = "-h", .stops = true},
    {.name = "--version", .help = "show the version", .stops = true},
};

constexpr std::size_t HelpColumn = 18;

std::string HelpText() {
    return "Usage: pillars-snap [--keys KEYS] [--keys-file FILE] [--png DIR] [--map DIR] [--sums FILE]\n"
           "                   [--gif FILE [--rate N] [--gif-scale N] [--gif-once]] [--adapter SETTINGS]\n"
           "       pillars-snap --help | --version\n"
           "\n"
           "Runs the walk-through headless in the current directory (which must hold\n"
           "texlib3.raw and 3.pal), exactly as pillars does: the same console lines on\n"
           "standard output and the same exit code, with scripted keys instead of a\n"
           "keyboard and a virtual display adapter instead of a window.\n"
           "\n" +
           cmdline::Listing(Options, HelpColumn) +
           "\n"
           "Every frame the program presents is recorded, numbered in the order it is\n"
           "drawn: one at start and one after each key code the program takes that does\n"
           "not end the loop, an extended key (0, then its scan code) counting as one.\n"
           "A lone code:0 makes the program take the next key's 0 as its scan code, so\n"
           "that key's own scan code then counts as a key of its own: \"code:0 up\" gives\n"
           "three frames.\n"
           "Exit code: the program's own; 2 for a bad command line or an unwritable output.\n";
}

struct OutputError {
    std::string message;
};

class SnapHost : public pc::Host {
public:
    SnapHost(walks::KeyFeed keys, std::string pngDir, std::string mapDir, output::StreamFile* sums,
             pictures::GifFile* clip)
        : keys_(std::move(keys)), pngDir_(std::move(pngDir)), mapDir_(std::move(mapDir)), sums_(sums), clip_(clip) {}

    void SumsNamed(std::string name) { sumsName_ = std::move(name); }
    void ClipNamed(std::string name) { clipName_ = std::move(name); }

    void FramePresented(const pc::Screen& screen) override { Capture(screen); }
    pc::KeyPress WaitKey(const pc::Screen&) override { return keys_.Next(); }

private:
    void Capture(const pc::Screen& screen) {
        if (!pngDir_.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%04llu.png", static_cast<unsigned long long>(frame_));
            std::string error;
            if (!pictures::WriteScreenPng(pngDir_ + name, screen, error)) throw OutputError{error};
        }
        if (!mapDir_.empty()) {
            // The program's tables still hold the frame just presented.
            if (!mapStyle_) mapStyle_ = map::DefaultMapStyle();
            char name[32];
            std::snprintf(name, sizeof name, "/map-%04llu.png", static_cast<unsigned long long>(frame_));
            std::string error;
            map::MapPicture map = map::DrawMap(map::ComputeMapGeometry(), *mapStyle_);
            if (!drawing::WritePng(mapDir_ + name, map, error)) throw OutputError{error};
        }
        if (sums_) {
            errno = 0;
            if (!pictures::WriteSumLine(sums_->file(), frame_, screen) || std::ferror(sums_->file()))
                throw OutputError{sumsName_ + ": cannot write it: " + std::strerror(errno ? errno : EIO)};
        }
        if (std::string error; clip_ && !clip_->Add(screen, error)) throw OutputError{clipName_ + ": " + error};
        ++frame_;
    }

    walks::KeyFeed keys_;
    std::string pngDir_, mapDir_;
    std::optional<map::MapStyle> mapStyle_;
    output::StreamFile* sums_;
    std::string sumsName_;
    pictures::GifFile* clip_;
    std::string clipName_;
    unsigned long long frame_ = 0;
};

int Fail(const std::string& message) {
    std::cerr << "pillars-snap: " << message << "\n";
    return 2;
}

bool Refused(const std::string& path, const std::string& partial, int why, std::string& error) {
    error = "cannot make the folder " + output::Shown(path) + ": " +
            (partial == path ? "" : output::Shown(partial) + ": ") + std::strerror(why);
    return false;
}

// Makes the folder and those above it that are missing; false with the
// reason, naming the part that could not be made, in error.
bool MakeDirectories(const std::string& path, std::string& error) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            struct stat st;
            if (stat(partial.c_str(), &st) == 0) {
                // A file in the way: of the folder itself, or of a folder above it.
                if (!S_ISDIR(st.st_mode)) return Refused(path, partial, partial == path ? EEXIST : ENOTDIR, error);
            } else if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                return Refused(path, partial, errno, error);
            }
        }
    }
    return true;
}

// The clip's settings from --rate, --gif-scale and --gif-once.
std::optional<pictures::GifClipOptions> ClipOptions(const cmdline::Arguments& line, std::string& error) {
    pictures::GifClipOptions options;
    if (auto rate = line.Value("--rate")) {
        auto asked = walks::ParseRate(*rate, error);
        if (!asked) return std::nullopt;
        if (*asked > pictures::MaxGifRate) {
            error = "bad rate " + walks::QuoteToken(*rate) + " (a clip takes 0.1 to 50 keys a second)";
            return std::nullopt;
        }
        options.rate = *asked;
    }
    if (auto scale = line.Value("--gif-scale")) {
        if (scale->size() != 1 || (*scale)[0] < '1' || (*scale)[0] > '4') {
            error = "bad --gif-scale " + walks::QuoteToken(*scale) + " (1 to 4)";
            return std::nullopt;
        }
        options.scale = (*scale)[0] - '0';
    }
    options.loop = !line.Has("--gif-once");
    return options;
}

// What the command line asks for, read and checked.
struct SnapJob {
    std::vector<walks::ScriptedKey> walk;  // --keys-file's keys, then --keys'
    pc::AdapterConfig adapter;
    std::string pngDir, mapDir, sumsPath, gifPath;
    pictures::GifClipOptions clipOptions;
};

// The files the run writes as it goes.
struct SnapOutputs {
    std::optional<pictures::GifFile> clip;
    std::optional<output::StreamFile> sums;
};

// --help and --version; true when one was given and answered.
bool AnsweredHelpOrVersion(const cmdline::Arguments& line) {
    if (line.Has("--help")) {
        std::cout << HelpText();
        return true;
    }
    if (line.Has("--version")) {
        std::cout << "pillars-snap " PILLARS_VERSION "\n";
        return true;
    }
    return false;
}

// The keys of --keys-file, then those of --keys.
std::optional<std::vector<walks::ScriptedKey>> ReadWalk(const std::string& keysFile, const std::string& keysText,
                                                           std::string& error) {
    std::vector<walks::ScriptedKey> walk;
    if (!keysFile.empty()) {
        auto fileKeys = walks::ReadWalkFile(keysFile, error);
        if (!fileKeys) return std::nullopt;
        walk = std::move(*fileKeys);
    }
    auto keys = walks::ParseKeys(keysText, error);
    if (!keys) return std::nullopt;
    walk.insert(walk.end(), keys->begin(), keys->end());
    return walk;
}

std::optional<SnapJob> ReadJob(const cmdline::Arguments& line, std::string& error) {
    SnapJob job;
    const std::string keysText = line.Value("--keys").value_or(""), keysFile = line.Value("--keys-file").value_or(""),
                      adapterText = line.Value("--adapter").value_or("");
    job.pngDir = line.Value("--png").value_or("");
    job.mapDir = line.Value("--map").value_or("");
    job.sumsPath = line.Value("--sums").value_or("");

    auto walk = ReadWalk(keysFile, keysText, error);
    if (!walk) return std::nullopt;
    job.walk = std::move(*walk);
    auto adapter = frontends::ParseAdapter(adapterText, error);
    if (!adapter) return std::nullopt;
    job.adapter = *adapter;
    job.gifPath = line.Value("--gif").value_or("");
    if (job.gifPath.empty())
        for (const char* name : {"--rate", "--gif-scale", "--gif-once"})
            if (line.Has(name)) {
                error = std::string(name) + " is a setting of --gif";
                return std::nullopt;
            }
    auto clipOptions = ClipOptions(line, error);
    if (!clipOptions) return std::nullopt;
    job.clipOptions = *clipOptions;
    return job;
}

// The picture folders, the sums file and the clip, ready for the first frame.
bool OpenOutputs(const SnapJob& job, SnapOutputs& outputs, std::string& error) {
    if (!job.pngDir.empty() && !MakeDirectories(job.pngDir, error)) return false;
    if (!job.mapDir.empty() && !MakeDirectories(job.mapDir, error)) return false;
    // The sums are written aside and replace the old file only once every
    // frame's line is in; the pictures each replace theirs whole.
    if (!job.sumsPath.empty()) {
        outputs.sums.emplace();
        if (!outputs.sums->Open(job.sumsPath, error)) return false;
    }
    // The clip is written aside frame by frame and replaces the old file
    // once the program has ended.
    if (!job.gifPath.empty()) {
        outputs.clip.emplace(job.clipOptions);
        if (!outputs.clip->Open(job.gifPath, error)) return false;
    }
    return true;
}

// The program's exit code, or nothing when a frame could not be written.
std::optional<int> RunProgram(SnapJob& job, SnapOutputs& outputs, std::string& error) {
    SnapHost host(walks::KeyFeed(std::move(job.walk)), job.pngDir, job.mapDir,
                  outputs.sums ? &*outputs.sums : nullptr, outputs.clip ? &*outputs.clip : nullptr);
    host.SumsNamed(output::Shown(job.sumsPath));
    host.ClipNamed(output::Shown(job.gifPath));
    try {
        return pc::RunPc(host, job.adapter, &StartProgram);
    } catch (const OutputError& e) {
        error = e.message;
        return std::nullopt;
    }
}

// Puts the sums file and the clip in place (a run that presented no frame
// leaves the old clip).
bool FinishOutputs(const SnapJob& job, SnapOutputs& outputs, std::string& error) {
    if (outputs.sums && !outputs.sums->Finish(error)) return false;
    if (outputs.clip && outputs.clip->Frames() > 0) {
        std::string why;
        if (!outputs.clip->Finish(why)) {
            error = output::Shown(job.gifPath) + ": " + why;
            return false;
        }
        if (!outputs.clip->Commit(error)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<cmdline::Arguments> line =
        cmdline::Parse({Options}, std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::cerr << cmdline::ErrorLines("pillars-snap", error);
        return cmdline::UsageExitCode;
    }
    if (AnsweredHelpOrVersion(*line)) return 0;
    std::optional<SnapJob> job = ReadJob(*line, error);
    if (!job) return Fail(error);
    SnapOutputs outputs;
    if (!OpenOutputs(*job, outputs, error)) return Fail(error);
    const std::optional<int> code = RunProgram(*job, outputs, error);
    if (!code) return Fail(error);
    if (!FinishOutputs(*job, outputs, error)) return Fail(error);
    return *code;
}
