// Pictures made from formulas and encoded in every form the tool reads,
// for the tests and the benchmark. The encoders take only well-formed
// input; a library error inside them aborts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace samples {

// An 8-bit RGBA picture (straight alpha).
struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4
};

// Patterns, all deterministic.
Rgba Gradient(int width, int height);          // red across, green down, blue diagonal
Rgba Noise(int width, int height, std::uint32_t seed);
Rgba Checkerboard(int width, int height, int cell);
Rgba Strokes(int width, int height);           // dark text-like strokes on paper
Rgba AlphaRamp(int width, int height);         // a colour wheel fading to transparent left to right
Rgba Plasma(int width, int height, double phase);  // smooth, photo-like colour fields

enum class PngKind {
    Rgb8,
    Rgba8,
    Grey8,
    GreyAlpha8,
    Grey2,     // 2-bit grey
    Rgb16,
    Rgba16,
    Palette8,  // the picture's colours must number at most 256
    Palette4,  // at most 16
};
std::vector<std::uint8_t> EncodePng(const Rgba& picture, PngKind kind, bool interlaced = false);

// A palette PNG with the given indices and palette (at most 256 entries).
std::vector<std::uint8_t> EncodeIndexedPng(int width, int height, const std::vector<std::uint8_t>& indices,
                                           const std::vector<std::uint8_t>& paletteRgb);

enum class JpegKind { Baseline, Progressive, Grey, AdobeCmyk };
// orientation: an Exif orientation (1 to 8) to record in an APP1 marker,
// or 0 for none.
std::vector<std::uint8_t> EncodeJpeg(const Rgba& picture, JpegKind kind, int quality = 90, int orientation = 0);

std::vector<std::uint8_t> EncodeWebp(const Rgba& picture, bool lossless, float quality = 90);

// The JPEG with its frame header (baseline or progressive) declaring
// width x height, everything else as it was.
std::vector<std::uint8_t> JpegDeclaring(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height);

}  // namespace samples
