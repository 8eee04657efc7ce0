/*
 * Computes test pictures pixel by pixel from their coordinates or a seed, and encodes them in
 * memory as PNG, JPEG or WebP. The pattern functions return an RGBA picture, which the encoders
 * take unchanged and convert row by row to the sample layout their library expects. The PNG paths
 * meet in one writer, which relies on its callers for rows that match the bit depth and colour
 * type. A last function alters the size declared in a finished JPEG without touching its picture
 * data.
 */
#include "tools/textures/sample_pictures.h"

#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/arith.h"

namespace samples {

namespace {

// Every byte starts at 255, so a pattern that writes only red, green and blue stays opaque. The
// cast comes first so that the product is computed in size_t, not int.
Rgba Blank(int width, int height) {
    return Rgba{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 255)};
}

// Rows are stored top to bottom without padding: in a picture 10 wide, x = 3, y = 2 starts at byte
// (20 + 3) * 4 = 92. There is no bounds check, so callers must stay inside the picture.
std::uint8_t* At(Rgba& p, int x, int y) { return &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4]; }

// Clamps before rounding, so the cast cannot wrap: -3 gives 0, 300 gives 255 and 127.5 gives 128.
std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

}  // namespace

Rgba Gradient(int width, int height) {
    Rgba p = Blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = At(p, x, y);
            // Dividing by width - 1 makes the last column reach exactly 1; a side of one pixel
            // uses 0 instead of dividing by zero. At width 3, red runs 0, 128, 255.
            double u = width > 1 ? x / double(width - 1) : 0, v = height > 1 ? y / double(height - 1) : 0;
            px[0] = Byte(255 * u);
            px[1] = Byte(255 * v);
            px[2] = Byte(255 * (1 - (u + v) / 2));
        }
    return p;
}

Rgba Noise(int width, int height, std::uint32_t seed) {
    Rgba p = Blank(width, height);
    // Seed 0 starts from state 1. A state of 0 would stay 0 through the shifts below.
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < p.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            // A 32-bit xorshift step. The shift counts and their order fix the sequence, so
            // changing them changes the picture made from a given seed.
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            p.pixels[i + c] = static_cast<std::uint8_t>(s >> 24);
        }
    return p;
}

Rgba Checkerboard(int width, int height, int cell) {
    Rgba p = Blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With cell 8, (7, 0) is light, (8, 0) is dark and (8, 8) is light again, as 1 + 1 is
            // even. The cell size must not be 0.
            bool dark = ((x / cell) + (y / cell)) % 2;
            std::uint8_t* px = At(p, x, y);
            px[0] = dark ? 30 : 230;
            px[1] = dark ? 40 : 200;
            px[2] = dark ? 120 : 60;
        }
    return p;
}

Rgba Strokes(int width, int height) {
    Rgba p = Blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = At(p, x, y);
            px[0] = 245;
            px[1] = 240;
            px[2] = 225;
        }
    // Lines of "letters": short vertical, horizontal and slanted strokes.
    int line = std::max(8, height / 12), letter = std::max(4, line / 2);
    // Starting at 1 and stopping while another cell still fits leaves a margin on all sides. At
    // 640x480, line is 40 and letter 20, which gives rows 1 to 10 and columns 1 to 30.
    for (int row = 1; (row + 1) * line < height; ++row)
        for (int col = 1; (col + 1) * letter < width; ++col) {
            // Gives 0 to 4 in a fixed mix: 0 is upright, 1 horizontal, 2 and 3 slant opposite
            // ways, and 4 leaves a gap. Row 1, column 1 gives 20 % 5 = 0; column 2 gives 33 % 5 =
            // 3.
            int kind = (row * 7 + col * 13) % 5;
            int x0 = col * letter, y0 = row * line;
            for (int k = 0; k < line * 2 / 3; ++k) {
                int x = x0, y = y0 + k;
                if (kind == 1) x = x0 + k * letter / line, y = y0 + line / 3;
                if (kind == 2) x = x0 + k * (letter - 1) / line;
                if (kind == 3) x = x0 + (line * 2 / 3 - k) * (letter - 1) / line;
                if (kind == 4) continue;
                if (x >= 0 && x < width && y >= 0 && y < height) {
                    std::uint8_t* px = At(p, x, y);
                    px[0] = 20;
                    px[1] = 20;
                    px[2] = 35;
                }
            }
        }
    return p;
}

Rgba AlphaRamp(int width, int height) {
    Rgba p = Blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = At(p, x, y);
            // One full turn over the height. Dividing by height, not height - 1, keeps the last
            // row from repeating the first, which is red at 255 with green and blue near 64.
            double hue = 2 * PiDouble * y / height;
            px[0] = Byte(128 + 127 * std::cos(hue));
            px[1] = Byte(128 + 127 * std::cos(hue - 2 * PiDouble / 3));
            px[2] = Byte(128 + 127 * std::cos(hue + 2 * PiDouble / 3));
            // Width 5 gives alpha 255, 191, 128, 64, 0. The max avoids 0 / 0 at width 1, where the
            // single column becomes transparent.
            px[3] = Byte(255.0 * (width - 1 - x) / std::max(1, width - 1));
        }
    return p;
}

