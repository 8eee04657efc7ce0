// pillars-snap: runs the program headless, with scripted keys, and records
// every presented frame as a picture and/or a checksum. It runs in the
// folder that holds the data files as pillars does (frontends/data_folder.h)
// and, after the program's own lines, says in plain English what a data
// file did to the run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "cmdline/options.h"
#include "drawing/cairo_painter.h"
#include "frontends/adapter_settings.h"
#include "frontends/data_folder.h"
#include "frontends/map_font.h"
#include "frontends/level_choice.h"
#include "levels/give.h"
#include "map/draw_map.h"
#include "map/geometry.h"
#include "native/paths.h"
#include "native/program.h"
#include "output/output.h"
#include "output/signals.h"
#include "pictures/capture.h"
#include "pictures/gif_file.h"
#include "pillars_version.h"
#include "platform/host.h"
#include "walks/key_tokens.h"
#include "walks/walk_file.h"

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
             "  restart              the program starts again (not a key)\n"
             "any token may end in *N to repeat it N times (up*30),\n"
             "then in @S: each press S seconds after the one before\n"
             "(up*30@0.05; to the ten-thousandth).\n"
             "  wait:S               the next key S seconds after the\n"
             "                       one before (to the hundredth)\n"
             "A key with no time of its own comes 1/15 s after the one\n"
             "before. When the keys run out the keyboard gives Escape."},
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
             "them); a frame equal to the one before lengthens it.\n"
             "Keys with times (wait:S, @S) give each frame the time\n"
             "it was on screen; without any, 15 keys a second"},
    {.name = "--rate",
     .value = "N",
     .help = "the clip's speed instead: N keys a second, evenly\n"
             "(0.1 to 50)"},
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
    {.name = "--data", .value = "DIR", .help = "run in DIR, the folder that holds texlib3.raw and 3.pal"},
    {.name = "--level",
     .value = "FILE|NAME",
     .help = "walk the level in FILE, or the installed level NAME\n"
             "(levels/NAME.level where the data files are looked for),\n"
             "instead of the built-in one"},
    // Either one is all that is read of the command line.
    {.name = "--help", .help = "show this text", .alias = "-h", .stops = true},
    {.name = "--version", .help = "show the version", .stops = true},
};

constexpr std::size_t HelpColumn = 18;

std::string HelpText() {
    return "Usage: pillars-snap [--keys KEYS] [--keys-file FILE] [--png DIR] [--map DIR] [--sums FILE]\n"
           "                   [--gif FILE [--rate N] [--gif-scale N] [--gif-once]] [--adapter SETTINGS]\n"
           "                   [--data DIR] [--level FILE|NAME]\n"
           "       pillars-snap --help | --version\n"
           "\n"
           "Runs the walk-through headless, exactly as pillars does: the same console\n"
           "lines on standard output and the same exit code, with scripted keys instead\n"
           "of a keyboard and a virtual display adapter instead of a window.\n"
           "It reads texlib3.raw and 3.pal from the current folder (--data DIR: from\n"
           "DIR). Where neither is there, it runs in the first folder that holds both\n"
           "of $XDG_DATA_HOME/pillars, pillars in each $XDG_DATA_DIRS folder, and\n" +
           frontends::InstalledDataFolder() +
           ", and says so.\n"
           "After the program's own lines, a line in plain English says what was wrong\n"
           "with a data file that ended the run.\n"
           "\n" +
           cmdline::Listing(Options, HelpColumn) +
           "\n"
           "Every frame the program presents is recorded, numbered in the order it is\n"
           "drawn: one at start and one after each key code the program takes that does\n"
           "not end the loop, an extended key (0, then its scan code) counting as one.\n"
           "A lone code:0 makes the program take the next key's 0 as its scan code, so\n"
           "that key's own scan code then counts as a key of its own: \"code:0 up\" gives\n"
           "three frames. The token restart starts the program again from the start (as\n"
           "Home in pillars); the frames are numbered on, and --sums has a line \"restart\"\n"
           "between the runs.\n"
           "Exit code: the program's own; 1 for a level that cannot be read (said as\n"
           "FILE:LINE: what is wrong; nothing is run or written); 2 for a bad command\n"
           "line, an unwritable output or a --data folder it cannot enter.\n";
}

// Carries a failed write out of the host's callbacks: Capture throws it from beneath pc::RunPc and
// RunProgram catches it, so the run ends at the first frame that cannot be written.
struct OutputError {
    std::string message;
};

class SnapHost : public pc::Host {
public:
    SnapHost(walks::KeyFeed keys, std::string pngDir, std::string mapDir, output::StreamFile* sums,
             pictures::GifFile* clip)
        : keys_(std::move(keys)), pngDir_(std::move(pngDir)), mapDir_(std::move(mapDir)), sums_(sums), clip_(clip) {}

