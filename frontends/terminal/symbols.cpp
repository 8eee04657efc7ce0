// Chafa's symbols: character cells of many block shapes with colours
// matched to the frame, in 24-bit, 256 or 16 colours as the terminal has.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/chafa_support.h"
#include "frontends/terminal/paint_support.h"
#include "frontends/terminal/painter.h"

namespace frontend {

namespace {

constexpr int Width = pc::ScreenWidth, Height = pc::ScreenHeight;

// The shapes: blocks (halves, quadrants, eighths) and blanks, which every
// terminal font has and which cover their cells exactly.
constexpr auto SymbolTags =
    static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE);

constexpr std::string_view PlainAttributes = "\x1b[0m";

bool EndsInPlainAttributes(std::string_view text) { return text.ends_with(PlainAttributes); }

class SymbolPainter : public TerminalPainter {
public:
    SymbolPainter(ColourDepth colours, TermInfo info) : info_(std::move(info)), colours_(colours) {}

    TerminalMode Mode() const override { return TerminalMode::Symbols; }

    bool Ready() { return info_ && MakeCanvas(1, 1) != nullptr; }

    std::string Paint(const pc::Screen& screen, const TerminalGeometry& geometry, bool whole) override {
        std::string out;
        if (geometry.cols <= 0 || geometry.rows <= 0) return out;
        CellBox box = FitCells(geometry);
        std::array<std::uint32_t, 256> colour = Colours(screen);
        if (whole || !canvas_ || geometry != geometry_ || box != box_ || colour[0] != border_) {
            if (!Restart(geometry, box, colour[0])) return out;
            whole = true;
        }
        // The frame the terminal shows already: nothing to send.
        if (!whole && shown_.Same(screen)) return out;
        shown_.Keep(screen);

        std::string text = Render(screen, colour);
        out.reserve(text.size() + static_cast<std::size_t>(geometry.rows) * 16);
        SendRows(out, text, whole);
        if (whole) SendLetterbox(out);
        return out;
    }

private:
    // A new canvas for the box, nothing known of the rows the terminal
    // shows; false when Chafa makes none.
    bool Restart(const TerminalGeometry& geometry, const CellBox& box, std::uint32_t border) {
        canvas_ = MakeCanvas(box.cols, box.rows);
        if (!canvas_) return false;
        geometry_ = geometry;
        box_ = box;
        border_ = border;
        rows_.assign(static_cast<std::size_t>(box.rows), std::string());
        MakeLetterbox();
        return true;
    }

