/*
 * Turns a screen of palette indices into escape sequences that draw it in a terminal, as half
 * blocks, Chafa's symbols, or sixel, kitty or iTerm2 images. Control runs from
 * TraitsFromEnvironment and the answers to TerminalQueries, gathered by TerminalReplies::Take,
 * through ChooseTerminalMode to MakeTerminalPainter; the painter's Paint then returns the bytes
 * for one frame, which the caller must send. The symbol and pixel painters remember the last frame
 * and geometry and return nothing for an unchanged one, so output that was lost or drawn over
 * calls for a Paint with whole set. The half-block painter keeps no state.
 */
#include "frontends/terminal/graphics.h"

#include <chafa.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "pictures/colours.h"

namespace frontend {

namespace {

constexpr int Width = pc::ScreenWidth;
constexpr int Height = pc::ScreenHeight;

// Cells of unknown size in pixel graphics are taken to be this large.
constexpr int GuessedCellWidth = 8, GuessedCellHeight = 16;

// The image id of our kitty graphics query.
constexpr std::string_view KittyQueryId = "i=31";

// The shifts further down take these colours to have red in bits 16 to 23, green in 8 to 15 and
// blue in 0 to 7. The table is built anew for each frame, since the palette can change while the
// pixel indices stay the same.
std::array<std::uint32_t, 256> Colours(const pc::Screen& screen) {
    return PaletteColours(screen.dac, Rgb32);
}

void AppendNumber(std::string& out, long value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Row and col count from 0, the terminal from 1: row 0, col 4 becomes ESC [1;5H.
void MoveTo(std::string& out, int row, int col) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, col + 1);
    out += 'H';
}

// The numbers of a parameter string "n;n;n"; empty fields are 0, anything
// else makes it no list of numbers.
std::optional<std::vector<int>> Numbers(std::string_view text) {
    std::vector<int> values;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(';', start);
        std::string_view field = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        int value = 0;
        if (!field.empty()) {
            auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            // from_chars stops at the first character it can't use, so ptr must have reached the
            // field's end: "12x" fails, as does a number too large for int. It accepts a minus
            // sign, hence the test for negatives.
            if (ec != std::errc() || ptr != field.data() + field.size() || value < 0) return std::nullopt;
        }
        // Even an empty text yields one value, 0, so a returned list has at least one element. The
        // search from begin() + 1 in TerminalReplies::Take depends on that.
        values.push_back(value);
        if (end == std::string_view::npos) return values;
        start = end + 1;
    }
}

// ---- Chafa's objects, owned ----------------------------------------------

struct TermInfoUnref {
    // Chafa's objects are reference counted: the deleters here drop the owner's one reference.
    void operator()(ChafaTermInfo* info) const { chafa_term_info_unref(info); }
};
struct CanvasUnref {
    void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
};
struct ConfigUnref {
    void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
};
struct SymbolMapUnref {
    void operator()(ChafaSymbolMap* map) const { chafa_symbol_map_unref(map); }
};
using TermInfo = std::unique_ptr<ChafaTermInfo, TermInfoUnref>;
using Canvas = std::unique_ptr<ChafaCanvas, CanvasUnref>;
using Config = std::unique_ptr<ChafaCanvasConfig, ConfigUnref>;
using SymbolMap = std::unique_ptr<ChafaSymbolMap, SymbolMapUnref>;

// The cast is there because Chafa's parameter isn't const. The result may be null, and the callers
// test for that.
TermInfo Detect(const char* const* envp) {
    return TermInfo(chafa_term_db_detect(chafa_term_db_get_default(), const_cast<gchar**>(envp)));
}

extern "C" char** environ;

// The process's terminal as Chafa knows it, with the sequences of the
// modes we may use where its database lacks them: 24-bit colour (tmux
// passes it on, or turns it into what the terminal outside has) and
// iTerm2's images (when asked for by name).
TermInfo OurTermInfo() {
    TermInfo info = Detect(environ);
    if (!info) return info;
    const char* const standard[] = {"TERM=xterm-256color", "COLORTERM=truecolor", nullptr};
    // Supplementing adds the sequences that info lacks and leaves those it has, so what the
    // database knows of the real terminal wins over the generic entry.
    if (TermInfo fallback = Detect(standard)) chafa_term_info_supplement(info.get(), fallback.get());
    if (!chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
        // %1 and %2 are Chafa's places for arguments, here the image's width and height in cells.
        // With preserveAspectRatio=0 the image fills that box exactly.
        chafa_term_info_set_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE,
                                "\x1b]1337;File=inline=1;width=%1;height=%2;preserveAspectRatio=0:", nullptr);
        chafa_term_info_set_seq(info.get(), CHAFA_TERM_SEQ_END_ITERM2_IMAGE, "\a", nullptr);
    }
    return info;
}

// The frame a painter showed last, to tell whether a new one differs.
class ShownFrame {
public:
    // Pixels and palette must both match, because a palette change recolours the picture without
    // touching an index. Before the first Keep and after Forget pixels_ is empty, and then no
    // frame counts as the same.
    bool Same(const pc::Screen& screen) const {
        return !pixels_.empty() && std::equal(pixels_.begin(), pixels_.end(), screen.pixels) &&
               std::equal(dac_.begin(), dac_.end(), screen.dac);
    }
    void Keep(const pc::Screen& screen) {
        pixels_.assign(screen.pixels, screen.pixels + Width * Height);
        std::copy(screen.dac, screen.dac + dac_.size(), dac_.begin());
    }
    void Forget() { pixels_.clear(); }

private:
    std::vector<std::uint8_t> pixels_;
    std::array<std::uint8_t, 768> dac_{};
};

// Copies by length, then frees the GString along with its buffer (TRUE), so text must not be used
// after the call.
std::string Take(GString* text) {
    std::string out(text->str, text->len);
    g_string_free(text, TRUE);
    return out;
}