    // The clip's frames at the walk's times (else at its rate).
    void ClipTimed() { clipTimed_ = true; }
    // When the walk ended, in the clip's hundredths: the time of the key
    // the program took last.
    std::uint64_t End() const { return walks::ToHundredths(keys_.Now()); }

    void SumsNamed(std::string name) { sumsName_ = std::move(name); }
    void ClipNamed(std::string name) { clipName_ = std::move(name); }

    void FramePresented(const pc::Screen& screen) override { Capture(screen); }
    // A "restart" in the walk resets the PC; the sums say so.
    pc::KeyPress WaitKey(const pc::Screen&) override {
        const pc::KeyPress key = keys_.Next();
        if (!walks::IsRestart(key)) return key;
        if (sums_) {
            errno = 0;
            if (!pictures::WriteRestartLine(sums_->file()) || std::ferror(sums_->file()))
                throw OutputError{sumsName_ + ": cannot write it: " + std::strerror(errno ? errno : EIO)};
        }
        throw pc::ResetPressed{};
    }
    // The new run reads its palette again: the map's colours are taken anew.
    void PcReset() override { mapStyle_.reset(); }
    // On standard output, and kept for the lines that follow the run.
    void Output(std::string_view bytes) override {
        output_.append(bytes);
        pc::Host::Output(bytes);
    }
    const std::string& ProgramOutput() const { return output_; }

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
        if (clip_) AddToClip(screen);
        ++frame_;
    }

    // A frame comes on screen when the key before it was taken.
    void AddToClip(const pc::Screen& screen) {
        std::string error;
        const bool added = clipTimed_ ? clip_->Add(screen, End(), error) : clip_->Add(screen, error);
        if (!added) throw OutputError{clipName_ + ": " + error};
    }

    walks::KeyFeed keys_;
    std::string pngDir_, mapDir_;
    std::optional<map::MapStyle> mapStyle_;
    output::StreamFile* sums_;
    std::string sumsName_;
    pictures::GifFile* clip_;
    std::string clipName_;
    bool clipTimed_ = false;
    unsigned long long frame_ = 0;
    std::string output_;
};

// Returns the code the help text gives for a bad command line or an unwritable output, so main can
// return the call directly.
int Fail(const std::string& message) {
    std::cerr << "pillars-snap: " << message << "\n";
    return 2;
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
    std::string pngDir, mapDir, sumsPath, gifPath, keysFile;
    pictures::GifClipOptions clipOptions;
    bool clipTimed = false;           // the clip at the walk's times, not at a rate
    std::optional<std::string> data;  // --data DIR
    std::optional<std::string> levelName;         // --level FILE|NAME
    std::optional<levels::LevelFile> level;       // the level it names, once read
    std::optional<walks::WalkLevel> walkedIn;     // the level --keys-file names
};

