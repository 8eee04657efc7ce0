// Reading back the PNGs the front ends write.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_pc {

// The picture as RGB bytes, row by row; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadPngRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    width = height = 0;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

// The 640x480 picture at path, or empty if it is missing, unreadable or of
// another size.
inline std::vector<std::uint8_t> ReadScreenPng(const std::string& path) {
    int w, h;
    std::vector<std::uint8_t> rgb = ReadPngRgb(path, w, h);
    if (w != 640 || h != 480) rgb.clear();
    return rgb;
}

}  // namespace testing_pc