// ---- Half blocks ------------------------------------------------------------

constexpr char UpperHalfBlock[] = "\xe2\x96\x80";  // U+2580

struct Digits {
    char text[4];
    std::uint8_t length;
};

// Computed at compile time, so that a colour component costs a table lookup instead of divisions.
// Leading zeros are left out: 7 gives "7", while 205 gives 2, then 205 / 10 % 10 = 0, then 5.
constexpr auto MakeDigits() {
    std::array<Digits, 256> table{};
    for (int v = 0; v < 256; ++v) {
        Digits& d = table[v];
        if (v >= 100) d.text[d.length++] = static_cast<char>('0' + v / 100);
        if (v >= 10) d.text[d.length++] = static_cast<char>('0' + v / 10 % 10);
        d.text[d.length++] = static_cast<char>('0' + v % 10);
    }
    return table;
}
constexpr auto DecimalDigits = MakeDigits();

// Appends cells from left to right and remembers the colours last set, sending just what differs.
// Nothing else may write attributes to the same string meanwhile: a reset in between would leave
// fg_ and bg_ wrong. Cursor moves don't change attributes, so the colours carry over from row to
// row.
class HalfBlockWriter {
public:
    explicit HalfBlockWriter(std::string& out) : out_(out) {}

    void MoveTo(int row) {
        out_ += "\x1b[";
        AppendNumber(out_, row + 1);
        out_ += ";1H";
    }
    // One cell: colour upper over colour lower.
    void Cell(std::uint32_t upper, std::uint32_t lower) {
        if (upper == lower) {
            // A blank shows only its background.
            if (bg_ != lower) {
                Sgr(nullptr, &lower);
            }
            out_ += ' ';
            return;
        }
        bool fg = fg_ != upper, bg = bg_ != lower;
        if (fg || bg) Sgr(fg ? &upper : nullptr, bg ? &lower : nullptr);
        out_ += UpperHalfBlock;
    }

private:
    // Colours are 32-bit values, so a 64-bit number with all bits set equals none of them, and the
    // first cell sets the colours it needs.
    static constexpr std::uint64_t Unknown = ~std::uint64_t{0};

    void Colour(std::uint32_t rgb) {
        for (int shift : {16, 8, 0}) {
            out_ += ';';
            const Digits& d = DecimalDigits[(rgb >> shift) & 0xFF];
            out_.append(d.text, d.length);
        }
    }
    // A null pointer leaves that colour alone. Red over black gives ESC [38;2;255;0;0;48;2;0;0;0m.
    // Two nulls would give ESC [m, which resets the attributes, so Cell calls this only when a
    // colour differs.
    void Sgr(const std::uint32_t* fg, const std::uint32_t* bg) {
        out_ += "\x1b[";
        if (fg) {
            out_ += "38;2";
            Colour(*fg);
            fg_ = *fg;
        }
        if (bg) {
            out_ += fg ? ";48;2" : "48;2";
            Colour(*bg);
            bg_ = *bg;
        }
        out_ += 'm';
    }

    std::string& out_;
    std::uint64_t fg_ = Unknown, bg_ = Unknown;
};

class HalfBlockPainter : public TerminalPainter {
public:
    TerminalMode Mode() const override { return TerminalMode::HalfBlocks; }
    std::string Paint(const pc::Screen& screen, const TerminalGeometry& geometry, bool) override {
        return DrawTerminalFrame(screen, geometry.cols, geometry.rows);
    }
};

// ---- Chafa's symbols -------------------------------------------------------

// The shapes: blocks (halves, quadrants, eighths) and blanks, which every
// terminal font has and which cover their cells exactly.
constexpr auto SymbolTags =
    static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE);

// Lets Chafa match block shapes to the picture, then sends the rows whose text differs from what
// was sent last. rows_ mirrors the picture's rows on the terminal; it is replaced together with
// canvas_, box_ and border_, so that they fit one another.
class SymbolPainter : public TerminalPainter {
public:
    SymbolPainter(ColourDepth colours, TermInfo info) : info_(std::move(info)), colours_(colours) {}

    TerminalMode Mode() const override { return TerminalMode::Symbols; }

    // Tries a canvas of one cell. It has to succeed before the first Paint, which uses info_
    // unchecked.
    bool Ready() { return info_ && MakeCanvas(1, 1) != nullptr; }

