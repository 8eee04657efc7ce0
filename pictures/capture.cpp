#include "pictures/capture.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pictures/colours.h"

namespace frontend {

std::vector<std::uint8_t> ScreenToRgb(const pc::Screen& screen) {
    const auto colour = PaletteRgb(screen.dac);
    std::vector<std::uint8_t> rgb(pc::ScreenWidth * pc::ScreenHeight * 3);
    for (int i = 0; i < pc::ScreenWidth * pc::ScreenHeight; ++i)
        std::memcpy(&rgb[i * 3], colour[screen.pixels[i]].data(), 3);
    return rgb;
}

std::uint32_t ScreenCrc(const pc::Screen& screen) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), screen.pixels, pc::ScreenWidth * pc::ScreenHeight));
}

bool WriteSumLine(std::FILE* file, std::uint64_t frame, const pc::Screen& screen) {
    return std::fprintf(file, "%llu %08x\n", static_cast<unsigned long long>(frame), ScreenCrc(screen)) >= 0;
}

bool WriteScreenPng(const std::string& path, const pc::Screen& screen, std::string& error) {
    return WriteRgbPng(path, ScreenToRgb(screen).data(), pc::ScreenWidth, pc::ScreenHeight, error);
}

bool WriteRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = path + ": out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = path + ": cannot write the picture";
        return false;
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace frontend
