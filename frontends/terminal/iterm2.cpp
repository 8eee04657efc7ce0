// iTerm2's inline images: the placed frame as a PNG of the frame's own 256
// colours, one byte a pixel, compressed fast. The image fills whole cells,
// so that the terminal shows it without scaling.
#include <glib.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/terminal/pixel_painter.h"

namespace frontends::terminal {

namespace {

class ItermPainter : public PixelPainter {
public:
    // The image moves the cursor below it: the last row stays free so that
    // the screen never scrolls.
    ItermPainter() : PixelPainter(0, 0, true, true) {}

    TerminalMode Mode() const override { return TerminalMode::Iterm; }

private:
    void Image(std::string& out, const pc::Screen& screen, const PixelPlacement& placement,
               const TerminalGeometry& geometry) override {
        if (!Encode(screen, placement)) return;
        gchar* text = g_base64_encode(png_.data(), png_.size());
        out += "\x1b]1337;File=inline=1;width=";
        AppendNumber(out, placement.imageWidth / geometry.cellWidth);
        out += ";height=";
        AppendNumber(out, placement.imageHeight / geometry.cellHeight);
        out += ";preserveAspectRatio=0:";
        out += text;
        out += '\a';
        g_free(text);
    }

    // The placement's image as a PNG in png_; false where libpng fails.
    bool Encode(const pc::Screen& screen, const PixelPlacement& placement) {
        png_.clear();
        MakeRows(screen, placement);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (!png) return false;
        png_infop info = png_create_info_struct(png);
        if (!info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, info ? &info : nullptr);
            png_.clear();
            return false;
        }
        png_set_write_fn(png, this, &ItermPainter::Append, nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(placement.imageWidth),
                     static_cast<png_uint_32>(placement.imageHeight), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[256];
        std::array<std::uint32_t, 256> colour = Colours(screen);
        for (int i = 0; i < 256; ++i)
            palette[i] = {static_cast<png_byte>(colour[i] >> 16), static_cast<png_byte>(colour[i] >> 8),
                          static_cast<png_byte>(colour[i])};
        png_set_PLTE(png, info, palette, 256);
        // Rows of palette indices compress best unfiltered; the fastest
        // level still finds the frame's runs and repeats.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        for (int y = 0; y < placement.imageHeight; ++y)
            png_write_row(png, &indices_[static_cast<std::size_t>(y) * static_cast<std::size_t>(placement.imageWidth)]);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return true;
    }

    // The image's pixels as palette indices; the pads in colour 0.
    void MakeRows(const pc::Screen& screen, const PixelPlacement& placement) {
        std::vector<int> columns = SourceColumns(placement);
        std::size_t width = static_cast<std::size_t>(placement.imageWidth);
        indices_.assign(width * static_cast<std::size_t>(placement.imageHeight), 0);
        int lastRow = -2;
        for (int y = 0; y < placement.imageHeight; ++y) {
            int row = SourceRow(placement, y);
            std::uint8_t* line = &indices_[static_cast<std::size_t>(y) * width];
            if (row < 0) continue;
            if (row == lastRow) {
                std::copy(line - width, line, line);
                continue;
            }
            lastRow = row;
            const std::uint8_t* from = screen.pixels + static_cast<std::size_t>(row) * pc::ScreenWidth;
            for (std::size_t x = 0; x < width; ++x)
                if (columns[x] >= 0) line[x] = from[columns[x]];
        }
    }

    static void Append(png_structp png, png_bytep data, png_size_t size) {
        auto* self = static_cast<ItermPainter*>(png_get_io_ptr(png));
        self->png_.insert(self->png_.end(), data, data + size);
    }

    std::vector<std::uint8_t> indices_;
    std::vector<std::uint8_t> png_;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeItermPainter() { return std::make_unique<ItermPainter>(); }

}  // namespace frontends::terminal