    std::string Paint(const pc::Screen& screen, const TerminalGeometry& geometry, bool whole) override {
        std::string out;
        if (geometry.cols <= 0 || geometry.rows <= 0) return out;
        CellBox box = FitCells(geometry);
        std::array<std::uint32_t, 256> colour = Colours(screen);
        // A different colour 0 also forces everything out again, since the letterbox round the
        // picture is painted in it and isn't part of rows_.
        if (whole || !canvas_ || geometry != geometry_ || box != box_ || colour[0] != border_) {
            canvas_ = MakeCanvas(box.cols, box.rows);
            if (!canvas_) return out;
            geometry_ = geometry;
            box_ = box;
            border_ = colour[0];
            rows_.assign(static_cast<std::size_t>(box.rows), std::string());
            // From here on whole also means that the state is new: the row loop sends its rows
            // even where they equal the empty strings in rows_, and the letterbox is drawn.
            whole = true;
            MakeLetterbox();
        }
        // The frame the terminal shows already: nothing to send.
        if (!whole && shown_.Same(screen)) return out;
        shown_.Keep(screen);

        rgb_.resize(std::size_t{Width} * Height * 3);
        std::uint8_t* p = rgb_.data();
        for (int i = 0; i < Width * Height; ++i, p += 3) {
            std::uint32_t c = colour[screen.pixels[i]];
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
        chafa_canvas_draw_all_pixels(canvas_.get(), CHAFA_PIXEL_RGB8, rgb_.data(), Width, Height, Width * 3);
        std::string text = Take(chafa_canvas_print(canvas_.get(), info_.get()));

        out.reserve(text.size() + static_cast<std::size_t>(geometry.rows) * 16);
        std::size_t start = 0;
        for (int r = 0; r < box.rows; ++r) {
            // Chafa separates rows with newlines. Each is cut out and placed by its own cursor
            // move, so that unchanged ones can be passed over. If the text has fewer rows than the
            // box, the remaining ones come out empty.
            std::size_t end = text.find('\n', start);
            std::string_view row = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            std::string& last = rows_[static_cast<std::size_t>(r)];
            if (!whole && row == last) continue;
            last.assign(row);
            // Each row ends in plain attributes (Chafa's do), so that any
            // row can be sent on its own.
            if (last.size() < 4 || last.compare(last.size() - 4, 4, "\x1b[0m") != 0) last += "\x1b[0m";
            MoveTo(out, box.top + r, box.left);
            out += last;
        }
        if (whole) {
            for (int r = 0; r < geometry.rows; ++r) {
                bool inside = r >= box.top && r < box.top + box.rows;
                if (!inside) {
                    MoveTo(out, r, 0);
                    Letterbox(out, geometry.cols);
                    continue;
                }
                if (box.left > 0) {
                    MoveTo(out, r, 0);
                    Letterbox(out, box.left);
                }
                // Worked out on its own because box.left is rounded down: 81 columns and a box of
                // 64 leave 8 on the left and 81 - 8 - 64 = 9 on the right.
                int right = geometry.cols - box.left - box.cols;
                if (right > 0) {
                    MoveTo(out, r, box.left + box.cols);
                    Letterbox(out, right);
                }
            }
        }
        return out;
    }

private:
    // Null if Chafa gives no config or canvas. Paint and MakeLetterbox both come here, so that the
    // letterbox gets its colours by the same settings as the picture.
    Canvas MakeCanvas(int cols, int rows) {
        Config config(chafa_canvas_config_new());
        if (!config) return nullptr;
        chafa_canvas_config_set_geometry(config.get(), cols, rows);
        switch (colours_) {
            case ColourDepth::Direct:
                chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
                break;
            case ColourDepth::Indexed256:
                // Colours picked as the eye sees them come much closer to the
                // frame's in the 256 of the terminal's palette.
                chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_INDEXED_240);
                chafa_canvas_config_set_color_space(config.get(), CHAFA_COLOR_SPACE_DIN99D);
                break;
            case ColourDepth::Indexed16:
                chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_INDEXED_16);
                // Ordered dithering takes its pattern from the position, not from errors handed on
                // by neighbours as diffusion does. A change in one place thus doesn't spread to
                // other rows, whose text still matches rows_.
                chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_ORDERED);
                break;
        }
        SymbolMap map(chafa_symbol_map_new());
        chafa_symbol_map_add_by_tags(map.get(), SymbolTags);
        chafa_canvas_config_set_symbol_map(config.get(), map.get());
        // No skipped cells: every cell of a row is written.
        chafa_canvas_config_set_optimizations(
            config.get(), static_cast<ChafaOptimizations>(CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES |
                                                          CHAFA_OPTIMIZATION_REPEAT_CELLS));
        return Canvas(chafa_canvas_new(config.get()));
    }

    // The letterbox is colour 0 as Chafa shows it in these colours: one cell
    // of it, its attributes and its character.
    void MakeLetterbox() {
        // These defaults, a blank in plain attributes, stay in force at the early returns below.
        letterboxAttributes_.clear();
        letterboxCell_.assign(1, ' ');
        Canvas cell = MakeCanvas(1, 1);
        if (!cell) return;
        const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(border_ >> 16), static_cast<std::uint8_t>(border_ >> 8),
                                       static_cast<std::uint8_t>(border_)};
        chafa_canvas_draw_all_pixels(cell.get(), CHAFA_PIXEL_RGB8, pixel, 1, 1, 3);
        std::string text = Take(chafa_canvas_print(cell.get(), info_.get()));
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.size() >= 4 && text.compare(text.size() - 4, 4, "\x1b[0m") == 0) text.resize(text.size() - 4);
        // The last character (UTF-8) is the cell's symbol; the rest sets its colours.
        std::size_t last = text.size();
        while (last > 0 && (static_cast<unsigned char>(text[last - 1]) & 0xC0) == 0x80) --last;
        if (last == 0) return;
        // Steps onto the character's first byte. For the full block, E2 96 88, the loop passes 88
        // and 96 and this lands on E2; for a blank the loop doesn't move and this lands on the
        // blank itself.
        --last;
        if (text[last] == '\x1b' || text[last] == 'm') return;  // no symbol: keep a plain blank
        letterboxAttributes_ = text.substr(0, last);
        letterboxCell_ = text.substr(last);
    }

    void Letterbox(std::string& out, int cells) {
        out += "\x1b[0m";
        out += letterboxAttributes_;
        for (int i = 0; i < cells; ++i) out += letterboxCell_;
        out += "\x1b[0m";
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

// ---- Pixel graphics -----------------------------------------------------------

// The bytes that fill the whole terminal with colour 0, where the picture
// goes over it.
std::string ClearInColourZero(std::uint32_t colour) {
    // Terminals that erase in the current background fill the screen with it at ESC [2J, so the
    // colour is set before and reset after. The red part isn't masked, hence the top byte of
    // colour has to be zero.
    std::string out = "\x1b[0;48;2;";
    AppendNumber(out, colour >> 16);
    out += ';';
    AppendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, colour & 0xFF);
    out += "m\x1b[2J\x1b[0m";
    return out;
}

