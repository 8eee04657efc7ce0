#include "walks/session.h"

#include <cerrno>
#include <cstring>

#include "pictures/capture.h"

namespace frontend {

bool EndsTheWalk(const pc::KeyPress& key) {
    if (key.count == 1) return key.codes[0] == 27;
    return key.count == 2 && key.codes[0] == 0 && key.codes[1] == 27;
}

std::vector<ScriptedKey> WithoutFinalEnd(std::vector<ScriptedKey> keys) {
    while (!keys.empty() && (keys.back().count == 0 || EndsTheWalk(keys.back().key))) keys.pop_back();
    return keys;
}

WalkSession::~WalkSession() {
    Finish();
}

void WalkSession::Play(std::vector<ScriptedKey> keys, double rate, std::string name) {
    player_.emplace(WithoutFinalEnd(std::move(keys)));
    playName_ = std::move(name);
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    due_.reset();
}

void WalkSession::Record(std::unique_ptr<WalkFile> file) { record_ = std::move(file); }

void WalkSession::WriteSums(std::FILE* file, std::string path) {
    sums_ = file;
    sumsPath_ = std::move(path);
}

std::optional<WalkSession::Clock::time_point> WalkSession::NextDue(Clock::time_point now) {
    if (!Playing()) return std::nullopt;
    if (!due_) due_ = now + period_;
    return due_;
}

std::optional<pc::KeyPress> WalkSession::TakeDue(Clock::time_point now) {
    std::optional<Clock::time_point> due = NextDue(now);
    if (!due || now < *due) return std::nullopt;
    std::optional<pc::KeyPress> key = player_->Next();
    // The next key a period after this one was handed out: a slow frame
    // delays the walk rather than letting keys pile up behind it.
    due_ = now + period_;
    return key;
}

void WalkSession::StopPlaying() {
    if (player_) player_.reset();
    due_.reset();
}

void WalkSession::Taken(const pc::KeyPress& key) {
    if (!record_ || recordFailed_) return;
    std::string error;
    if (!record_->Press(key, error)) {
        recordFailed_ = true;
        Note("pillars: " + error + ": the walk from here on is not recorded");
    }
}

void WalkSession::Presented(const pc::Screen& screen) {
    if (!sums_ || sumsFailed_) return;
    unsigned long long n = frames_++;
    if (std::fprintf(sums_, "%llu %08x\n", n, ScreenCrc(screen)) < 0 || std::fflush(sums_) != 0) {
        sumsFailed_ = true;
        Note("pillars: " + sumsPath_ + ": " + std::strerror(errno) + ": the frames' sums are not all written");
    }
}

void WalkSession::Note(const std::string& line) {
    notes_ += line + "\n";
    failed_ = true;
}

std::string WalkSession::TakeNotes() {
    std::string notes;
    notes.swap(notes_);
    return notes;
}

bool WalkSession::Finish() {
    if (record_) {
        std::string error;
        if (!record_->Close(error) && !recordFailed_) Note("pillars: " + error + ": the walk is not all recorded");
        record_.reset();
    }
    if (sums_) {
        if (std::fclose(sums_) != 0 && !sumsFailed_)
            Note("pillars: " + sumsPath_ + ": " + std::strerror(errno) + ": the frames' sums are not all written");
        sums_ = nullptr;
    }
    return !failed_;
}

}  // namespace frontend
