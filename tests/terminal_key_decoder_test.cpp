// The terminal view's key decoder: the BIOS keys, the front end's own keys
// and the terminal's replies in the bytes a terminal sends, whole or split
// across reads.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "frontends/terminal/key_decoder.h"

namespace {

// A key as a list of its BIOS codes; the front end's keys, which have no
// BIOS code, as one negative number.
const std::vector<int> ScreenshotKey{-1}, MapKey{-2}, ClipKey{-3}, HelpKey{-4}, RestartKey{-5};

std::vector<int> Codes(const frontends::terminal::Keystroke& stroke) {
    using frontends::terminal::FrontEndKey;
    if (auto* front = std::get_if<FrontEndKey>(&stroke))
        return *front == FrontEndKey::Screenshot ? ScreenshotKey
               : *front == FrontEndKey::Map      ? MapKey
               : *front == FrontEndKey::Help     ? HelpKey
               : *front == FrontEndKey::Restart  ? RestartKey
                                                 : ClipKey;
    const auto& key = std::get<pc::KeyPress>(stroke);
    return std::vector<int>(key.codes, key.codes + key.count);
}

std::vector<std::vector<int>> DecodeAll(const std::string& bytes) {
    frontends::terminal::KeyDecoder decoder;
    decoder.Feed(bytes);
    std::vector<std::vector<int>> keys;
    while (auto key = decoder.Next(true)) keys.push_back(Codes(*key));
    EXPECT_FALSE(decoder.Waiting());
    return keys;
}

// The outer list of keys has one entry for each keystroke, the inner one that keystroke's codes,
// so {{27}, {0, 72}} is two keys and {{0, 72}} is one. An empty outer list means that the bytes
// are swallowed.
struct DecodeCase {
    const char* name;
    // Built from a literal this stops at the first NUL, which is why the ctrl+@ case makes its
    // byte with std::string(1, '\0').
    std::string bytes;
    std::vector<std::vector<int>> keys;
};

TEST(KeyDecoder, TurnsTerminalBytesIntoBiosKeysAndTheFrontEndsOwn) {
    const DecodeCase cases[] = {
        {"up", "\x1b[A", {{0, 72}}},
        {"down", "\x1b[B", {{0, 80}}},
        {"right", "\x1b[C", {{0, 77}}},
        {"left", "\x1b[D", {{0, 75}}},
        {"up, application mode", "\x1bOA", {{0, 72}}},
        {"down, application mode", "\x1bOB", {{0, 80}}},
        {"right, application mode", "\x1bOC", {{0, 77}}},
        {"left, application mode", "\x1bOD", {{0, 75}}},
        {"ctrl+up", "\x1b[1;5A", {{0, 72}}},
        {"home", "\x1b[H", {RestartKey}},
        {"home, application mode", "\x1bOH", {RestartKey}},
        {"ctrl+home", "\x1b[1;5H", {RestartKey}},
        {"end", "\x1b[F", {{0, 79}}},
        {"home, vt", "\x1b[1~", {RestartKey}},
        {"home, rxvt", "\x1b[7~", {RestartKey}},
        {"insert", "\x1b[2~", {{0, 82}}},
        {"delete", "\x1b[3~", {{0, 83}}},
        {"end, vt", "\x1b[4~", {{0, 79}}},
        {"page up", "\x1b[5~", {{0, 73}}},
        {"page down", "\x1b[6~", {{0, 81}}},
        {"F1", "\x1bOP", {HelpKey}},
        {"F1, vt", "\x1b[11~", {HelpKey}},
        {"F2", "\x1bOQ", {MapKey}},
        {"F2, vt", "\x1b[12~", {MapKey}},
        {"F2, linux console", "\x1b[[B", {MapKey}},
        {"F3", "\x1bOR", {{0, 61}}},
        {"F4", "\x1bOS", {{0, 62}}},
        {"F1, linux console", "\x1b[[A", {HelpKey}},
        {"F5", "\x1b[15~", {{0, 63}}},
        {"F6", "\x1b[17~", {{0, 64}}},
        {"F10", "\x1b[21~", {{0, 68}}},
        {"F11", "\x1b[23~", {ClipKey}},
        {"F12", "\x1b[24~", {ScreenshotKey}},
        {"shift+F12", "\x1b[24;2~", {ScreenshotKey}},
        {"F12 between keys", "a\x1b[24~b", {{'a'}, ScreenshotKey, {'b'}}},
        {"shift+tab", "\x1b[Z", {{0, 15}}},
        {"keypad enter, application mode", "\x1bOM", {{13}}},
        {"keypad 7, application mode", "\x1bOw", {{'7'}}},
        {"letter", "a", {{'a'}}},
        {"enter", "\r", {{13}}},
        {"backspace (DEL)", "\x7f", {{8}}},
        {"ctrl+h", "\x08", {{8}}},
        {"tab", "\t", {{9}}},
        {"space", " ", {{32}}},
        {"ctrl+c", "\x03", {{3}}},
        {"escape", "\x1b", {{27}}},
        {"escape twice", "\x1b\x1b", {{27}, {27}}},
        {"escape, then up", "\x1b\x1b[A", {{27}, {0, 72}}},
        {"several keys in one read", "\x1b[A\x1b[Bq\x1bOD", {{0, 72}, {0, 80}, {'q'}, {0, 75}}},
        {"an incomplete sequence left alone", "\x1b[", {{27}, {'['}}},
        {"alt+x: nothing", "\x1bx", {}},
        {"unknown sequences: nothing", "\x1b[200~\x1b[?1;2c\x1b[M\x1bO~", {}},
        {"non-ASCII characters: nothing", "\xc3\xa9", {}},
        {"ctrl+@: nothing", std::string(1, '\0'), {}},
        {"a broken sequence: its odd byte read alone", "\x1b[1\x01", {{1}}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeAll(c.bytes), c.keys);
    }
}

// Every key and reply in the bytes, replies written as "reply:" and their
// introducer, body and final.
std::vector<std::string> DecodeInputs(const std::string& bytes) {
    frontends::terminal::KeyDecoder decoder;
    decoder.Feed(bytes);
    std::vector<std::string> inputs;
    while (auto input = decoder.NextInput(true)) {
        if (auto* key = std::get_if<pc::KeyPress>(&*input)) {
            inputs.push_back(key->count == 1 ? std::string("key ") + std::to_string(key->codes[0])
                                             : "key 0," + std::to_string(key->codes[1]));
        } else if (auto* front = std::get_if<frontends::terminal::FrontEndKey>(&*input)) {
            inputs.push_back(*front == frontends::terminal::FrontEndKey::Screenshot ? "screenshot"
                             : *front == frontends::terminal::FrontEndKey::Map      ? "map"
                                                                         : "clip");
        } else {
            const auto& reply = std::get<frontends::terminal::TerminalReply>(*input);
            inputs.push_back(std::string("reply ") + reply.introducer + reply.body + (reply.final ? std::string(1, reply.final) : ""));
        }
    }
    return inputs;
}

TEST(KeyDecoder, TellsTheTerminalsRepliesFromKeys) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> inputs;
    };
    // A string counts as a reply only once its end has come. Cut off by the escape of an arrow
    // key, ESC _ G a b c vanishes and the arrow is still read. With no end at all, ESC P x y is
    // taken as Alt+P, which gives nothing, and then the keys 120 and 121.
    const Case cases[] = {
        {"device attributes", "\x1b[?62;4;22c", {"reply [?62;4;22c"}},
        {"cell size", "\x1b[6;16;8t", {"reply [6;16;8t"}},
        {"a kitty answer (APC, ST)", "\x1b_Gi=31;OK\x1b\\", {"reply _Gi=31;OK"}},
        {"DECRQSS (DCS, ST)", "\x1bP1$r0;48:2::1:2:3m\x1b\\", {"reply P1$r0;48:2::1:2:3m"}},
        {"an OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\a", {"reply ]11;rgb:0000/0000/0000"}},
        {"keys around replies", "a\x1b[?1;2c\x1b[Ab\x1b_Gi=31;OK\x1b\\\x1b",
         {"key 97", "reply [?1;2c", "key 0,72", "key 98", "reply _Gi=31;OK", "key 27"}},
        {"front-end keys among replies", "\x1b[?1;2c\x1bOQ\x1b[6;16;8t\x1b[24~",
         {"reply [?1;2c", "map", "reply [6;16;8t", "screenshot"}},
        {"a string cut off by another escape", "\x1b_Gabc\x1b[A", {"key 0,72"}},
        {"Alt+P, then keys, nothing ending it: Alt+P is nothing", "\x1bPxy", {"key 120", "key 121"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeInputs(c.bytes), c.inputs);
    }
}