// Sends the frame as one image. Unlike SymbolPainter it has no partial updates: a frame that
// differs anywhere is encoded in full, and an equal one yields nothing unless whole is set or the
// geometry, placement or border changed.
class PixelPainter : public TerminalPainter {
public:
    PixelPainter(TerminalMode mode, const TerminalReplies& replies, TermInfo info)
        : mode_(mode), info_(std::move(info)) {
        // Zero stands for no limit, as in PlacePixels. In an area of 800 by 600 a reported limit
        // of 800 by 600 is dropped, while 1000 by 1000 in an area of 1200 by 900 is kept.
        if (mode == TerminalMode::Sixel) {
            maxWidth_ = replies.sixelWidth;
            maxHeight_ = replies.sixelHeight;
            // A limit no smaller than the terminal at start is the terminal's
            // size, not a limit of its own: it grows with the terminal.
            if (replies.areaWidth > 0 && maxWidth_ >= replies.areaWidth && maxHeight_ >= replies.areaHeight)
                maxWidth_ = maxHeight_ = 0;
        }
    }

    TerminalMode Mode() const override { return mode_; }

    bool Ready() {
        // Iterm mode alone draws through Chafa; the other two are encoded here and need no
        // terminal info.
        if (mode_ != TerminalMode::Iterm) return true;
        return info_ && MakeCanvas(1, 1, 1, 1) != nullptr;
    }

    std::string Paint(const pc::Screen& screen, const TerminalGeometry& given, bool whole) override {
        std::string out;
        if (given.cols <= 0 || given.rows <= 0) return out;
        TerminalGeometry geometry = given;
        if (geometry.cellWidth <= 0 || geometry.cellHeight <= 0) {
            geometry.cellWidth = GuessedCellWidth;
            geometry.cellHeight = GuessedCellHeight;
        }
        // Sixel and iTerm2 images move the cursor below them: the last row
        // stays free so that the screen never scrolls. A kitty image leaves
        // the cursor where it is.
        bool spareRow = mode_ != TerminalMode::Kitty;
        PixelPlacement placement =
            PlacePixels(geometry, maxWidth_, maxHeight_, spareRow, mode_ == TerminalMode::Iterm);
        std::uint32_t border = Colours(screen)[0];
        if (whole || !painted_ || geometry != geometry_ || placement != placement_ || border != border_) {
            out += ClearInColourZero(border);
            geometry_ = geometry;
            placement_ = placement;
            border_ = border;
            painted_ = true;
            // The clear wipes the old picture, so it must be forgotten too. Otherwise an unchanged
            // frame would match below and the screen would stay empty.
            shown_.Forget();
        }
        // The frame the terminal shows already: nothing to send.
        if (shown_.Same(screen)) return out;
        shown_.Keep(screen);
        MoveTo(out, placement.row, placement.col);
        switch (mode_) {
            case TerminalMode::Sixel:
                out += EncodeSixel(screen, placement);
                break;
            case TerminalMode::Kitty:
                Kitty(out, screen, placement);
                break;
            default:
                Iterm(out, screen, placement, geometry);
                break;
        }
        return out;
    }

private:
    // The kitty graphics protocol: RGB, zlib-compressed, base64 in chunks.
    // The image replaces the one before it (same image and placement id);
    // the terminal sends no answers (q=2) and the cursor stays (C=1).
    void Kitty(std::string& out, const pc::Screen& screen, const PixelPlacement& placement) {
        std::string rgb = PlacedImage(screen, placement, 3);
        // compressBound gives the most that compress2 can need; compress2 then lowers packedSize
        // to what it wrote. Level 1 favours speed over size, and packed_ outlives the call so that
        // its memory is reused.
        uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
        packed_.resize(packedSize);
        if (compress2(packed_.data(), &packedSize, reinterpret_cast<const Bytef*>(rgb.data()),
                      static_cast<uLong>(rgb.size()), 1) != Z_OK)
            return;
        gchar* text = g_base64_encode(packed_.data(), packedSize);
        std::string_view data(text);
        constexpr std::size_t Chunk = 4096;  // base64 characters per chunk, as the protocol asks
        std::size_t at = 0;
        do {
            // 10000 characters go out as 4096, 4096 and 1808, the first two with m=1 (more
            // follows) and the last with m=0. The image's keys stand in the first chunk alone, as
            // the protocol wants.
            std::size_t n = std::min(Chunk, data.size() - at);
            out += "\x1b_G";
            if (at == 0) {
                out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=";
                AppendNumber(out, placement.imageWidth);
                out += ",v=";
                AppendNumber(out, placement.imageHeight);
                out += ',';
            }
            out += at + n < data.size() ? "m=1;" : "m=0;";
            out += data.substr(at, n);
            out += "\x1b\\";
            at += n;
        } while (at < data.size());
        g_free(text);
    }

    // iTerm2's inline image through Chafa's canvas: the image fills whole
    // cells, so that the terminal shows it without scaling.
    void Iterm(std::string& out, const pc::Screen& screen, const PixelPlacement& placement,
               const TerminalGeometry& geometry) {
        // PlacePixels has rounded the image to whole cells for this mode, so both divisions come
        // out even.
        int cols = placement.imageWidth / geometry.cellWidth, rows = placement.imageHeight / geometry.cellHeight;
        // A canvas is fixed to its cell counts and cell size, so it is kept until one of the four
        // changes. After a failure canvas_ is null, and the next frame to be drawn tries again.
        if (!canvas_ || cols != canvasCols_ || rows != canvasRows_ || geometry.cellWidth != canvasCellWidth_ ||
            geometry.cellHeight != canvasCellHeight_) {
            canvas_ = MakeCanvas(cols, rows, geometry.cellWidth, geometry.cellHeight);
            canvasCols_ = cols;
            canvasRows_ = rows;
            canvasCellWidth_ = geometry.cellWidth;
            canvasCellHeight_ = geometry.cellHeight;
        }
        if (!canvas_) return;
        std::string rgba = PlacedImage(screen, placement, 4);
        chafa_canvas_draw_all_pixels(canvas_.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                     reinterpret_cast<const guint8*>(rgba.data()), placement.imageWidth,
                                     placement.imageHeight, placement.imageWidth * 4);
        out += Take(chafa_canvas_print(canvas_.get(), info_.get()));
    }

