/*
 * Runs the walk side of a session: it hands out scripted keys when they fall due, records the keys
 * taken, and writes a line of sums per frame. The caller supplies the clock times; NextDue and
 * TakeDue keep the schedule, and Taken measures from the first time seen. Output files are put in
 * place at the first Presented, and Finish closes them, or drops them if no frame came. A failure
 * silences only the output concerned, queues a message and makes Finish return false.
 */
#include "walks/session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pictures/capture.h"

namespace walks {

// Finish can run twice, as it lets go of the files the first time. Its result is lost here, so a
// caller that wants it must call Finish itself.
WalkSession::~WalkSession() {
    Finish();
}

void WalkSession::Play(std::vector<ScriptedKey> keys, std::optional<double> rate, std::string name) {
    player_.emplace(WithoutFinalEnd(std::move(keys)));
    playName_ = std::move(name);
    period_.reset();
    // rate is in keys per second and must not be 0; 15 gives about 66.7 ms. A period set here
    // overrides the walk's own times in NextDelay.
    if (rate) period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / *rate));
    due_.reset();
}

void WalkSession::Record(std::unique_ptr<WalkFile> file) { record_ = std::move(file); }

void WalkSession::WriteSums(std::unique_ptr<output::StreamFile> file, std::string name) {
    sums_ = std::move(file);
    sumsName_ = std::move(name);
}

namespace {

// A walk's time as the clock's.
WalkSession::Clock::duration Duration(Ticks t) {
    // A tick is 100000 / 3 ns. Capping t at 2^40 first keeps the product within 64 bits.
    return std::chrono::duration_cast<WalkSession::Clock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(t, MaxWalkTime) * 100'000 / 3)));
}

// The clock's time as a walk's, to the nearest tick.
Ticks TicksOf(WalkSession::Clock::duration d) {
    // 1000 microseconds give (3000 + 50) / 100 = 30 ticks; a time before the start counts as 0.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return us <= 0 ? 0 : (static_cast<Ticks>(us) * 3 + 50) / 100;
}

// Past this, a key handed out late moves the walk's clock on.
constexpr auto Late = std::chrono::milliseconds(10);

}  // namespace

void WalkSession::Shown(Clock::time_point now) {
    if (!shown_) shown_ = now;
}

std::optional<WalkSession::Clock::duration> WalkSession::NextDelay() const {
    if (!Playing()) return std::nullopt;
    if (period_) return *period_;
    return Duration(player_->NextDelay().value_or(0));
}

std::optional<WalkSession::Clock::time_point> WalkSession::NextDue(Clock::time_point now) {
    Shown(now);
    if (!Playing()) return std::nullopt;
    // Set only when empty, so asking again later does not push the key back.
    if (!due_) due_ = now + *NextDelay();
    return due_;
}

std::optional<pc::KeyPress> WalkSession::TakeDue(Clock::time_point now) {
    std::optional<Clock::time_point> due = NextDue(now);
    if (!due || now < *due) return std::nullopt;
    std::optional<pc::KeyPress> key = player_->Next();
    // Counting from the due time keeps small delays from adding up, while a longer one shifts the
    // schedule so that keys do not bunch. With a key due at 100 ms and 50 ms to the next, taking
    // it at 106 puts the next at 150, taking it at 130 puts it at 180.
    const Clock::time_point from = now - *due > Late ? now : *due;
    due_.reset();
    // Asked after Next(), so the delay belongs to the following key; at the end of the walk due_
    // stays empty.
    if (std::optional<Clock::duration> delay = NextDelay()) due_ = from + *delay;
    return key;
}

void WalkSession::StopPlaying() {
    if (player_) player_.reset();
    due_.reset();
}

void WalkSession::Taken(const pc::KeyPress& key, Clock::time_point at) {
    // Sets shown_ if nothing has yet, as it is dereferenced below.
    Shown(at);
    if (!record_ || recordFailed_) return;
    std::string error;
    if (!record_->Press(key, TicksOf(at - *shown_), error)) {
        recordFailed_ = true;
        Say("pillars: " + error + ": the walk from here on is not recorded");
    }
}

void WalkSession::Restarted(Clock::time_point at) {
    Taken(RestartPress, at);
    if (!sums_ || sumsFailed_) return;
    // Cleared so that an error left by an earlier call is not reported; if the write sets none,
    // EIO stands in. The flush brings out disk errors now.
    errno = 0;
    if (!pictures::WriteRestartLine(sums_->file()) || std::fflush(sums_->file()) != 0) {
        sumsFailed_ = true;
        Say("pillars: " + sumsName_ + ": " + std::strerror(errno ? errno : EIO) +
             ": the frames' sums are not all written");
    }
}

void WalkSession::PutInPlace() {
    // Set even if a step below fails, so this runs once and Finish takes its closing path.
    started_ = true;
    std::string error;
    if (record_ && !recordFailed_ && !record_->PutInPlace(error)) {
        recordFailed_ = true;
        Say("pillars: " + error + ": the walk is not recorded");
    }
    if (sums_ && !sumsFailed_ && !sums_->PutInPlace(error)) {
        sumsFailed_ = true;
        Say("pillars: " + error + ": the frames' sums are not written");
    }
}

void WalkSession::Presented(const pc::Screen& screen) {
    // The first line goes in before the file replaces the old one: a disk
    // too full for it leaves the old file.
    if (sums_ && !sumsFailed_) {
        errno = 0;
        if (!pictures::WriteSumLine(sums_->file(), frames_++, screen) || std::fflush(sums_->file()) != 0) {
            sumsFailed_ = true;
            Say("pillars: " + sumsName_ + ": " + std::strerror(errno ? errno : EIO) +
                 ": the frames' sums are not all written");
        }
    }
    if (!started_) PutInPlace();
}

void WalkSession::Say(const std::string& line) {
    messages_ += line + "\n";
    // Stays set after TakeMessages has emptied the text, so Finish still reports the failure.
    failed_ = true;
}

std::string WalkSession::TakeMessages() {
    std::string messages;
    messages.swap(messages_);
    return messages;
}

bool WalkSession::Finish() {
    if (!started_) {
        // Nothing ran: the old files stay.
        if (record_) record_->Abandon();
        record_.reset();
        sums_.reset();
        return !failed_;
    }
    if (record_) {
        std::string error;
        // Close runs even after an earlier failure; recordFailed_ only holds back a second message
        // about the same file.
        if (!record_->Close(error) && !recordFailed_) Say("pillars: " + error + ": the walk is not all recorded");
        record_.reset();
    }
    if (sums_) {
        std::string error;
        if (!sums_->Finish(error) && !sumsFailed_) Say("pillars: " + error + ": the frames' sums are not all written");
        sums_.reset();
    }
    return !failed_;
}

}  // namespace walks