// The files the run writes as it goes, and the folders it writes pictures
// into (those it made go again if it left them empty).
struct SnapOutputs {
    std::optional<pictures::GifFile> clip;
    std::optional<std::uint64_t> clipEnd;  // when a timed clip's last frame goes, in hundredths
    std::optional<output::StreamFile> sums;
    output::NewFolders folders;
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

// The keys of --keys-file, then those of --keys; walkedIn the level the
// file names.
std::optional<std::vector<walks::ScriptedKey>> ReadWalk(const std::string& keysFile, const std::string& keysText,
                                                           std::optional<walks::WalkLevel>& walkedIn,
                                                           std::string& error) {
    std::vector<walks::ScriptedKey> walk;
    if (!keysFile.empty()) {
        auto fileKeys = walks::ReadWalkFile(keysFile, error, &walkedIn);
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
    if (!job.mapDir.empty() && !drawing::CanPaint(error)) {
        error = "--map: " + error;
        return std::nullopt;
    }
    job.sumsPath = line.Value("--sums").value_or("");
    job.data = line.Value("--data");
    job.levelName = line.Value("--level");

    job.keysFile = keysFile;
    auto walk = ReadWalk(keysFile, keysText, job.walkedIn, error);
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
    job.clipTimed = walks::IsTimed(job.walk) && !line.Has("--rate");
    return job;
}

// --level FILE|NAME read, looked for where the data files are; the level
// given to the program, and a walk of another level said to be one. False,
// as said on standard error, when the level cannot be read.
bool ReadLevel(SnapJob& job) {
    if (job.levelName) {
        const frontends::DataSearch search = frontends::ThisProgramsDataSearch("pillars-snap");
        const std::vector<std::string> folders =
            frontends::LevelFolders(search, frontends::ChooseDataFolder(search, job.data));
        std::string error;
        job.level = frontends::LoadLevel(*job.levelName, folders, error);
        if (!job.level) {
            std::cerr << error << "\n";
            return false;
        }
        levels::GiveToProgram(job.level->level, job.level->name);
    }
    const walks::WalkLevel here = frontends::WalkLevelOf(job.level ? &*job.level : nullptr);
    std::cerr << frontends::OtherLevelLine("pillars-snap", job.keysFile, job.walkedIn, here);
    return true;
}

// The picture folders, the sums file and the clip, ready for the first frame.
bool OpenOutputs(const SnapJob& job, SnapOutputs& outputs, std::string& error) {
    if (!job.pngDir.empty() && !outputs.folders.Make(job.pngDir, error)) return false;
    if (!job.mapDir.empty() && !outputs.folders.Make(job.mapDir, error)) return false;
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

// The picture folders as paths from the folder that is current now, for a
// run in another; false with the reason in error.
bool FoldersFromHere(SnapJob& job, std::string& error) {
    for (std::string* dir : {&job.pngDir, &job.mapDir}) {
        if (dir->empty()) continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(native::FsPath(*dir), ec);
        if (ec) {
            error = output::PrintableName(*dir) + ": " + ec.message();
            return false;
        }
        *dir = native::PathString(absolute);
    }
    return true;
}

// A run of the program, its frames recorded: the exit code, or nothing
// when a frame could not be written; the console output in programOutput.
std::optional<int> RunAndRecord(SnapJob& job, SnapOutputs& outputs, std::string& programOutput,
                                std::string& error) {
    SnapHost host(walks::KeyFeed(std::move(job.walk)), job.pngDir, job.mapDir,
                  outputs.sums ? &*outputs.sums : nullptr, outputs.clip ? &*outputs.clip : nullptr);
    host.SumsNamed(output::PrintableName(job.sumsPath));
    host.ClipNamed(output::PrintableName(job.gifPath));
    if (job.clipTimed) host.ClipTimed();
    try {
        const int code = pc::RunPc(host, job.adapter, &StartProgram);
        programOutput = host.ProgramOutput();
        if (job.clipTimed) outputs.clipEnd = host.End();
        return code;
    } catch (const OutputError& e) {
        error = e.message;
        return std::nullopt;
    }
}

// Runs the program in the folder that holds the data files, then says what
// a data file did to the run. The exit code, or nothing when the folder
// cannot be entered or a frame could not be written, as said.
std::optional<int> RunInDataFolder(SnapJob& job, SnapOutputs& outputs) {
    const frontends::DataSearch search = frontends::ThisProgramsDataSearch("pillars-snap");
    const frontends::DataFolder folder = frontends::ChooseDataFolder(search, job.data);
    if (!job.mapDir.empty()) std::cerr << frontends::LoadMapFont(search);
    std::string error;
    if (folder.path && !FoldersFromHere(job, error)) {
        Fail(error);
        return std::nullopt;
    }
    std::optional<int> code;
    std::string programOutput;
    auto run = [&] { code = RunAndRecord(job, outputs, programOutput, error); };
    if (!frontends::RunInDataFolder(search, folder, run)) return std::nullopt;
    if (!code) {
        Fail(error);
        return std::nullopt;
    }
    // The program's own lines first.
    std::fflush(stdout);
    std::cerr << frontends::DataFileLines(search, *code, programOutput, folder.path.value_or("."));
    return code;
}

// Puts the sums file and the clip in place (a run that presented no frame
// leaves the old clip).
bool FinishOutputs(const SnapJob& job, SnapOutputs& outputs, std::string& error) {
    if (outputs.sums && !outputs.sums->Finish(error)) return false;
    if (outputs.clip && outputs.clip->Frames() > 0) {
        std::string why;
        const bool finished = outputs.clipEnd ? outputs.clip->Finish(*outputs.clipEnd, why) : outputs.clip->Finish(why);
        if (!finished) {
            error = output::PrintableName(job.gifPath) + ": " + why;
            return false;
        }
        if (!outputs.clip->Commit(error)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Past the limit on file sizes a write fails, is said, and leaves nothing.
    output::IgnoreFileSizeLimit();
    std::string error;
    const std::optional<cmdline::Arguments> line =
        cmdline::Parse({Options}, native::StartProgram(argc, argv), error);
    if (!line) {
        std::cerr << cmdline::ErrorLines("pillars-snap", error);
        return cmdline::UsageExitCode;
    }
    if (AnsweredHelpOrVersion(*line)) return 0;
    std::optional<SnapJob> job = ReadJob(*line, error);
    if (!job) return Fail(error);
    if (!ReadLevel(*job)) return 1;
    SnapOutputs outputs;
    if (!OpenOutputs(*job, outputs, error)) return Fail(error);
    const std::optional<int> code = RunInDataFolder(*job, outputs);
    if (!code) return 2;
    if (!FinishOutputs(*job, outputs, error)) return Fail(error);
    return *code;
}