    Canvas MakeCanvas(int cols, int rows, int cellWidth, int cellHeight) {
        Config config(chafa_canvas_config_new());
        if (!config) return nullptr;
        chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_ITERM2);
        chafa_canvas_config_set_geometry(config.get(), cols, rows);
        chafa_canvas_config_set_cell_geometry(config.get(), cellWidth, cellHeight);
        return Canvas(chafa_canvas_new(config.get()));
    }

    TerminalMode mode_;
    TermInfo info_;
    int maxWidth_ = 0, maxHeight_ = 0;
    bool painted_ = false;
    TerminalGeometry geometry_;
    PixelPlacement placement_;
    std::uint32_t border_ = 0;
    std::vector<Bytef> packed_;
    ShownFrame shown_;
    Canvas canvas_;
    int canvasCols_ = 0, canvasRows_ = 0, canvasCellWidth_ = 0, canvasCellHeight_ = 0;
};

}  // namespace

// ---- Modes -------------------------------------------------------------------

namespace {
struct ModeName {
    TerminalMode mode;
    const char* name;
};
// Read both ways, by ParseTerminalMode and TerminalModeName. A mode without an entry can't be
// asked for by name and is shown as "?".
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
    // Returns a view into envp's own strings, without a copy. The test for '=' keeps TERM from
    // matching TERM_PROGRAM=x. A variable set to nothing counts as present: "TMUX=" gives an empty
    // view, not nullopt.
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

    TermInfo info = Detect(envp);
    if (info) {
        ChafaTermInfo* i = info.get();
        if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) traits.colours = ColourDepth::Direct;
        else if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) traits.colours = ColourDepth::Indexed256;
        else traits.colours = ColourDepth::Indexed16;
        // A terminal may know several image protocols; kitty is preferred, then iTerm2, then
        // sixel.
        if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) traits.pixels = TerminalMode::Kitty;
        else if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) traits.pixels = TerminalMode::Iterm;
        else if (chafa_term_info_have_seq(i, CHAFA_TERM_SEQ_BEGIN_SIXELS)) traits.pixels = TerminalMode::Sixel;
    }
    // tmux turns 24-bit colours into what the terminal outside has.
    if (value("TMUX") || term.starts_with("tmux")) traits.colours = ColourDepth::Direct;
    traits.maybeKitty = traits.pixels == TerminalMode::Kitty || value("KITTY_WINDOW_ID").has_value();
    if (multiplexer) {
        // Has to come after the database's findings and KITTY_WINDOW_ID, which a shell inside a
        // multiplexer can inherit from the terminal outside.
        traits.pixels.reset();
        traits.maybeKitty = false;
    }
    return traits;
}

// Files one reply by its introducer and final byte and ignores what it doesn't know. The fields
// build up over calls, and the order of the replies doesn't matter.
void TerminalReplies::Take(const TerminalReply& reply) {
    if (reply.introducer == '_') {
        // The kitty graphics answer to our query: "Gi=31;OK" (or an error).
        std::string_view body(reply.body);
        // In "Gi=31;OK" the semicolon is at 5, so the keys are the 4 characters from 1, "i=31",
        // and what follows the semicolon is the verdict. A reply without that id leaves kitty as
        // it was.
        std::size_t semicolon = body.find(';');
        if (body.starts_with('G') && semicolon != std::string_view::npos &&
            body.substr(1, semicolon - 1).find(KittyQueryId) != std::string_view::npos)
            kitty = body.substr(semicolon + 1) == "OK";
        return;
    }
    if (reply.introducer == 'P') {
        // DECRQSS's answer for the attributes: "1$r" and the attributes in
        // force, which hold our 24-bit background if the terminal has such
        // colours.
        std::string_view body(reply.body);
        // TerminalQueries sets the background to 1, 2, 3 before asking, so these numbers in the
        // answer show that the terminal kept the colour exactly. They may come with colons or
        // semicolons, and with or without an empty colour space field.
        if (body.starts_with("1$r") &&
            (body.find("48:2::1:2:3") != std::string_view::npos || body.find("48:2:1:2:3") != std::string_view::npos ||
             body.find("48;2;1;2;3") != std::string_view::npos))
            directColour = true;
        return;
    }
    if (reply.introducer != '[') return;
    std::string_view body(reply.body);
    if (reply.final == 'c' && body.starts_with('?')) {
        // Set even if the numbers can't be read: ChooseTerminalMode wants to know whether an
        // answer came at all.
        attributes = true;
        // The first number is the terminal's class, so the search for 4, sixel graphics, starts at
        // the second: "?62;4;22" has it, "?4;6" doesn't. Once true, sixel stays true.
        if (auto values = Numbers(body.substr(1)))
            sixel = std::find(values->begin() + 1, values->end(), 4) != values->end() || sixel;
        return;
    }
    if (reply.final == 't') {
        auto values = Numbers(body);
        // Sizes come height first: "6;16;8" is a cell 16 high and 8 wide, "4;384;640" an area 384
        // high and 640 wide. A zero or negative size is dropped and changes nothing.
        if (!values || values->size() != 3 || (*values)[1] <= 0 || (*values)[2] <= 0) return;
        if ((*values)[0] == 6) {
            cellHeight = (*values)[1];
            cellWidth = (*values)[2];
        } else if ((*values)[0] == 4) {
            areaHeight = (*values)[1];
            areaWidth = (*values)[2];
        }
        return;
    }
    if (reply.final == 'S' && body.starts_with('?')) {
        auto values = Numbers(body.substr(1));
        // The numbers are item, status and values: "?1;0;256" tells of 256 colour registers,
        // "?2;0;800;600" of images up to 800 by 600.
        if (!values || values->size() < 3 || (*values)[1] != 0) return;  // status 0: success
        if ((*values)[0] == 1) sixelRegisters = (*values)[2];
        if ((*values)[0] == 2 && values->size() == 4) {
            sixelWidth = (*values)[2];
            sixelHeight = (*values)[3];
        }
    }
}

