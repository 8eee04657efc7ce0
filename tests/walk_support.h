// Recorded walks held to the walks they should be: their times are the
// clock's, so a test holds their comment lines and presses to a walk file
// without times, and asks that every press has a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walks/walk_file.h"

namespace testing_walks {

// The comment lines of a walk file, in order.
inline std::vector<std::string> CommentLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, 1, "#") == 0) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A walk recorded with times: the comments and presses of untimed, each
// press on a line of its own kind (a wait before a run's first press, a
// pace on a run of two or more), nothing after the last key.
inline ::testing::AssertionResult IsRecordingOf(const std::string& recorded, const std::string& untimed) {
    std::string error;
    auto got = walks::ParseWalk(recorded, error);
    if (!got) return ::testing::AssertionFailure() << "the recorded walk does not read: " << error;
    auto want = walks::ParseWalk(untimed, error);
    if (!want) return ::testing::AssertionFailure() << "the expected walk does not read: " << error;
    if (CommentLines(recorded) != CommentLines(untimed))
        return ::testing::AssertionFailure() << "other comment lines in " << ::testing::PrintToString(recorded);
    const std::vector<pc::KeyPress> a = walks::ExpandKeys(*got), b = walks::ExpandKeys(*want);
    bool same = a.size() == b.size();
    for (std::size_t i = 0; same && i < a.size(); ++i) same = walks::SameKey(a[i], b[i]);
    if (!same) return ::testing::AssertionFailure() << "other presses in " << ::testing::PrintToString(recorded);
    for (const walks::ScriptedKey& k : *got)
        if (k.count == 0 || !(k.wait || k.pace) || (k.count > 1 && !k.pace))
            return ::testing::AssertionFailure() << "a press without a time in " << ::testing::PrintToString(recorded);
    return ::testing::AssertionSuccess();
}

}  // namespace testing_walks