    // The screen through Chafa's canvas: the box's rows, one a line.
    std::string Render(const pc::Screen& screen, const std::array<std::uint32_t, 256>& colour) {
        rgb_.resize(std::size_t{Width} * Height * 3);
        std::uint8_t* p = rgb_.data();
        for (int i = 0; i < Width * Height; ++i, p += 3) {
            std::uint32_t c = colour[screen.pixels[i]];
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
        chafa_canvas_draw_all_pixels(canvas_.get(), CHAFA_PIXEL_RGB8, rgb_.data(), Width, Height, Width * 3);
        return TakeString(chafa_canvas_print(canvas_.get(), info_.get()));
    }

    // The rows of text that differ from those the terminal shows (all of
    // them when whole), each at its place.
    void SendRows(std::string& out, std::string_view text, bool whole) {
        std::size_t start = 0;
        for (int r = 0; r < box_.rows; ++r) {
            std::size_t end = text.find('\n', start);
            std::string_view row = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            start = end == std::string_view::npos ? text.size() : end + 1;
            std::string& last = rows_[static_cast<std::size_t>(r)];
            if (!whole && row == last) continue;
            last.assign(row);
            // Each row ends in plain attributes (Chafa's do), so that any
            // row can be sent on its own.
            if (!EndsInPlainAttributes(last)) last += PlainAttributes;
            MoveTo(out, box_.top + r, box_.left);
            out += last;
        }
    }

    // The cells around the box in colour 0.
    void SendLetterbox(std::string& out) {
        for (int r = 0; r < geometry_.rows; ++r) {
            bool inside = r >= box_.top && r < box_.top + box_.rows;
            if (!inside) {
                MoveTo(out, r, 0);
                Letterbox(out, geometry_.cols);
                continue;
            }
            if (box_.left > 0) {
                MoveTo(out, r, 0);
                Letterbox(out, box_.left);
            }
            int right = geometry_.cols - box_.left - box_.cols;
            if (right > 0) {
                MoveTo(out, r, box_.left + box_.cols);
                Letterbox(out, right);
            }
        }
    }

    Canvas MakeCanvas(int cols, int rows) {
        CanvasConfig config(chafa_canvas_config_new());
        if (!config) return nullptr;
        chafa_canvas_config_set_geometry(config.get(), cols, rows);
        SetColours(config.get());
        SymbolMap map(chafa_symbol_map_new());
        chafa_symbol_map_add_by_tags(map.get(), SymbolTags);
        chafa_canvas_config_set_symbol_map(config.get(), map.get());
        // No skipped cells: every cell of a row is written.
        chafa_canvas_config_set_optimizations(
            config.get(), static_cast<ChafaOptimizations>(CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES |
                                                          CHAFA_OPTIMIZATION_REPEAT_CELLS));
        return Canvas(chafa_canvas_new(config.get()));
    }

    void SetColours(ChafaCanvasConfig* config) const {
        switch (colours_) {
            case ColourDepth::Direct:
                chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
                break;
            case ColourDepth::Indexed256:
                // Colours picked as the eye sees them come much closer to the
                // frame's in the 256 of the terminal's palette.
                chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240);
                chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_DIN99D);
                break;
            case ColourDepth::Indexed16:
                chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
                chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_ORDERED);
                break;
        }
    }

    // The letterbox is colour 0 as Chafa shows it in these colours: one cell
    // of it, its attributes and its character.
    void MakeLetterbox() {
        letterboxAttributes_.clear();
        letterboxCell_.assign(1, ' ');
        Canvas cell = MakeCanvas(1, 1);
        if (!cell) return;
        const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(border_ >> 16), static_cast<std::uint8_t>(border_ >> 8),
                                       static_cast<std::uint8_t>(border_)};
        chafa_canvas_draw_all_pixels(cell.get(), CHAFA_PIXEL_RGB8, pixel, 1, 1, 3);
        std::string text = TakeString(chafa_canvas_print(cell.get(), info_.get()));
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (EndsInPlainAttributes(text)) text.resize(text.size() - PlainAttributes.size());
        // The last character (UTF-8) is the cell's symbol; the rest sets its colours.
        std::size_t last = text.size();
        while (last > 0 && (static_cast<unsigned char>(text[last - 1]) & 0xC0) == 0x80) --last;
        if (last == 0) return;
        --last;
        if (text[last] == '\x1b' || text[last] == 'm') return;  // no symbol: keep a plain blank
        letterboxAttributes_ = text.substr(0, last);
        letterboxCell_ = text.substr(last);
    }

    void Letterbox(std::string& out, int cells) {
        out += PlainAttributes;
        out += letterboxAttributes_;
        for (int i = 0; i < cells; ++i) out += letterboxCell_;
        out += PlainAttributes;
    }

    TermInfo info_;
    ColourDepth colours_;
    Canvas canvas_;
    TerminalGeometry geometry_;
    CellBox box_{0, 0, 0, 0};
    std::uint32_t border_ = 0;
    std::vector<std::string> rows_;
    std::string letterboxAttributes_, letterboxCell_;
    std::vector<std::uint8_t> rgb_;
    ShownFrame shown_;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeSymbolPainter(ColourDepth colours) {
    auto painter = std::make_unique<SymbolPainter>(colours, OurTermInfo());
    if (!painter->Ready()) return nullptr;
    return painter;
}

}  // namespace frontend