std::string TerminalQueries(bool askPixelSize, bool askSixel, bool askKitty, bool askColour) {
    std::string out;
    if (askColour) out += "\x1b[0;48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
    // A 1x1 image that is only checked, not kept.
    if (askKitty) out += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (askPixelSize) out += "\x1b[16t\x1b[14t";
    if (askSixel) out += "\x1b[?1;1;0S\x1b[?2;1;0S";
    // Asked without condition and last. A terminal that takes its input in order has dealt with
    // the other questions when this answer comes, so ChooseTerminalMode can then read a missing
    // kitty answer as a no.
    out += "\x1b[c";
    return out;
}

TerminalMode ChooseTerminalMode(std::optional<TerminalMode> asked, const TerminalTraits& traits,
                                const TerminalReplies& replies) {
    if (asked) return *asked;
    // Without answers the environment's word is all there is.
    if (replies.kitty || (traits.pixels == TerminalMode::Kitty && !replies.attributes)) return TerminalMode::Kitty;
    if (traits.pixels == TerminalMode::Iterm) return TerminalMode::Iterm;
    // Once the terminal has answered, its own word on sixels outweighs the environment's, for and
    // against. A register count of 0 means that it told none, which is let pass below.
    bool sixel = replies.attributes ? replies.sixel : traits.pixels == TerminalMode::Sixel;
    // Fewer colour registers than the frame can have colours would merge some.
    if (sixel && (replies.sixelRegisters == 0 || replies.sixelRegisters >= 256)) return TerminalMode::Sixel;
    return TerminalMode::Symbols;
}

// ---- Places ----------------------------------------------------------------------

TerminalPicture FitTerminal(int cols, int rows) {
    if (cols <= 0 || rows <= 0) return TerminalPicture{0, 0, 0, 0};
    // A cell shows two picture pixels, one above the other, so there are 2 * rows of them in
    // height and, at 4:3, up to 8 * rows / 3 in width. For 80 by 24 cells the width is min(80, 64)
    // = 64 and the height min(48, 194 / 4) = 48, with left 8 and top 0. For 40 by 24 they are 40
    // and 122 / 4 = 30, which takes 15 rows from top 4.
    int width = static_cast<int>(std::min<long long>(cols, 8LL * rows / 3));
    int height = static_cast<int>(std::min<long long>(2LL * rows, (3LL * width + 2) / 4));
    int cellRows = (height + 1) / 2;
    return TerminalPicture{(cols - width) / 2, (rows - cellRows) / 2, width, height};
}

CellBox FitCells(const TerminalGeometry& g) {
    if (g.cols <= 0 || g.rows <= 0) return CellBox{0, 0, 0, 0};
    long long cw = g.cellWidth, ch = g.cellHeight;
    if (cw <= 0 || ch <= 0) {
        cw = 1;
        ch = 2;
    }
    // width * cw : height * ch = 4 : 3, rounded to the nearest cell.
    long long cols = std::min<long long>(g.cols, (4LL * g.rows * ch) / (3 * cw));
    // For 80 by 24 cells of 8 by 16, cols is min(80, 1536 / 24) = 64 and rows becomes (1536 + 32)
    // / 64 = 24. The lower bound of 1 is for cells so wide that the division gives 0, as a canvas
    // needs at least one cell.
    cols = std::max<long long>(cols, 1);
    long long rows = std::clamp<long long>((3 * cols * cw + 2 * ch) / (4 * ch), 1, g.rows);
    return CellBox{static_cast<int>((g.cols - cols) / 2), static_cast<int>((g.rows - rows) / 2), static_cast<int>(cols),
                   static_cast<int>(rows)};
}

// Centres the frame at the largest whole-number scale that fits, up to 64; if it doesn't fit even
// at 1, its middle is cut out. The cursor can only stand on a cell, so the rest of the offset
// becomes padding inside the image. A limit of 0 is none, and an empty geometry gives the default
// placement.
PixelPlacement PlacePixels(const TerminalGeometry& g, int maxWidth, int maxHeight, bool spareRow, bool wholeCells) {
    PixelPlacement p;
    if (g.cols <= 0 || g.rows <= 0 || g.cellWidth <= 0 || g.cellHeight <= 0) return p;
    int usableRows = spareRow && g.rows > 1 ? g.rows - 1 : g.rows;
    long long areaWidth = 1LL * g.cols * g.cellWidth, areaHeight = 1LL * usableRows * g.cellHeight;
    long long fitWidth = maxWidth > 0 ? std::min<long long>(areaWidth, maxWidth) : areaWidth;
    long long fitHeight = maxHeight > 0 ? std::min<long long>(areaHeight, maxHeight) : areaHeight;
    // The smaller quotient rules, so that both directions fit. It is 0 when the space is smaller
    // than the frame; the clamp then makes it 1, and the crop below removes the excess.
    p.scale = static_cast<int>(std::clamp<long long>(std::min(fitWidth / Width, fitHeight / Height), 1, 64));
    long long frameWidth = 1LL * Width * p.scale, frameHeight = 1LL * Height * p.scale;
    p.cropWidth = static_cast<int>(std::min(frameWidth, fitWidth));
    p.cropHeight = static_cast<int>(std::min(frameHeight, fitHeight));
    p.cropX = static_cast<int>((frameWidth - p.cropWidth) / 2);
    p.cropY = static_cast<int>((frameHeight - p.cropHeight) / 2);
    long long left = (areaWidth - p.cropWidth) / 2, top = (areaHeight - p.cropHeight) / 2;
    // With left = 84 and cells 8 wide the cursor goes to column 10, and the remaining 4 pixels
    // become padLeft.
    p.col = static_cast<int>(left / g.cellWidth);
    p.row = static_cast<int>(top / g.cellHeight);
    p.padLeft = static_cast<int>(left % g.cellWidth);
    p.padTop = static_cast<int>(top % g.cellHeight);
    // Pads never push the image past the terminal's own limit.
    if (maxWidth > 0 && p.padLeft + p.cropWidth > maxWidth) p.padLeft = 0;
    if (maxHeight > 0 && p.padTop + p.cropHeight > maxHeight) p.padTop = 0;
    p.imageWidth = p.padLeft + p.cropWidth;
    p.imageHeight = p.padTop + p.cropHeight;
    if (wholeCells) {
        // Rounds up to the next cell edge: 644 pixels in cells of 8 give 651 / 8 * 8 = 648. The
        // added pixels are padding.
        p.imageWidth = (p.imageWidth + g.cellWidth - 1) / g.cellWidth * g.cellWidth;
        p.imageHeight = (p.imageHeight + g.cellHeight - 1) / g.cellHeight * g.cellHeight;
    }
    return p;
}

