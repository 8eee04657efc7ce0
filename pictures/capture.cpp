/*
 * Turns a screen of palette indices into RGB pixels, PNG bytes or lines of checksums. Screens are
 * widened by ScreenToRgb and then take the same path as plain RGB pixels, through EncodeRgbPng,
 * which collects libpng's output in memory. Only a finished picture goes on to output::WriteFile,
 * so a failed encoding leaves the file at the path alone.
 */
#include "pictures/capture.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "output/output.h"
#include "pictures/colours.h"

namespace pictures {

std::vector<std::uint8_t> ScreenToRgb(const pc::Screen& screen) {
    const auto colour = PaletteRgb(screen.dac);
    std::vector<std::uint8_t> rgb(pc::ScreenWidth * pc::ScreenHeight * 3);
    // Pixel i fills bytes i * 3 to i * 3 + 2: at 640 wide, pixel (1, 1) is i = 641 and starts at
    // byte 1923.
    for (int i = 0; i < pc::ScreenWidth * pc::ScreenHeight; ++i)
        std::memcpy(&rgb[i * 3], colour[screen.pixels[i]].data(), 3);
    return rgb;
}

// Only the indices are summed, so two screens that differ in the DAC alone give the same value.
std::uint32_t ScreenCrc(const pc::Screen& screen) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), screen.pixels, pc::ScreenWidth * pc::ScreenHeight));
}

bool WriteSumLine(std::FILE* file, std::uint64_t frame, const pc::Screen& screen) {
    return std::fprintf(file, "%llu %08x\n", static_cast<unsigned long long>(frame), ScreenCrc(screen)) >= 0;
}

bool WriteRestartLine(std::FILE* file) { return std::fputs("restart\n", file) >= 0; }

namespace {

// libpng reports through these instead of its own printing to standard
// error; an error ends the encoding by jumping back to EncodeRgbPng.
struct Encoding {
    std::vector<std::uint8_t> bytes;
    std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
    encoding->message = message ? message : "the PNG library failed";
    // libpng requires that its error handler never returns. The jump runs no destructors, so the
    // frames it leaves must own nothing.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng hands over the file in pieces, in order, so each is appended.
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
    encoding->bytes.insert(encoding->bytes.end(), data, data + size);
}

void OnPngFlush(png_structp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeScreenPng(const pc::Screen& screen, std::string& error) {
    // The temporary vector lives until the full expression ends, so its pointer stays valid
    // throughout the call.
    return EncodeRgbPng(ScreenToRgb(screen).data(), pc::ScreenWidth, pc::ScreenHeight, error);
}

std::optional<std::vector<std::uint8_t>> EncodeRgbPng(const std::uint8_t* rgb, int width, int height,
                                                      std::string& error) {
    Encoding encoding;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, &OnPngError, &OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot make the picture: out of memory";
        return std::nullopt;
    }
    // setjmp gives 0 here first and 1 when OnPngError jumps back, so it must come before the
    // libpng calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot make the picture: " + encoding.message;
        return std::nullopt;
    }
    png_set_write_fn(png, &encoding, &OnPngWrite, &OnPngFlush);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Widening y first keeps the row's offset from overflowing int in large pictures.
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::move(encoding.bytes);
}

bool WriteScreenPng(const std::string& path, const pc::Screen& screen, std::string& error) {
    return WriteRgbPng(path, ScreenToRgb(screen).data(), pc::ScreenWidth, pc::ScreenHeight, error);
}

bool WriteRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error) {
    std::optional<std::vector<std::uint8_t>> png = EncodeRgbPng(rgb, width, height, error);
    if (!png) {
        // The encoder's reason is kept behind the file's name.
        error = output::PrintableName(path) + ": " + error;
        return false;
    }
    return output::WriteFile(path, *png, output::Existing::Replace, error);
}

}  // namespace pictures