Rgba Plasma(int width, int height, double phase) {
    Rgba p = Blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = x / double(width), v = y / double(height);
            // A sum of four sines, so a lies between -4 and 4. The red and blue terms below can
            // leave 0 to 255 and depend on the clamp in Byte.
            double a = std::sin(7 * u + phase) + std::sin(5 * v - phase) + std::sin(9 * (u + v) + 2 * phase) +
                       std::sin(11 * std::hypot(u - 0.5, v - 0.5) - phase);
            std::uint8_t* px = At(p, x, y);
            px[0] = Byte(128 + 60 * a + 40 * std::sin(3 * u));
            px[1] = Byte(128 + 50 * std::sin(a * 1.7 + phase));
            px[2] = Byte(128 - 55 * a * std::cos(2 * v));
        }
    return p;
}

namespace {

void Append(png_structp png, png_bytep data, png_size_t count) {
    // The pointer is the one given to png_set_write_fn, so that vector must live until writing
    // ends.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Must be supplied even though it does nothing: given a null flush function, libpng falls back to
// its default, which treats the output pointer as a FILE.
void NoFlush(png_structp) {}

// Rows hold one byte per sample up to 8 bits, and two bytes, low one first, at 16. There must be
// height rows, each covering the full width; neither is checked here.
std::vector<std::uint8_t> WritePng(int width, int height, int bitDepth, int colourType, bool interlaced,
                                   const std::vector<std::vector<std::uint8_t>>& rows,
                                   const std::vector<std::uint8_t>& paletteRgb) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!png || !info) std::abort();
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> plte;
        // An incomplete last triple is dropped: 7 bytes give two entries.
        for (std::size_t i = 0; i + 2 < paletteRgb.size(); i += 3)
            plte.push_back(png_color{paletteRgb[i], paletteRgb[i + 1], paletteRgb[i + 2]});
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    }
    png_write_info(png, info);
    if (bitDepth == 16) png_set_swap(png);  // rows are given little-endian
    // Packs the one-byte samples while writing: a row of 5 samples at 2 bits shrinks from 5 bytes
    // to 2.
    if (bitDepth < 8) png_set_packing(png);
    std::vector<png_bytep> pointers;
    for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    // Handing over the whole image at once lets libpng make the Adam7 passes itself when
    // interlacing is on.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexedPng(int width, int height, const std::vector<std::uint8_t>& indices,
                                           const std::vector<std::uint8_t>& paletteRgb) {
    std::vector<std::vector<std::uint8_t>> rows(height);
    // Needs at least width * height indices, as the slices are taken without a check.
    for (int y = 0; y < height; ++y) rows[y].assign(indices.begin() + y * width, indices.begin() + (y + 1) * width);
    return WritePng(width, height, 8, PNG_COLOR_TYPE_PALETTE, false, rows, paletteRgb);
}