// ---- Pictures ------------------------------------------------------------------

namespace {

// For each image column, the screen column it shows (-1: padding).
std::vector<int> SourceColumns(const PixelPlacement& p) {
    // cropX is counted in scaled pixels and so is added before the division. At scale 3 without a
    // crop, the first three columns after the pad show screen column 0 and the fourth shows column
    // 1.
    std::vector<int> source(static_cast<std::size_t>(p.imageWidth), -1);
    for (int x = 0; x < p.cropWidth; ++x) source[static_cast<std::size_t>(p.padLeft + x)] = (p.cropX + x) / p.scale;
    return source;
}

// The screen row an image row shows (-1: padding).
int SourceRow(const PixelPlacement& p, int y) {
    // With padTop 5, scale 3 and no crop, row 4 gives -1, rows 5 to 7 give 0 and row 8 gives 1.
    int inside = y - p.padTop;
    return inside >= 0 && inside < p.cropHeight ? (p.cropY + inside) / p.scale : -1;
}

}  // namespace

// Raw pixels for the kitty and iTerm2 paths, row after row without gaps, with padding in colour 0.
// channels has to be 3, or 4 for an alpha byte that is always 255.
std::string PlacedImage(const pc::Screen& screen, const PixelPlacement& p, int channels) {
    std::array<std::uint32_t, 256> colour = Colours(screen);
    std::vector<int> source = SourceColumns(p);
    std::string image(static_cast<std::size_t>(p.imageWidth) * p.imageHeight * channels, '\0');
    char* out = image.data();
    for (int y = 0; y < p.imageHeight; ++y) {
        int sy = SourceRow(p, y);
        const std::uint8_t* line = sy >= 0 ? screen.pixels + sy * Width : nullptr;
        for (int x = 0; x < p.imageWidth; ++x, out += channels) {
            std::uint32_t c = colour[line && source[x] >= 0 ? line[source[x]] : 0];
            out[0] = static_cast<char>(c >> 16);
            out[1] = static_cast<char>(c >> 8);
            out[2] = static_cast<char>(c);
            if (channels == 4) out[3] = static_cast<char>(0xFF);
        }
    }
    return image;
}