TEST(KeyDecoder, AReplySplitAcrossReadsWaitsForItsEnd) {
    for (std::string reply : {"\x1b_Gi=31;OK\x1b\\", "\x1bP1$r0m\x1b\\", "\x1b[?63;4c"}) {
        for (std::size_t split = 1; split < reply.size(); ++split) {
            SCOPED_TRACE(testing::Message() << "split at " << split);
            frontends::terminal::KeyDecoder decoder;
            decoder.Feed(reply.substr(0, split));
            EXPECT_FALSE(decoder.NextInput(false).has_value());
            decoder.Feed(reply.substr(split) + "q");
            auto first = decoder.NextInput(false);
            ASSERT_TRUE(first.has_value());
            EXPECT_TRUE(std::holds_alternative<frontends::terminal::TerminalReply>(*first));
            auto key = decoder.Next(false);
            ASSERT_TRUE(key.has_value());
            EXPECT_EQ(Codes(*key), std::vector<int>{'q'});
        }
    }
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsOneKey) {
    for (std::string sequence : {"\x1b[A", "\x1bOD", "\x1b[15~", "\x1b[1;5C", "\x1b[[B", "\x1b[24~", "\x1b[[C"}) {
        std::vector<std::vector<int>> whole = DecodeAll(sequence);
        ASSERT_EQ(whole.size(), 1u);
        for (std::size_t split = 1; split < sequence.size(); ++split) {
            SCOPED_TRACE(testing::Message() << "split at " << split);
            frontends::terminal::KeyDecoder decoder;
            decoder.Feed(sequence.substr(0, split));
            EXPECT_FALSE(decoder.Next(false).has_value());
            EXPECT_TRUE(decoder.Waiting());
            decoder.Feed(sequence.substr(split));
            auto key = decoder.Next(false);
            ASSERT_TRUE(key.has_value());
            EXPECT_EQ(Codes(*key), whole[0]);
            EXPECT_FALSE(decoder.Waiting());
        }
    }
}