// Works in two steps that must agree for each kind: the first switch lays out the samples, the
// second tells WritePng their depth and colour type. A new kind needs a case in both.
std::vector<std::uint8_t> EncodePng(const Rgba& p, PngKind kind, bool interlaced) {
    std::vector<std::vector<std::uint8_t>> rows(p.height);
    std::vector<std::uint8_t> palette;
    std::map<std::uint32_t, int> colours;
    int bitDepth = 8, colourType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < p.height; ++y) {
        auto& row = rows[y];
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4];
            // The weights add up to 1000 and the 500 rounds to nearest: white stays 255 and pure
            // red gives 76745 / 1000 = 76.
            std::uint8_t grey = static_cast<std::uint8_t>((px[0] * 299 + px[1] * 587 + px[2] * 114 + 500) / 1000);
            auto wide = [&](std::uint8_t v) {
                // 16 bits: v * 257, plus a low-order ripple that 8 bits lose.
                unsigned w = v * 257u + ((x + y) & 1 ? 100 : 0);
                // Needed for v = 255, where 65535 + 100 would wrap to a dark value. For v = 200 on
                // an odd pixel the sample is 51500.
                if (w > 65535) w = 65535;
                row.push_back(static_cast<std::uint8_t>(w & 0xFF));
                row.push_back(static_cast<std::uint8_t>(w >> 8));
            };
            switch (kind) {
                case PngKind::Rgb8: row.insert(row.end(), px, px + 3); break;
                case PngKind::Rgba8: row.insert(row.end(), px, px + 4); break;
                case PngKind::Grey8: row.push_back(grey); break;
                case PngKind::GreyAlpha8: row.push_back(grey); row.push_back(px[3]); break;
                // Keeps the top two bits, so 200 becomes 3. It still takes a whole byte, which
                // WritePng packs.
                case PngKind::Grey2: row.push_back(static_cast<std::uint8_t>(grey >> 6)); break;
                case PngKind::Rgb16: wide(px[0]); wide(px[1]); wide(px[2]); break;
                case PngKind::Rgba16: wide(px[0]); wide(px[1]); wide(px[2]); wide(px[3]); break;
                case PngKind::Palette8:
                case PngKind::Palette4: {
                    // Alpha is left out of the key, so pixels that differ only in alpha share one
                    // entry.
                    std::uint32_t key = px[0] << 16 | px[1] << 8 | px[2];
                    auto it = colours.find(key);
                    if (it == colours.end()) {
                        // The size is read before the insertion, so the first colour gets 0.
                        // Indices therefore follow the order of first appearance, the same order
                        // in which the palette grows.
                        it = colours.emplace(key, static_cast<int>(colours.size())).first;
                        palette.insert(palette.end(), px, px + 3);
                        if (colours.size() > (kind == PngKind::Palette4 ? 16u : 256u)) std::abort();
                    }
                    row.push_back(static_cast<std::uint8_t>(it->second));
                    break;
                }
            }
        }
    }
    switch (kind) {
        case PngKind::Rgb8: break;
        case PngKind::Rgba8: colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        case PngKind::Grey8: colourType = PNG_COLOR_TYPE_GRAY; break;
        case PngKind::GreyAlpha8: colourType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
        case PngKind::Grey2: colourType = PNG_COLOR_TYPE_GRAY; bitDepth = 2; break;
        case PngKind::Rgb16: bitDepth = 16; break;
        case PngKind::Rgba16: bitDepth = 16; colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        case PngKind::Palette8: colourType = PNG_COLOR_TYPE_PALETTE; break;
        case PngKind::Palette4: colourType = PNG_COLOR_TYPE_PALETTE; bitDepth = 4; break;
    }
    return WritePng(p.width, p.height, bitDepth, colourType, interlaced, rows, palette);
}

std::vector<std::uint8_t> EncodeJpeg(const Rgba& p, JpegKind kind, int quality, int orientation) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    cinfo.input_components = kind == JpegKind::Grey ? 1 : kind == JpegKind::AdobeCmyk ? 4 : 3;
    cinfo.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::AdobeCmyk ? JCS_CMYK : JCS_RGB;
    // Must come after in_color_space is set, since the defaults depend on it, and before the
    // quality and progression calls, whose settings it would overwrite.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation) {
        // Exif: a little-endian TIFF header and one directory entry, the
        // orientation (tag 0112h, one SHORT).
        const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0,
                                     1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
        // libjpeg accepts extra markers only after jpeg_start_compress and before the first
        // scanline. The orientation sits in the low byte of the little-endian value field.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    // Sized for the widest case, four CMYK bytes per pixel; grey uses one and RGB three.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width) * 4);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = &p.pixels[static_cast<std::size_t>(cinfo.next_scanline) * p.width * 4];
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = src + x * 4;
            if (kind == JpegKind::Grey) {
                row[x] = static_cast<std::uint8_t>((px[0] * 299 + px[1] * 587 + px[2] * 114 + 500) / 1000);
            } else if (kind == JpegKind::AdobeCmyk) {
                // As Adobe's programs store it: inverted inks, so each stored
                // component is 255 - ink; with no black ink this is R, G, B, 255.
                row[x * 4] = px[0];
                row[x * 4 + 1] = px[1];
                row[x * 4 + 2] = px[2];
                row[x * 4 + 3] = 255;
            } else {
                std::memcpy(&row[x * 3], px, 3);
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffer and size are final only after jpeg_finish_compress. Destroying the compressor does
    // not release this buffer, so it is freed separately after the copy.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> EncodeWebp(const Rgba& p, bool lossless, float quality) {
    std::uint8_t* output = nullptr;
    // The simple lossless call may change the colour of fully transparent pixels, so the right
    // edge of AlphaRamp need not come back exactly.
    std::size_t size = lossless ? WebPEncodeLosslessRGBA(p.pixels.data(), p.width, p.height, p.width * 4, &output)
                                : WebPEncodeRGBA(p.pixels.data(), p.width, p.height, p.width * 4, quality, &output);
    if (size == 0) std::abort();
    std::vector<std::uint8_t> out(output, output + size);
    WebPFree(output);
    return out;
}

std::vector<std::uint8_t> JpegDeclaring(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height) {
    // Starts after the two-byte start marker and finds the first FF C0 or FF C2 pair. After the
    // marker come two length bytes and one precision byte, then the height and the width, high
    // byte first: width 300 is stored as 1, 44. The bound keeps i + 8 inside the data.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    std::abort();  // a JPEG of our own encoder always has its frame header
}

}  // namespace samples