// A first pass over the picture numbers its colours; then come the header, the registers and the
// bands. The passes must agree on the colours, since the second uses reg as an index without
// testing for -1.
std::string EncodeSixel(const pc::Screen& screen, const PixelPlacement& p) {
    std::string out;
    const int w = p.imageWidth, h = p.imageHeight;
    if (w <= 0 || h <= 0) return out;
    std::vector<int> source = SourceColumns(p);

    // The colours the image uses, numbered in order as its registers.
    std::array<int, 256> reg;
    reg.fill(-1);
    int registers = 0;
    auto use = [&](std::uint8_t index) {
        if (reg[index] < 0) reg[index] = registers++;
    };
    // Padding is drawn in colour 0, which the picture's own pixels may not contain, so it gets its
    // register here.
    bool padded = p.padLeft > 0 || p.padTop > 0 || p.imageWidth > p.padLeft + p.cropWidth ||
                  p.imageHeight > p.padTop + p.cropHeight;
    if (padded) use(0);
    for (int y = 0; y < h; ++y) {
        int sy = SourceRow(p, y);
        // Scaling repeats a screen row over several image rows; reading it once is enough to find
        // its colours.
        if (sy < 0 || (y > 0 && SourceRow(p, y - 1) == sy)) continue;
        const std::uint8_t* line = screen.pixels + sy * Width;
        for (int x = p.padLeft; x < p.padLeft + p.cropWidth; ++x) use(line[source[x]]);
    }
    std::array<std::uint8_t, 256> indexOf{};
    for (int i = 0; i < 256; ++i)
        if (reg[i] >= 0) indexOf[reg[i]] = static_cast<std::uint8_t>(i);

    out.reserve(static_cast<std::size_t>(w) * h / 2);
    out += "\x1bP0;1;0q\"1;1;";
    AppendNumber(out, w);
    out += ';';
    AppendNumber(out, h);
    for (int r = 0; r < registers; ++r) {
        const std::uint8_t* dac = screen.dac + indexOf[r] * 3;
        out += '#';
        AppendNumber(out, r);
        out += ";2";
        for (int c = 0; c < 3; ++c) {
            out += ';';
            // Sixel colours are percentages, here rounded to the nearest: 255 gives (25500 + 127)
            // / 255 = 100 and 128 gives 12927 / 255 = 50.
            AppendNumber(out, (pc::DacTo8Bit(dac[c]) * 100 + 127) / 255);
        }
    }

    // One band of six rows at a time: for each colour in it, the columns
    // from its first to its last pixel in the band, as sixel characters
    // with runs counted.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(registers) * w);
    std::vector<int> first(static_cast<std::size_t>(registers)), last(static_cast<std::size_t>(registers));
    std::vector<char> present(static_cast<std::size_t>(registers));
    std::vector<int> inBand;
    inBand.reserve(static_cast<std::size_t>(registers));
    auto emit = [&out](char ch, int count) {
        // A counted run pays from 4 on: "!4~" takes three characters instead of four, while at 3
        // both forms are equally long.
        if (count >= 4) {
            out += '!';
            AppendNumber(out, count);
            out += ch;
        } else {
            out.append(static_cast<std::size_t>(count), ch);
        }
    };
    for (int band = 0; band * 6 < h; ++band) {
        inBand.clear();
        for (int k = 0; k < 6 && band * 6 + k < h; ++k) {
            int sy = SourceRow(p, band * 6 + k);
            const std::uint8_t* line = sy >= 0 ? screen.pixels + sy * Width : nullptr;
            for (int x = 0; x < w; ++x) {
                int r = reg[line && source[x] >= 0 ? line[source[x]] : 0];
                if (!present[r]) {
                    present[r] = 1;
                    inBand.push_back(r);
                    first[r] = last[r] = x;
                } else {
                    first[r] = std::min(first[r], x);
                    last[r] = std::max(last[r], x);
                }
                // bits has w bytes per register, and bit k marks row k of the band. The bytes must
                // be zero when a band starts, or pixels of the band before would show again.
                bits[static_cast<std::size_t>(r) * w + x] |= static_cast<std::uint8_t>(1 << k);
            }
        }
        for (std::size_t n = 0; n < inBand.size(); ++n) {
            int r = inBand[n];
            std::uint8_t* row = bits.data() + static_cast<std::size_t>(r) * w;
            out += '#';
            AppendNumber(out, r);
            if (first[r] > 0) emit('?', first[r]);  // empty sixels up to its first column
            int runStart = first[r];
            // x runs one past the last column, where the first half of the test fails and the
            // final run is written. row[x] isn't read there, which matters when last[r] is w - 1.
            for (int x = first[r] + 1; x <= last[r] + 1; ++x) {
                if (x <= last[r] && row[x] == row[runStart]) continue;
                // Sixel characters start at 63: a column with rows 0 and 1 set has the bits 3 and
                // becomes character 66, "B".
                emit(static_cast<char>(63 + row[runStart]), x - runStart);
                runStart = x;
            }
            // The bits of this colour lie between first and last, so clearing that span readies
            // its row for the next band.
            std::fill(row + first[r], row + last[r] + 1, std::uint8_t{0});
            present[r] = 0;
            // Back to the band's start for the next colour, or on to the next band.
            out += n + 1 < inBand.size() ? '$' : '-';
        }
    }
    out += "\x1b\\";
    return out;
}

std::string DrawTerminalFrame(const pc::Screen& screen, int cols, int rows) {
    std::string out;
    if (cols <= 0 || rows <= 0) return out;
    out.reserve(static_cast<std::size_t>(cols) * rows * 8);
    const std::array<std::uint32_t, 256> colour = Colours(screen);
    const std::uint32_t border = colour[0];

    TerminalPicture p = FitTerminal(cols, rows);
    // The screen pixel nearest the middle of each picture pixel.
    std::vector<int> sourceX(static_cast<std::size_t>(p.width)), sourceY(static_cast<std::size_t>(p.height));
    // At half the screen's width, picture column x takes screen column 2x + 1. The result stays
    // below Width because 2x + 1 is less than 2 * p.width.
    for (int x = 0; x < p.width; ++x) sourceX[x] = static_cast<int>((2LL * x + 1) * Width / (2LL * p.width));
    for (int y = 0; y < p.height; ++y) sourceY[y] = static_cast<int>((2LL * y + 1) * Height / (2LL * p.height));
    const int pictureRows = (p.height + 1) / 2;

    HalfBlockWriter writer(out);
    for (int row = 0; row < rows; ++row) {
        writer.MoveTo(row);
        // The picture row in the cell's upper half. Outside the picture it is no valid index, so
        // inPicture is tested before it is used.
        const int py = 2 * (row - p.top);
        const bool inPicture = row >= p.top && row < p.top + pictureRows;
        const std::uint8_t* upperLine = inPicture ? screen.pixels + sourceY[py] * Width : nullptr;
        // With an odd p.height the last cell row has no lower pixel, and its lower half keeps the
        // border colour.
        const std::uint8_t* lowerLine = inPicture && py + 1 < p.height ? screen.pixels + sourceY[py + 1] * Width : nullptr;
        for (int col = 0; col < cols; ++col) {
            std::uint32_t upper = border, lower = border;
            if (upperLine && col >= p.left && col < p.left + p.width) {
                int sx = sourceX[col - p.left];
                upper = colour[upperLine[sx]];
                if (lowerLine) lower = colour[lowerLine[sx]];
            }
            writer.Cell(upper, lower);
        }
    }
    out += "\x1b[0m";
    return out;
}

// Returns null when Chafa can't supply what Symbols or Iterm mode needs, so callers must check.
// The mode isn't compared with what the terminal can show. Sixel and kitty get an empty TermInfo,
// which their painter doesn't read.
std::unique_ptr<TerminalPainter> MakeTerminalPainter(TerminalMode mode, ColourDepth colours,
                                                     const TerminalReplies& replies) {
    switch (mode) {
        case TerminalMode::HalfBlocks:
            return std::make_unique<HalfBlockPainter>();
        case TerminalMode::Symbols: {
            auto painter = std::make_unique<SymbolPainter>(colours, OurTermInfo());
            if (!painter->Ready()) return nullptr;
            return painter;
        }
        default: {
            auto painter =
                std::make_unique<PixelPainter>(mode, replies, mode == TerminalMode::Iterm ? OurTermInfo() : TermInfo());
            if (!painter->Ready()) return nullptr;
            return painter;
        }
    }
}

}  // namespace frontend
