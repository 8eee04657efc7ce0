/*
 * Gathers evidence about the terminal from the environment, its replies and the kernel's size,
 * then settles on a drawing mode and a geometry. TraitsFromEnvironment supplies the first guess,
 * TerminalQueries builds the bytes to send, and TerminalReplies collects what comes back.
 * ChooseTerminalMode and MeasureTerminal only read that collected state, so replies and window
 * size have to be taken in before they are called. The implausible flag links the two halves: one
 * unbelievable size rules out a detected pixel mode. No function here reads from or writes to the
 * terminal itself.
 */
#include "frontends/terminal/capabilities.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "frontends/terminal/chafa_support.h"

namespace frontends::terminal {

namespace {

// The image id of our kitty graphics query.
constexpr std::string_view KittyQueryId = "i=31";

// The numbers of a parameter string "n;n;n"; empty fields are 0, anything
// else makes it no list of numbers.
std::optional<std::vector<int>> Numbers(std::string_view text) {
    // The list is never empty, because an empty text still counts as one empty field: "" gives {0}
    // and "6;;10" gives {6, 0, 10}. TakeSequence relies on this when it steps past the first
    // value.
    std::vector<int> values;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(';', start);
        std::string_view field = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        int value = 0;
        if (!field.empty()) {
            auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            // A number too large for int sets ec, a tail as in "4:1" leaves ptr short of the
            // field's end, and from_chars accepts a minus sign, so each case has its own test.
            if (ec != std::errc() || ptr != field.data() + field.size() || value < 0) return std::nullopt;
        }
        values.push_back(value);
        if (end == std::string_view::npos) return values;
        start = end + 1;
    }
}

// Sizes a terminal can have.
bool PlausibleCell(long long width, long long height) {
    return width >= 1 && width <= MaxCellPixels && height >= 1 && height <= MaxCellPixels;
}
// Only the upper bound is checked, as TakeSequence has already dropped sizes of zero or less. The
// 1LL makes the limit's multiplication run in long long rather than int.
bool PlausibleArea(long long width, long long height) {
    constexpr long long Most = 1LL * MaxTerminalCells * MaxCellPixels;
    return width <= Most && height <= Most;
}

}  // namespace

// ---- Modes -------------------------------------------------------------------

namespace {
struct ModeName {
    TerminalMode mode;
    const char* name;
};
// Read in both directions, by ParseTerminalMode and TerminalModeName, so a new mode needs a row
// here or it can be neither asked for nor named.
constexpr ModeName ModeNames[] = {
    {TerminalMode::Sixel, "sixel"},     {TerminalMode::Kitty, "kitty"},
    {TerminalMode::Iterm, "iterm"},     {TerminalMode::Symbols, "symbols"},
    {TerminalMode::HalfBlocks, "halfblocks"},
};
}  // namespace

std::optional<TerminalMode> ParseTerminalMode(std::string_view name) {
    for (const ModeName& m : ModeNames)
        if (name == m.name) return m.mode;
    return std::nullopt;
}

std::optional<TerminalChoice> ParseTerminalChoice(std::string_view value) {
    std::size_t colon = value.find(':');
    // Without a colon, find gives npos and substr takes the whole value, so "kitty" and
    // "symbols:256" share this lookup.
    std::optional<TerminalMode> mode = ParseTerminalMode(value.substr(0, colon));
    if (!mode) return std::nullopt;
    if (colon == std::string_view::npos) return TerminalChoice{*mode, std::nullopt};
    // A colour suffix on another mode, such as "kitty:256", makes the whole value invalid instead
    // of being ignored. "symbols:" fails too, since its empty depth matches none of the names
    // below.
    if (*mode != TerminalMode::Symbols) return std::nullopt;
    std::string_view depth = value.substr(colon + 1);
    if (depth == "24bit") return TerminalChoice{*mode, ColourDepth::Direct};
    if (depth == "256") return TerminalChoice{*mode, ColourDepth::Indexed256};
    if (depth == "16") return TerminalChoice{*mode, ColourDepth::Indexed16};
    return std::nullopt;
}

