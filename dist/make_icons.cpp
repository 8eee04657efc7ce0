// pillars-make-icons: the application icons, cut from a frame of the
// walk-through (a PNG that pillars-snap wrote) and scaled down.
//
//   pillars-make-icons FRAME.png LEFT TOP SIDE OUTDIR SIZE...
//
// Takes the SIDE x SIDE square at (LEFT, TOP) of the frame and writes it as
// OUTDIR/SIZE.png for every SIZE, each pixel the average, in linear light,
// of the frame's pixels it covers.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Rows run from the top without padding, three floats to a pixel, so pixel (x, y) starts at (y *
// width + x) * 3. Scaled depends on this layout.
struct Image {
    int width = 0, height = 0;
    std::vector<float> linear;  // RGB, linear light, 0..1
};

// The sRGB curve: a straight piece near black, a power above it. 10 is 0.0392, below the bend, and
// becomes about 0.003; 255 becomes 1.
float ToLinear(int v) {
    float c = static_cast<float>(v) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The inverse of ToLinear, with rounding. Equal parts of black and white average to 0.5 and come
// out as 188, not the 128 that averaging the stored bytes would give. The clamp catches sums that
// float rounding pushes past the ends.
int ToSrgb(float c) {
    c = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    int v = static_cast<int>(std::lround(c * 255.0f));
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

bool ReadPng(const char* path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        std::fprintf(stderr, "pillars-make-icons: %s: %s\n", path, png.message);
        return false;
    }
    // The format is set between the two read calls so that libpng converts whatever the file holds
    // to three bytes a pixel. PNG_IMAGE_SIZE is computed from it, so the buffer can only be sized
    // afterwards.
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows without gaps, as Image expects them.
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "pillars-make-icons: %s: %s\n", path, png.message);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.linear.resize(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) image.linear[i] = ToLinear(rgb[i]);
    return true;
}

// rgb has to hold side * side * 3 bytes, rows from the top without gaps; libpng is given no length
// to check it by.
bool WritePng(const std::string& path, int side, const std::vector<png_byte>& rgb) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(side);
    png.height = static_cast<png_uint_32>(side);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "pillars-make-icons: %s: %s\n", path.c_str(), png.message);
        return false;
    }
    return true;
}

// How much of source pixels first.. covers the output pixel i of n across a
// span of length source pixels starting at offset.
struct Span {
    // A frame coordinate once Spans is done, with the offset included. The weights belong to this
    // pixel and those following it, and add up to 1 but for rounding.
    int first;
    std::vector<float> weights;
};

// With length 5 and n 2, each output pixel covers 2.5 source pixels: the first takes pixels 0 to 2
// with weights 0.4, 0.4 and 0.2, the second pixels 2 to 4 with 0.2, 0.4 and 0.4. Pixel 2 is
// shared. n must not be 0.
std::vector<Span> Spans(int offset, int length, int n) {
    std::vector<Span> spans(static_cast<std::size_t>(n));
    const double scale = static_cast<double>(length) / n;
    for (int i = 0; i < n; ++i) {
        double from = i * scale, to = (i + 1) * scale;
        Span& span = spans[static_cast<std::size_t>(i)];
        span.first = static_cast<int>(std::floor(from));
        for (int s = span.first; s < to; ++s) {
            double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
            span.weights.push_back(static_cast<float>(covered / scale));
        }
        // Added last, because the coverage above is worked out relative to the start of the
        // square.
        span.first += offset;
    }
    return spans;
}

// A box filter: the weight of a source pixel is its row weight times its column weight, so the
// spans are computed once for each axis and not for each pixel. When size equals side, every span
// is a single pixel of weight 1.
std::vector<png_byte> Scaled(const Image& frame, int left, int top, int side, int size) {
    const std::vector<Span> across = Spans(left, side, size), down = Spans(top, side, size);
    std::vector<png_byte> out(static_cast<std::size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float sum[3] = {0, 0, 0};
            const Span& row = down[static_cast<std::size_t>(y)];
            const Span& column = across[static_cast<std::size_t>(x)];
            for (std::size_t j = 0; j < row.weights.size(); ++j)
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const float w = row.weights[j] * column.weights[i];
                    // The cast comes first so that the whole index is computed in size_t rather
                    // than int.
                    const std::size_t at =
                        (static_cast<std::size_t>(row.first + static_cast<int>(j)) * frame.width + column.first +
                         static_cast<int>(i)) * 3;
                    for (int c = 0; c < 3; ++c) sum[c] += w * frame.linear[at + c];
                }
            for (int c = 0; c < 3; ++c) out[(static_cast<std::size_t>(y) * size + x) * 3 + c] = static_cast<png_byte>(ToSrgb(sum[c]));
        }
    return out;
}

bool ParseNumber(const char* text, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Refuses empty text, trailing characters and negative numbers. The upper limit also keeps
    // left + side and top + side in main well within an int.
    if (!*text || *end || v < 0 || v > 100000) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int left, top, side;
    // The count is tested first, so argv[2] to argv[4] exist when they are parsed; 7 arguments
    // mean at least one SIZE. Exit code 2 stands for bad arguments, 1 for a file that could not be
    // read or written.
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
        // Sizes are checked as their turn comes, so icons named before a bad one have already been
        // written. A size above side is refused, since that would mean enlarging.
        if (!ParseNumber(argv[i], size) || size == 0 || size > side) {
            std::fprintf(stderr, "pillars-make-icons: bad icon size \"%s\"\n", argv[i]);
            return 2;
        }
        // The file is named after the argument as typed: "016" gives 016.png, 16 pixels wide.
        if (!WritePng(std::string(argv[5]) + "/" + argv[i] + ".png", size, Scaled(frame, left, top, side, size)))
            return 1;
    }
    return 0;
}
