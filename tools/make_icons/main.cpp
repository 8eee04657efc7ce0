// pillars-make-icons: the application icons, cut from a frame of the
// walk-through (a PNG that pillars-snap wrote) and scaled down.
//
//   pillars-make-icons FRAME.png LEFT TOP SIDE OUTDIR SIZE...
//
// Takes the SIDE x SIDE square at (LEFT, TOP) of the frame and writes it as
// OUTDIR/SIZE.png for every SIZE, scaled in linear light (stb_image_resize),
// and every one up to 256 together as OUTDIR/pillars.ico, the icon of the
// Windows programs (PNG images in an icon file, as Windows Vista and later
// read them).
#include <png.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "native/paths.h"
#include "native/program.h"
#include "output/output.h"
#include "output/signals.h"
#include "reading/regular_file.h"

namespace {

// Rows are packed with no padding, so a row is width * 3 bytes; Scaled relies on this for its
// offsets and strides.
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

// The picture as PNG bytes; empty, with libpng's reason in error, when it
// cannot be encoded.
std::vector<unsigned char> EncodePng(int side, const std::vector<unsigned char>& rgb, std::string& error) {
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
    if (bytes.empty()) error = png.message;
    return bytes;
}

bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string error;
    if (!output::WriteFile(path, bytes, output::Existing::Replace, error)) {
        std::fprintf(stderr, "pillars-make-icons: %s\n", error.c_str());
        return false;
    }
    return true;
}

void PutLittle(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// An icon file of the PNG images, each of its side (up to 256).
std::vector<unsigned char> IconFile(const std::vector<std::pair<int, std::vector<unsigned char>>>& pngs) {
    std::vector<unsigned char> out;
    PutLittle(out, 0, 2);  // reserved
    PutLittle(out, 1, 2);  // an icon
    PutLittle(out, static_cast<std::uint32_t>(pngs.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * pngs.size());
    for (const auto& [side, png] : pngs) {
        out.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));  // 0 stands for 256
        out.push_back(static_cast<unsigned char>(side == 256 ? 0 : side));
        PutLittle(out, 0, 2);   // no palette
        PutLittle(out, 1, 2);   // planes
        PutLittle(out, 24, 2);  // bits a pixel
        PutLittle(out, static_cast<std::uint32_t>(png.size()), 4);
        PutLittle(out, offset, 4);
        offset += static_cast<std::uint32_t>(png.size());
    }
    for (const auto& entry : pngs) out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

// The square scaled to size x size in linear light: averaged over the
// pixels it covers where it shrinks, a smooth cubic where it grows.
std::vector<unsigned char> Scaled(const Image& frame, int left, int top, int side, int size) {
    std::vector<unsigned char> out(static_cast<std::size_t>(size) * size * 3);
    // First byte of the square inside the frame. In a frame 640 wide, left 10 and top 2 give (2 *
    // 640 + 10) * 3 = 3870.
    const unsigned char* square = frame.rgb.data() + (static_cast<std::size_t>(top) * frame.width + left) * 3;
    // An equal size counts as not shrinking and takes the cubic filter too.
    const stbir_filter filter = size < side ? STBIR_FILTER_BOX : STBIR_FILTER_MITCHELL;
    // The input stride is the frame's row, not the square's, so each step down skips the pixels
    // beside the square. The sRGB colour space makes the library convert to linear light before
    // filtering and back afterwards.
    if (!stbir_resize_uint8_generic(square, side, side, frame.width * 3, out.data(), size, size, size * 3, 3,
                                    STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_SRGB,
                                    nullptr))
        out.clear();
    // Empty when the resize failed; main tests for that.
    return out;
}

bool ParseNumber(const char* text, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Refuses an empty text and anything left after the digits, as in "12px". A number too big for
    // long comes back as LONG_MAX and fails the upper bound. That bound also keeps left + side (at
    // most 200000) and size * 3 (at most 300000) within int.
    if (!*text || *end || v < 0 || v > 100000) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Past the limit on file sizes a write fails, is said, and leaves nothing.
    output::IgnoreFileSizeLimit();
    const std::vector<std::string> words = native::StartProgram(argc, argv);
    std::vector<const char*> args{"pillars-make-icons"};
    for (const std::string& word : words) args.push_back(word.c_str());
    argc = static_cast<int>(args.size());
    const char* const* arg = args.data();
    int left, top, side;
    if (argc < 7 || !ParseNumber(arg[2], left) || !ParseNumber(arg[3], top) || !ParseNumber(arg[4], side) ||
        side == 0) {
        std::fprintf(stderr, "usage: pillars-make-icons FRAME.png LEFT TOP SIDE OUTDIR SIZE...\n");
        return 2;
    }
    Image frame;
    if (!ReadPng(arg[1], frame)) return 1;
    if (left + side > frame.width || top + side > frame.height) {
        std::fprintf(stderr, "pillars-make-icons: the square does not fit in the %dx%d frame\n", frame.width,
                     frame.height);
        return 2;
    }
    std::vector<std::pair<int, std::vector<unsigned char>>> icons;
    for (int i = 6; i < argc; ++i) {
        int size;
        if (!ParseNumber(arg[i], size) || size == 0) {
            std::fprintf(stderr, "pillars-make-icons: bad icon size \"%s\"\n", arg[i]);
            return 2;
        }
        std::vector<unsigned char> icon = Scaled(frame, left, top, side, size);
        if (icon.empty()) {
            std::fprintf(stderr, "pillars-make-icons: cannot scale the square to %d pixels\n", size);
            return 1;
        }
        const std::string path = native::JoinPath(arg[5], std::string(arg[i]) + ".png");
        std::string error;
        std::vector<unsigned char> png = EncodePng(size, icon, error);
        if (png.empty()) {
            std::fprintf(stderr, "pillars-make-icons: %s: %s\n", output::PrintableName(path).c_str(), error.c_str());
            return 1;
        }
        if (!Write(path, png)) return 1;
        if (size <= 256) icons.emplace_back(size, std::move(png));
    }
    if (!Write(native::JoinPath(arg[5], "pillars.ico"), IconFile(icons))) return 1;
    return 0;
}
