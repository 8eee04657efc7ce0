// Fuzzes what the terminal view takes from the terminal: the bytes it sends
// (keys and replies, through the key decoder, read by read) and the sizes it
// claims (the kernel's, in the input's header, and those in the replies),
// through the measuring and the pixel placement.
//
// Input: 8 bytes of the kernel's size (columns, rows, width and height in
// pixels, 16 bits each, little-endian); a byte for the size of each read
// (1 to 256); a byte n and a byte k: of the rest, the first k bytes are
// sent once, then the others 1 + 16 * n times over (so that a short input
// makes sequences and strings of up to a megabyte, the most an input comes
// to); the rest,
// the bytes the terminal sends. Every 7th read is followed by a pause (the
// decoder is idle).
//
// Checks: no reply is longer than the decoder waits for; no more inputs
// come out than bytes went in; once idle after the last read nothing waits;
// the sizes believed are within the limits, and a terminal claiming more is
// not drawn in pixels unless asked; the image placed keeps within its cap,
// its frame and its pads. Each byte costs about the same however the bytes
// are cut into reads: an input that scans bytes again and again runs into
// the timeout.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/placement.h"
#include "fuzz_support.h"

namespace {

int Word(const std::uint8_t* data) { return data[0] | data[1] << 8; }

void CheckPlacement(const frontends::terminal::TerminalGeometry& g, int maxWidth, int maxHeight, bool spare, bool whole) {
    frontends::terminal::PixelPlacement p = frontends::terminal::PlacePixels(g, maxWidth, maxHeight, spare, whole);
    long long area = 1LL * p.imageWidth * p.imageHeight;
    fuzzing::Check(area >= 0 && area <= frontends::terminal::MaxImagePixels, "the image keeps within the cap");
    if (area == 0) return;
    fuzzing::Check(p.scale >= 1 && p.scale <= 64, "the scale is 1 to 64");
    fuzzing::Check(p.cropX >= 0 && p.cropX + 1LL * p.cropWidth <= 640LL * p.scale, "the crop is in the frame across");
    fuzzing::Check(p.cropY >= 0 && p.cropY + 1LL * p.cropHeight <= 480LL * p.scale, "the crop is in the frame down");
    fuzzing::Check(p.padLeft >= 0 && p.imageWidth >= p.padLeft + p.cropWidth, "the image holds its pads across");
    fuzzing::Check(p.padTop >= 0 && p.imageHeight >= p.padTop + p.cropHeight, "the image holds its pads down");
    fuzzing::Check(p.imageWidth <= 1LL * g.cols * g.cellWidth + g.cellWidth, "the image is on the terminal across");
    fuzzing::Check(p.imageHeight <= 1LL * g.rows * g.cellHeight + g.cellHeight, "the image is on the terminal down");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 11) return 0;
    frontends::terminal::WindowSize kernel{Word(data), Word(data + 2), Word(data + 4), Word(data + 6)};
    const std::size_t read = 1 + data[8];
    std::string_view rest(reinterpret_cast<const char*>(data + 11), size - 11);
    std::string_view once = rest.substr(0, data[10]), body = rest.substr(once.size());
    // A megabyte at most.
    std::size_t times = body.empty() ? 0 : std::min<std::size_t>(1 + 16 * std::size_t{data[9]}, (1 << 20) / body.size() + 1);
    std::string bytes(once);
    bytes.reserve(once.size() + body.size() * times);
    for (std::size_t i = 0; i < times; ++i) bytes += body;

    frontends::terminal::KeyDecoder decoder;
    frontends::terminal::TerminalReplies replies;
    replies.TakeWindowSize(kernel);
    std::size_t inputs = 0, reads = 0;
    auto take = [&](bool idle) {
        while (auto input = decoder.NextInput(idle)) {
            ++inputs;
            if (auto* reply = std::get_if<frontends::terminal::TerminalReply>(&*input)) {
                fuzzing::Check(reply->body.size() < frontends::terminal::MaxSequenceLength, "a reply is no longer than the cap");
                replies.Take(*reply);
            }
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += read) {
        decoder.Feed(std::string_view(bytes).substr(at, read));
        take(++reads % 7 == 0);
    }
    take(true);
    fuzzing::Check(!decoder.Waiting(), "nothing waits once the terminal is idle");
    fuzzing::Check(inputs <= bytes.size(), "no more inputs than bytes");

    fuzzing::Check(replies.cellWidth >= 0 && replies.cellWidth <= frontends::terminal::MaxCellPixels &&
                       replies.cellHeight >= 0 && replies.cellHeight <= frontends::terminal::MaxCellPixels,
                   "a cell's size is kept only within the limits");
    frontends::terminal::TerminalTraits kitty;
    kitty.pixels = frontends::terminal::TerminalMode::Kitty;
    if (replies.implausible)
        fuzzing::Check(frontends::terminal::ChooseTerminalMode(std::nullopt, kitty, replies) == frontends::terminal::TerminalMode::Symbols,
                       "a terminal past belief gets no pixels");

    frontends::terminal::TerminalGeometry g = frontends::terminal::MeasureTerminal(kernel, replies, kernel.cols, kernel.rows);
    fuzzing::Check(g.cols >= 1 && g.cols <= frontends::terminal::MaxTerminalCells && g.rows >= 1 &&
                       g.rows <= frontends::terminal::MaxTerminalCells,
                   "the columns and rows are within the limits");
    fuzzing::Check((g.cellWidth == 0 && g.cellHeight == 0) ||
                       (g.cellWidth >= 1 && g.cellWidth <= frontends::terminal::MaxCellPixels && g.cellHeight >= 1 &&
                        g.cellHeight <= frontends::terminal::MaxCellPixels),
                   "a cell is unknown or within the limits");
    if (g.cellWidth == 0) {
        g.cellWidth = 8;
        g.cellHeight = 16;
    }
    for (int flags = 0; flags < 4; ++flags) {
        CheckPlacement(g, 0, 0, flags & 1, flags & 2);
        CheckPlacement(g, replies.sixelWidth, replies.sixelHeight, flags & 1, flags & 2);
    }
    return 0;
}
