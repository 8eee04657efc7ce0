/*
 * Renders a texture set as PNG bytes in memory. Shown first widens the stored palette to display
 * colours, and Encode finally passes the pixels to the C encoder. A single texture goes straight
 * through as indices plus palette, while the swatch grid and the labelled sheet are painted on an
 * RGB Canvas and encoded without a palette. No state outlives a call, and an encoder failure
 * surfaces as std::runtime_error.
 */
#include "tools/textures/sheets.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "tools/textures/codecs.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

namespace textures {

using datafiles::TextureCount;
using packing::Rgb;
using packing::TexturePixels;
using packing::TextureSet;
using packing::TextureSide;

namespace {

// With a palette, pixels holds one index byte per pixel; with a null palette and count 0 it holds
// three RGB bytes per pixel. The encoder's buffer is released with free, so its bytes are copied
// into the vector first.
std::vector<std::uint8_t> Encode(int width, int height, const std::uint8_t* pixels, const std::uint8_t* palette,
                                 int paletteCount) {
    unsigned char* png = nullptr;
    std::size_t size = 0;
    char why[tex_error_size];
    if (!tex_encode_png(static_cast<unsigned long>(width), static_cast<unsigned long>(height), pixels, palette,
                        paletteCount, &png, &size, why))
        throw std::runtime_error(std::string("cannot encode a picture: ") + why);
    std::vector<std::uint8_t> bytes(png, png + size);
    std::free(png);
    return bytes;
}

// Rows run top to bottom with three bytes a pixel and no padding. On a canvas 290 wide, pixel (2,
// 1) starts at byte (290 + 2) * 3 = 876.
struct Canvas {
    int width, height;
    std::vector<std::uint8_t> rgb;

    Canvas(int w, int h, Rgb fill) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {
        Fill(0, 0, w, h, fill);
    }
    // Clips: a pixel outside the canvas is dropped, so Fill and Text may run over an edge without
    // checking for it.
    void Put(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void Fill(int x0, int y0, int w, int h, Rgb c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) Put(x, y, c);
    }
    // Text in stb_easy_font's small font, every font pixel scale by scale.
    void Text(int x, int y, const std::string& text, int scale, Rgb c) {
        // stb_easy_font_print takes a mutable, zero-terminated char*, hence the copy.
        std::vector<char> chars(text.begin(), text.end());
        chars.push_back('\0');
        // A quad takes 64 bytes, so there is room for 1024 of them; text needing more is cut short
        // by the library.
        std::vector<char> quads(64 * 1024);
        unsigned char colour[4] = {c.r, c.g, c.b, 255};
        int count = stb_easy_font_print(0, 0, chars.data(), colour, quads.data(), static_cast<int>(quads.size()));
        for (int q = 0; q < count; ++q) {
            // Four vertices of x, y, z (floats) and a colour; the quads are
            // axis-aligned rectangles.
            const float* v0 = reinterpret_cast<const float*>(&quads[q * 64]);
            // A vertex is 16 bytes, so byte 32 is the third one, the corner diagonally opposite
            // the first. Those two give the whole rectangle.
            const float* v2 = reinterpret_cast<const float*>(&quads[q * 64 + 32]);
            int qx0 = static_cast<int>(std::min(v0[0], v2[0])), qy0 = static_cast<int>(std::min(v0[1], v2[1]));
            int qx1 = static_cast<int>(std::max(v0[0], v2[0])), qy1 = static_cast<int>(std::max(v0[1], v2[1]));
            Fill(x + qx0 * scale, y + qy0 * scale, (qx1 - qx0) * scale, (qy1 - qy0) * scale, c);
        }
    }
};

std::array<Rgb, 256> Shown(const TextureSet& set) {
    std::array<Rgb, 256> shown;
    for (int i = 0; i < 256; ++i) shown[i] = packing::Widen(set.palette[i]);
    return shown;
}

}  // namespace

// t is not checked: it must be from 0 to TextureCount - 1, since it directly sets the offset of
// the texture's first texel.
std::vector<std::uint8_t> TexturePng(const TextureSet& set, int t) {
    std::array<Rgb, 256> shown = Shown(set);
    std::uint8_t plte[256 * 3];
    for (int i = 0; i < 256; ++i) {
        plte[i * 3] = shown[i].r;
        plte[i * 3 + 1] = shown[i].g;
        plte[i * 3 + 2] = shown[i].b;
    }
    return Encode(TextureSide, TextureSide, set.texels.data() + t * TexturePixels, plte, 256);
}

std::vector<std::uint8_t> PalettePng(const TextureSet& set) {
    // Sixteen cells of 18 pixels plus one closing gap make a 290 pixel square with an equal border
    // all round.
    constexpr int swatch = 16, gap = 2, cell = swatch + gap;
    std::array<Rgb, 256> shown = Shown(set);
    Canvas canvas(16 * cell + gap, 16 * cell + gap, Rgb{64, 64, 64});
    // Entry 35 falls in column 3, row 2, so its swatch starts at x = 2 + 3 * 18 = 56 and y = 2 + 2
    // * 18 = 38.
    for (int i = 0; i < 256; ++i) canvas.Fill(gap + (i % 16) * cell, gap + (i / 16) * cell, swatch, swatch, shown[i]);
    return Encode(canvas.width, canvas.height, canvas.rgb.data(), nullptr, 0);
}

std::vector<std::uint8_t> SheetPng(const TextureSet& set) {
    constexpr int scale = 2, side = TextureSide * scale, margin = 16, textScale = 2, labelHeight = 7 * textScale;
    static const char* const labels[TextureCount] = {"0  the room", "1  pillar 1", "2  pillar 2",
                                                     "3  pillars 3 and 4", "4  unused"};
    std::array<Rgb, 256> shown = Shown(set);
    Canvas canvas(margin + TextureCount * (side + margin), margin + side + margin / 2 + labelHeight + margin,
                  Rgb{40, 40, 40});
    for (int t = 0; t < TextureCount; ++t) {
        int x0 = margin + t * (side + margin);
        // Integer division repeats each texel as a 2x2 block: sheet pixel (5, 3) within a texture
        // reads texel column 2, row 1.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                canvas.Put(x0 + x, margin + y, shown[set.texels[t * TexturePixels + (y / scale) * TextureSide + x / scale]]);
        canvas.Text(x0, margin + side + margin / 2, labels[t], textScale, Rgb{220, 220, 220});
    }
    return Encode(canvas.width, canvas.height, canvas.rgb.data(), nullptr, 0);
}

}  // namespace textures