const char* TerminalModeName(TerminalMode mode) {
    for (const ModeName& m : ModeNames)
        if (m.mode == mode) return m.name;
    return "?";
}

bool IsPixelMode(TerminalMode mode) {
    return mode == TerminalMode::Sixel || mode == TerminalMode::Kitty || mode == TerminalMode::Iterm;
}

TerminalTraits TraitsFromEnvironment(const char* const* envp) {
    TerminalTraits traits;
    // The '=' must follow the name directly, so looking for TERM does not stop at TERMINFO=. The
    // first matching entry wins, and an entry with an empty value still counts as set.
    auto value = [envp](std::string_view name) -> std::optional<std::string_view> {
        for (const char* const* e = envp; e && *e; ++e) {
            std::string_view entry(*e);
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
                return entry.substr(name.size() + 1);
        }
        return std::nullopt;
    };
    std::string_view term = value("TERM").value_or("");
    // Inside tmux or screen what the terminal outside can show does not reach
    // it (a multiplexer with sixels of its own says so when asked).
    bool multiplexer = value("TMUX") || value("STY") || term.starts_with("tmux") || term.starts_with("screen");

    TermInfo info = DetectTermInfo(envp);
    // With no match from the database the defaults stand: direct colour and no pixel protocol.
    if (info) {
        ChafaTermInfo* i = info.get();
        // Tested from the richest down, because a terminal that has direct colour usually has the
        // smaller palettes as well and the first hit decides.
        if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) traits.colours = ColourDepth::Direct;
        else if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) traits.colours = ColourDepth::Indexed256;
        else traits.colours = ColourDepth::Indexed16;
        if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) traits.pixels = TerminalMode::Kitty;
        else if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) traits.pixels = TerminalMode::Iterm;
        else if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_BEGIN_SIXELS)) traits.pixels = TerminalMode::Sixel;
    }
    // tmux turns 24-bit colours into what the terminal outside has.
    if (value("TMUX") || term.starts_with("tmux")) traits.colours = ColourDepth::Direct;
    traits.maybeKitty = traits.pixels == TerminalMode::Kitty || value("KITTY_WINDOW_ID").has_value();
    // This has to come after the detection above: variables such as KITTY_WINDOW_ID can be
    // inherited from the outer terminal, so what they suggested is cleared again here.
    if (multiplexer) {
        traits.pixels.reset();
        traits.maybeKitty = false;
        traits.multiplexer = value("TMUX") || term.starts_with("tmux") ? "tmux" : "screen";
    }
    return traits;
}

// The introducer tells the kinds of reply apart: '_' for APC strings, 'P' for DCS strings and '['
// for CSI sequences.
void TerminalReplies::Take(const TerminalReply& reply) {
    std::string_view body(reply.body);
    if (reply.introducer == '_') TakeKitty(body);
    else if (reply.introducer == 'P') TakeSetting(body);
    else if (reply.introducer == '[') TakeSequence(body, reply.final);
}

// The kitty graphics answer to our query: "Gi=31;OK" (or an error).
void TerminalReplies::TakeKitty(std::string_view body) {
    // In "Gi=31;OK" the semicolon is at index 5, so the four characters after the G are the
    // control data "i=31" and the rest is "OK". An error text in its place sets kitty to false.
    std::size_t semicolon = body.find(';');
    if (body.starts_with('G') && semicolon != std::string_view::npos &&
        body.substr(1, semicolon - 1).find(KittyQueryId) != std::string_view::npos)
        kitty = body.substr(semicolon + 1) == "OK";
}