TEST(KeyDecoder, ALoneEscapeWaitsUntilNothingFollows) {
    frontends::terminal::KeyDecoder decoder;
    decoder.Feed("\x1b");
    EXPECT_FALSE(decoder.Next(false).has_value());
    EXPECT_TRUE(decoder.Waiting());
    auto key = decoder.Next(true);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(Codes(*key), std::vector<int>{27});
    EXPECT_FALSE(decoder.Waiting());
}

// The program can never receive the front end's keys: no sequence a
// terminal sends for a key decodes to the BIOS codes of F1, F2, F11, F12 or
// Home.
TEST(KeyDecoder, NoSequenceGivesTheProgramTheFrontEndsKeys) {
    std::vector<std::string> sequences;
    for (int n = 0; n <= 40; ++n)
        for (const char* modifier : {"", ";2", ";5"})
            for (char final : {'~', 'A', 'Q', 'Z'}) sequences.push_back("\x1b[" + std::to_string(n) + modifier + final);
    for (int final = 0x40; final <= 0x7E; ++final) {
        sequences.push_back(std::string("\x1bO") + static_cast<char>(final));
        sequences.push_back(std::string("\x1b[[") + static_cast<char>(final));
        sequences.push_back(std::string("\x1b[") + static_cast<char>(final));
    }
    int frontEndKeys = 0;
    for (const std::string& sequence : sequences) {
        SCOPED_TRACE(testing::PrintToString(sequence));
        for (const std::vector<int>& key : DecodeAll(sequence)) {
            for (int scan : {59, 60, 71, 133, 134}) EXPECT_NE(key, (std::vector<int>{0, scan}));
            if (key == ScreenshotKey || key == MapKey || key == ClipKey || key == HelpKey || key == RestartKey)
                ++frontEndKeys;
        }
    }
    // ESC [ 11 ~ (F1), ESC [ 12 ~ (F2), ESC [ 23 ~ (F11), ESC [ 24 ~ (F12),
    // ESC [ 1 ~ and ESC [ 7 ~ (Home), each with and without modifiers;
    // ESC O P and ESC [ [ A (F1), ESC O Q and ESC [ [ B (F2), ESC O H and
    // ESC [ H (Home).
    EXPECT_EQ(frontEndKeys, 6 * 3 + 6);
}

// The inputs with long ones shortened to their start and size, to be read
// in a failure.
std::vector<std::string> Short(std::vector<std::string> inputs) {
    // Works on its own copy, so the case tables keep their full text. Both sides of a comparison
    // go through it, so for inputs over 40 characters the first 20 and the total size are what is
    // compared.
    for (std::string& input : inputs)
        if (input.size() > 40) input = input.substr(0, 20) + "... (" + std::to_string(input.size()) + " bytes)";
    return inputs;
}

