#include "frontends/walk_setup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "frontends/level_choice.h"
#include "output/output.h"
#include "walks/walk_file.h"

namespace frontends {

namespace {

// --play FILE [--rate N]: false when the walk cannot be played, as said.
// Without --rate the walk keeps its own times.
bool ReadPlayedWalk(const CommandLine& line, walks::WalkSession& walk, const walks::WalkLevel& here) {
    if (!line.play) return true;
    std::string error;
    std::optional<double> rate;
    if (line.rate) {
        std::optional<double> asked = walks::ParseRate(*line.rate, error);
        if (!asked) {
            std::fprintf(stderr, "pillars: --rate: %s\n%s", error.c_str(), UsageLine().c_str());
            return false;
        }
        rate = *asked;
    }
    std::optional<walks::WalkLevel> walkedIn;
    auto keys = walks::ReadWalkFile(*line.play, error, &walkedIn);
    if (!keys) {
        std::fprintf(stderr, "pillars: %s\n", error.c_str());
        return false;
    }
    std::fputs(OtherLevelLine("pillars", *line.play, walkedIn, here).c_str(), stderr);
    walk.Play(std::move(*keys), rate, *line.play);
    return true;
}

// PILLARS_SUMS=FILE: false when the file cannot be made, as said. It is
// written aside until the program runs (see WalkSession).
bool OpenSums(walks::WalkSession& walk) {
    const char* sums = std::getenv("PILLARS_SUMS");
    if (!sums || !*sums) return true;
    auto file = std::make_unique<output::StreamFile>();
    std::string error;
    if (!file->Open(sums, error)) {
        std::fprintf(stderr, "pillars: PILLARS_SUMS: %s\n", error.c_str());
        return false;
    }
    walk.WriteSums(std::move(file), output::PrintableName(sums));
    return true;
}

// The exit code when the file of --record is there and --force was not
// given: the file stays as it was.
constexpr int RecordingRefused = 1;

// --record FILE [--force]: 0, or the exit code when the file cannot be
// made or is there already, as said.
int OpenRecording(const CommandLine& line, walks::WalkSession& walk, const walks::WalkLevel& here) {
    if (!line.record) return 0;
    std::string error;
    // A file at the name is replaced only with --force, and never one
    // that appears there while the walk is recorded without it.
    if (!line.force && output::StreamReplaces(*line.record)) {
        std::fprintf(stderr, "pillars: %s is there already: --force replaces it, or record under another name\n",
                     output::PrintableName(*line.record).c_str());
        return RecordingRefused;
    }
    auto file = walks::WalkFile::Create(*line.record, error,
                                        walks::WalkRecorder::DefaultHeader + walks::WalkLevelLine(here), line.force);
    if (!file) {
        std::fprintf(stderr, "pillars: %s\n", error.c_str());
        return 2;
    }
    walk.Record(std::move(file));
    return 0;
}

}  // namespace

int SetUpWalk(const CommandLine& line, walks::WalkSession& walk, const walks::WalkLevel& here) {
    if (!ReadPlayedWalk(line, walk, here) || !OpenSums(walk)) return 2;
    return OpenRecording(line, walk, here);
}

}  // namespace frontends
