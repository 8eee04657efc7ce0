// pillars: the walk-through in a window on the desktop; in the terminal where
// there is no display; without a screen at all where there is neither.
//
// It runs in the folder that holds texlib3.raw and 3.pal: --data DIR, the
// current one, or an installed pair's; and ends with the program's exit
// code, after a line in plain English on any data file that ended it. The
// program itself reads no arguments; the front end takes --help and
// --version, plays and records walks (--play FILE [--rate N], --record
// FILE [--force]), takes --data DIR and gives the program the level of
// --level FILE|NAME (or of the settings file).
#include <SDL.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "frontends/data_folder.h"
#include "frontends/level_choice.h"
#include "frontends/messages.h"
#include "frontends/pillars_options.h"
#include "frontends/run_on_screen.h"
#include "frontends/walk_setup.h"
#include "levels/give.h"
#include "native/program.h"
#include "output/signals.h"
#include "pillars_version.h"
#include "walks/session.h"

namespace {

int Run(int argc, char** argv) {
    std::string error;
    const std::optional<frontends::CommandLine> line =
        frontends::ParseCommandLine(native::StartProgram(argc, argv), error);
    if (!line) return frontends::RefuseCommandLine(error);
    if (line->help) {
        std::fputs(frontends::HelpText().c_str(), stdout);
        return 0;
    }
    if (line->version) {
        std::puts("pillars " PILLARS_VERSION);
        return 0;
    }

    // Past the limit on file sizes (ulimit -f) a write fails with EFBIG, and
    // a FIFO's reader that stops gives EPIPE, instead of the signals that
    // would end the program: each output then says so, and removes what it
    // had written aside.
    output::IgnoreFileSizeLimit();
    output::IgnoreBrokenPipes();

    // The level, read before anything starts (a file's name is the current
    // folder's); one that cannot be read ends the run here.
    const frontends::Settings settings = frontends::WindowSettings(*line);
    const frontends::DataSearch search = frontends::ThisProgramsDataSearch("pillars");
    const frontends::DataFolder folder = frontends::ChooseDataFolder(search, line->data);
    std::optional<levels::LevelFile> level;
    if (const std::optional<std::string> named = line->level ? line->level : settings.level) {
        level = frontends::LoadLevel(*named, frontends::LevelFolders(search, folder), error);
        if (!level) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        levels::GiveToProgram(level->level, level->name);
    }

    // Walks and sums: every file is read or opened before anything starts;
    // the outputs replace the files at their names only once the program
    // runs.
    walks::WalkSession walk;
    if (const int refused = frontends::SetUpWalk(*line, walk, frontends::WalkLevelOf(level ? &*level : nullptr)))
        return refused;

    frontends::RunResult run;
    auto runOnScreen = [&] { run = frontends::RunOnScreen(walk, settings, search); };
    if (!frontends::RunInDataFolder(search, folder, runOnScreen)) return 2;

    // The program's own report of the missing file is on standard output.
    std::fflush(stdout);
    const bool written = walk.Finish();
    std::fputs(walk.TakeMessages().c_str(), stderr);
    std::fputs(frontends::DataFileLines(search, run.code, run.output, folder.path.value_or(".")).c_str(), stderr);
    return written ? run.code : 2;
}

}  // namespace

// SDL's header makes this SDL_main on Windows, which SDL's own WinMain
// calls.
int main(int argc, char** argv) {
    frontends::MessagesShown messages;
    return messages.End(Run(argc, argv));
}