// Overlong sequences: a terminal (or anything writing to it) can send
// parameter bytes or string text without end. What is waited for is capped,
// the rest dropped as it comes; the keys after it are read as ever.
TEST(KeyDecoder, AnOverlongSequenceIsDroppedAndTheKeysAfterItAreRead) {
    const std::size_t cap = frontends::terminal::MaxSequenceLength;
    const std::string digits(cap + 1000, '1'), text(cap + 1000, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> inputs;
    };
    const Case cases[] = {
        {"a reply just short of the cap", "\x1b[" + std::string(cap - 3, '2') + "c\x1b[A",
         {"reply [" + std::string(cap - 3, '2') + "c", "key 0,72"}},
        {"a control sequence past the cap, its final byte dropped with it", "\x1b[" + digits + "cq\x1b[A",
         {"key 113", "key 0,72"}},
        {"a control sequence past the cap, ended by an escape", "\x1b[" + digits + "\x1b[B", {"key 0,80"}},
        {"a control sequence past the cap, ended by an odd byte", "\x1b[" + digits + "\x01q", {"key 1", "key 113"}},
        {"a string just short of the cap", "\x1b_" + std::string(cap - 4, 'x') + "\x1b\\q",
         {"reply _" + std::string(cap - 4, 'x'), "key 113"}},
        {"a string past the cap, ended by BEL", "\x1b_" + text + "\aq", {"key 113"}},
        {"a string past the cap, ended by ST", "\x1bP" + text + "\x1b\\q", {"key 113"}},
        {"a string past the cap, cut off by a key", "\x1b]" + text + "\x1b[Dq", {"key 0,75", "key 113"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In one read, and as a terminal sends it, a piece at a time.
        EXPECT_EQ(Short(DecodeInputs(c.bytes)), Short(c.inputs));
        frontends::terminal::KeyDecoder decoder;
        std::vector<std::string> inputs;
        for (std::size_t at = 0; at < c.bytes.size(); at += 256) {
            decoder.Feed(std::string_view(c.bytes).substr(at, 256));
            while (auto input = decoder.NextInput(false)) {
                if (auto* key = std::get_if<pc::KeyPress>(&*input))
                    inputs.push_back(key->count == 1 ? "key " + std::to_string(key->codes[0])
                                                     : "key 0," + std::to_string(key->codes[1]));
                else if (auto* reply = std::get_if<frontends::terminal::TerminalReply>(&*input))
                    inputs.push_back(std::string("reply ") + reply->introducer + reply->body +
                                     (reply->final ? std::string(1, reply->final) : ""));
            }
        }
        EXPECT_EQ(Short(inputs), Short(c.inputs));
        EXPECT_FALSE(decoder.Waiting());
    }
}

// Processor time used by this process, not time on the clock, so a busy machine that keeps the
// test waiting does not make it fail.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Bytes that never finish a sequence, as a terminal's reads bring them: each
// read is looked through once, not the whole sequence again. Looking through
// the sequence again on every read took seconds a megabyte, quadratically
// more for more; taking keys from the front of a long buffer one at a time
// did the same.
TEST(KeyDecoder, BytesWithoutEndCostTimeInProportion) {
    const std::size_t size = 4 << 20;
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t read;  // bytes a read
    };
    const Case cases[] = {
        {"a control sequence of 4 MB, 256 bytes a read", "\x1b[" + std::string(size, '1'), 256},
        {"a control string of 4 MB, 256 bytes a read", "\x1b_" + std::string(size, 'x'), 256},
        {"4 MB of keys in one read", std::string(size, 'a'), size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frontends::terminal::KeyDecoder decoder;
        std::size_t keys = 0;
        double start = CpuSeconds();
        for (std::size_t at = 0; at < c.bytes.size(); at += c.read) {
            decoder.Feed(std::string_view(c.bytes).substr(at, c.read));
            while (decoder.Next(false)) ++keys;
        }
        decoder.Feed("\x1b[A");
        auto key = decoder.Next(false);
        double seconds = CpuSeconds() - start;
        std::printf("[ CPU time ] %s: %.3f s\n", c.name, seconds);
        ASSERT_TRUE(key.has_value()) << "no key after the bytes";
        EXPECT_EQ(Codes(*key), (std::vector<int>{0, 72}));
        EXPECT_EQ(keys, c.bytes[0] == 'a' ? size : 0);
        // Loosely: a few milliseconds here, far less than a second under the sanitizers.
        EXPECT_LT(seconds, 2.0);
    }
}

}  // namespace
