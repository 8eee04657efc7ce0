// pillars-make-icons: the application icons, cut from a frame of the
// walk-through (a PNG that pillars-snap wrote) and scaled down.
//
//   pillars-make-icons FRAME.png LEFT TOP SIDE OUTDIR SIZE...
//
// Takes the SIDE x SIDE square at (LEFT, TOP) of the frame and writes it as
// OUTDIR/SIZE.png for every SIZE, scaled in linear light (stb_image_resize).
#include <png.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/output.h"
#include "output/signals.h"
#include "reading/regular_file.h"

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// The whole file; a FIFO or a device is refused before anything waits on
// it.
bool ReadWhole(const char* path, std::vector<unsigned char>& bytes) {
    // Far more than any frame the icons are made from.
    constexpr std::size_t MaxFrameFile = 64 << 20;
    reading::Refusal refusal;
    if (reading::ReadRegularFile(path, MaxFrameFile, bytes, refusal)) return true;
    std::fprintf(stderr, "pillars-make-icons: %s: %s\n", output::PrintableName(path).c_str(),
                 refusal.Reason(MaxFrameFile).c_str());
    return false;
}

// The frame as 8-bit RGB.
bool ReadPng(const char* path, Image& image) {
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, bytes)) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "pillars-make-icons: %s: %s\n", output::PrintableName(path).c_str(), png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "pillars-make-icons: %s: %s\n", output::PrintableName(path).c_str(), png.message);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return true;
}

bool WritePng(const std::string& path, int side, const std::vector<unsigned char>& rgb) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(side);
    png.height = static_cast<png_uint_32>(side);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<unsigned char> bytes;
    if (png_image_write_get_memory_size(png, size, 0, rgb.data(), 0, nullptr)) {
        bytes.resize(size);
        if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) size = 0;
        bytes.resize(size);
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "pillars-make-icons: %s: %s\n", output::PrintableName(path).c_str(), png.message);
        return false;
    }
    std::string error;
    if (!output::WriteFile(path, bytes, output::Existing::Replace, error)) {
        std::fprintf(stderr, "pillars-make-icons: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The square scaled to size x size in linear light: averaged over the
// pixels it covers where it shrinks, a smooth cubic where it grows.
std::vector<unsigned char> Scaled(const Image& frame, int left, int top, int side, int size) {
    std::vector<unsigned char> out(static_cast<std::size_t>(size) * size * 3);
    const unsigned char* square = frame.rgb.data() + (static_cast<std::size_t>(top) * frame.width + left) * 3;
    const stbir_filter filter = size < side ? STBIR_FILTER_BOX : STBIR_FILTER_MITCHELL;
    if (!stbir_resize_uint8_generic(square, side, side, frame.width * 3, out.data(), size, size, size * 3, 3,
                                    STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_SRGB,
                                    nullptr))
        out.clear();
    return out;
}

bool ParseNumber(const char* text, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 100000) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Past the limit on file sizes a write fails, is said, and leaves nothing.
    output::IgnoreFileSizeLimit();
    int left, top, side;
    if (argc < 7 || !ParseNumber(argv[2], left) || !ParseNumber(argv[3], top) || !ParseNumber(argv[4], side) ||
        side == 0) {
        std::fprintf(stderr, "usage: pillars-make-icons FRAME.png LEFT TOP SIDE OUTDIR SIZE...\n");
        return 2;
    }
    Image frame;
    if (!ReadPng(argv[1], frame)) return 1;
    if (left + side > frame.width || top + side > frame.height) {
        std::fprintf(stderr, "pillars-make-icons: the square does not fit in the %dx%d frame\n", frame.width,
                     frame.height);
        return 2;
    }
    for (int i = 6; i < argc; ++i) {
        int size;
        if (!ParseNumber(argv[i], size) || size == 0) {
            std::fprintf(stderr, "pillars-make-icons: bad icon size \"%s\"\n", argv[i]);
            return 2;
        }
        std::vector<unsigned char> icon = Scaled(frame, left, top, side, size);
        if (icon.empty()) {
            std::fprintf(stderr, "pillars-make-icons: cannot scale the square to %d pixels\n", size);
            return 1;
        }
        if (!WritePng(std::string(argv[5]) + "/" + argv[i] + ".png", size, icon)) return 1;
    }
    return 0;
}