// DECRQSS's answer for the attributes: "1$r" and the attributes in force,
// which hold our 24-bit background if the terminal has such colours.
void TerminalReplies::TakeSetting(std::string_view body) {
    // Terminals spell the colour with colons, with or without an empty colour space field, or with
    // semicolons. The numbers 1, 2, 3 must match the background set in TerminalQueries.
    if (body.starts_with("1$r") &&
        (body.find("48:2::1:2:3") != std::string_view::npos || body.find("48:2:1:2:3") != std::string_view::npos ||
         body.find("48;2;1;2;3") != std::string_view::npos))
        directColour = true;
}

// The device attributes (c), sizes in pixels (t) and sixel limits (S).
void TerminalReplies::TakeSequence(std::string_view body, char final) {
    if (final == 'c' && body.starts_with('?')) {
        // Set before the numbers are parsed, since having answered is itself what
        // ChooseTerminalMode wants to know.
        attributes = true;
        // The first number is the terminal's class, not a feature, so the search starts after it:
        // "?62;4;22" lists sixel, "?4" does not. An earlier yes is kept.
        if (auto values = Numbers(body.substr(1)))
            sixel = std::find(values->begin() + 1, values->end(), 4) != values->end() || sixel;
        return;
    }
    if (final == 't') {
        auto values = Numbers(body);
        if (!values || values->size() != 3 || (*values)[1] <= 0 || (*values)[2] <= 0) return;
        // The height comes first in these reports: "6;20;10" is a cell 10 wide and 20 high. A
        // leading 6 marks a cell and a leading 4 the text area.
        const int height = (*values)[1], width = (*values)[2];
        if ((*values)[0] == 6) {
            if (!PlausibleCell(width, height)) {
                implausible = true;
                return;
            }
            cellHeight = height;
            cellWidth = width;
        } else if ((*values)[0] == 4) {
            if (!PlausibleArea(width, height)) {
                implausible = true;
                return;
            }
            areaHeight = height;
            areaWidth = width;
        }
        return;
    }
    if (final == 'S' && body.starts_with('?')) {
        auto values = Numbers(body.substr(1));
        // A reply such as "?1;0;256" gives 256 registers. The sixel size, item 2, needs a fourth
        // value, as in "?2;0;1000;800".
        if (!values || values->size() < 3 || (*values)[1] != 0) return;  // status 0: success
        if ((*values)[0] == 1) sixelRegisters = (*values)[2];
        if ((*values)[0] == 2 && values->size() == 4) {
            sixelWidth = (*values)[2];
            sixelHeight = (*values)[3];
        }
    }
}

void TerminalReplies::TakeWindowSize(const WindowSize& size) {
    // Also guards the divisions below against zero columns or rows.
    if (size.cols <= 0 || size.rows <= 0) return;
    // Too few pixels for the cells is no size at all (unknown); too many is a lie.
    if (size.width / size.cols > MaxCellPixels || size.height / size.rows > MaxCellPixels) implausible = true;
}

std::string TerminalQueries(bool askPixelSize, bool askSixel, bool askKitty, bool askColour) {
    std::string out;
    // The final reset keeps the test background from colouring whatever is written next.
    if (askColour) out += "\x1b[0;48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
    // A 1x1 image that is only checked, not kept.
    if (askKitty) out += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (askPixelSize) out += "\x1b[16t\x1b[14t";
    if (askSixel) out += "\x1b[?1;1;0S\x1b[?2;1;0S";
    // Has to stay last, because its answer is taken as the sign that the earlier queries are done.
    out += "\x1b[c";
    return out;
}

namespace {

// A mode in pixels asked for that the multiplexer in between does not pass.
bool BlockedByMultiplexer(TerminalMode asked, const TerminalTraits& traits, const TerminalReplies& replies) {
    if (!IsPixelMode(asked) || traits.multiplexer.empty()) return false;
    // Sixel gets through only if the multiplexer's own attributes listed it, so the replies must
    // be in before this is asked.
    return !(asked == TerminalMode::Sixel && replies.sixel);
}

}  // namespace

