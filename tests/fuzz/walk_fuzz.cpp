// Fuzzes the walk file reader and the recorder: the input is a walk file.
//
// Checks: a file is read or refused with its line and token named, the
// line within the file, and the message in printable characters only; a
// walk read (of up to 10000 presses) and recorded again reads back as the
// same presses, and recorded at its times as the same presses, each
// within a hundredth of a second of its time, the times never going back.
#include <cstring>
#include <string>
#include <string_view>

#include "walks/walk_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto keys = walks::ParseWalk(text, error);
    if (!keys) {
        fuzzing::Check(error.rfind("line ", 0) == 0, "a refusal names the line");
        std::size_t line = std::strtoul(error.c_str() + 5, nullptr, 10);
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        fuzzing::Check(line >= 1 && line <= lines, "the line named is in the file");
        fuzzing::Check(error.find("key token \"") != std::string::npos, "a refusal quotes the token");
        for (char c : error) fuzzing::Check(c >= ' ' && c < 127, "the message is printable");
        return 0;
    }
    std::uint64_t total = 0;
    for (const walks::ScriptedKey& k : *keys) total += k.count;
    if (total > 10000) return 0;
    std::vector<pc::KeyPress> presses = walks::ExpandKeys(*keys);
    walks::WalkRecorder recorder;
    for (const pc::KeyPress& k : presses) recorder.Press(k);
    auto back = walks::ParseWalk(recorder.Text(), error);
    fuzzing::Check(back.has_value(), "a recorded walk reads back");
    std::vector<pc::KeyPress> again = walks::ExpandKeys(*back);
    fuzzing::Check(again.size() == presses.size(), "a recorded walk has as many presses");
    for (std::size_t i = 0; i < presses.size(); ++i)
        fuzzing::Check(walks::SameKey(again[i], presses[i]), "a recorded walk has the same presses");

    // Recorded at its own times (the keys as the program takes them: two
    // codes that are not an extended key are two).
    walks::KeyFeed feed(*keys);
    walks::WalkRecorder timed;
    std::vector<std::pair<pc::KeyPress, walks::Ticks>> taken;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const pc::KeyPress k = feed.Next();
        timed.Press(k, feed.Now());
        if (k.count == 2 && k.codes[0] != 0) {
            taken.push_back({pc::KeyPress::Char(k.codes[0]), feed.Now()});
            taken.push_back({pc::KeyPress::Char(k.codes[1]), feed.Now()});
        } else {
            taken.push_back({k, feed.Now()});
        }
    }
    auto timedBack = walks::ParseWalk(timed.Text(), error);
    fuzzing::Check(timedBack.has_value(), "a walk recorded with times reads back");
    walks::KeyFeed replay(*timedBack);
    walks::Ticks before = 0;
    for (const auto& [key, at] : taken) {
        fuzzing::Check(walks::SameKey(replay.Next(), key), "a walk recorded with times has the same presses");
        const walks::Ticks now = replay.Now();
        fuzzing::Check(now >= before, "the times never go back");
        fuzzing::Check((now > at ? now - at : at - now) < walks::TicksPerHundredth || at >= walks::MaxWalkTime,
                       "each press within a hundredth of its time");
        before = now;
    }
    fuzzing::Check(walks::SameKey(replay.Next(), pc::EscapeKey), "a walk recorded with times has no more presses");
    return 0;
}