std::string AskedModeRefused(std::optional<TerminalMode> asked, const TerminalTraits& traits,
                             const TerminalReplies& replies) {
    // Uses the same test as ChooseTerminalMode, so the reason given and the mode chosen cannot
    // disagree.
    if (!asked || !BlockedByMultiplexer(*asked, traits, replies)) return {};
    const char* what = *asked == TerminalMode::Sixel   ? "sixel"
                       : *asked == TerminalMode::Kitty ? "kitty"
                                                       : "iTerm2";
    return traits.multiplexer + " passes no " + what + " pictures to the terminal it runs in";
}

TerminalMode ChooseTerminalMode(std::optional<TerminalMode> asked, const TerminalTraits& traits,
                                const TerminalReplies& replies) {
    // A mode asked for outright skips the checks below, even the one for implausible sizes.
    if (asked) return BlockedByMultiplexer(*asked, traits, replies) ? TerminalMode::Symbols : *asked;
    if (replies.implausible) return TerminalMode::Symbols;
    // Without answers the environment's word is all there is.
    if (replies.kitty || (traits.pixels == TerminalMode::Kitty && !replies.attributes)) return TerminalMode::Kitty;
    // There is no query for this protocol, so the environment alone decides. A terminal known for
    // kitty that answered DA1 without confirming kitty also falls through to here.
    if (traits.pixels == TerminalMode::Iterm) return TerminalMode::Iterm;
    // Once DA1 is answered its list overrides the database in both directions. A register count of
    // 0 below means none was reported, which does not count against sixel, while 16 leads to
    // symbols.
    bool sixel = replies.attributes ? replies.sixel : traits.pixels == TerminalMode::Sixel;
    // Fewer colour registers than the frame can have colours would merge some.
    if (sixel && (replies.sixelRegisters == 0 || replies.sixelRegisters >= 256)) return TerminalMode::Sixel;
    return TerminalMode::Symbols;
}

TerminalGeometry MeasureTerminal(const WindowSize& given, const TerminalReplies& replies, int startCols,
                                 int startRows) {
    TerminalGeometry g;
    // Keeps the unclamped cell counts: the kernel's pixels span all its cells, so dividing by the
    // clamped g.cols would make a cell too large.
    WindowSize size = given;
    if (size.cols > 0 && size.rows > 0) {
        g.cols = std::min(size.cols, MaxTerminalCells);
        g.rows = std::min(size.rows, MaxTerminalCells);
    } else {
        g.cols = 80;
        g.rows = 24;
        size = WindowSize{};
    }
    // Stores a size only if it is plausible, so a failed source leaves g untouched for the next
    // one. With 800x480 pixels over 80x24 cells it gets 10x20.
    auto use = [&g](long long width, long long height) {
        if (!PlausibleCell(width, height)) return false;
        g.cellWidth = static_cast<int>(width);
        g.cellHeight = static_cast<int>(height);
        return true;
    };
    // The kernel's pixels over its own cells, then the answers.
    if (KnowsCellPixels(size) && use(size.width / size.cols, size.height / size.rows)) return g;
    // Replies that never came are 0x0, which is not plausible, so they fall through to the text
    // area.
    if (use(replies.cellWidth, replies.cellHeight)) return g;
    // The text area's size when it answered, over the cells it had then.
    if (startCols > 0 && startRows > 0 && replies.areaWidth > 0 && replies.areaHeight > 0)
        use(replies.areaWidth / startCols, replies.areaHeight / startRows);
    return g;
}

bool KnowsCellPixels(const WindowSize& size) {
    // The cell counts are tested first so that the divisions are not reached with zero. Unknown
    // pixels give 0, which is below the smallest plausible cell.
    return size.cols > 0 && size.rows > 0 && PlausibleCell(size.width / size.cols, size.height / size.rows);
}

}  // namespace frontends::terminal
