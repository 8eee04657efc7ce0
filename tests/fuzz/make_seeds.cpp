// Makes the seed inputs of the picture and pack fuzz targets from the
// tests' sample pictures: tiny pictures of every kind pack reads, headers
// forged to declare sizes over the limits (and some within them that the
// data cannot fill), and pack inputs built from them.
//
//   make_fuzz_seeds CORPUS     (writes CORPUS/picture/* and CORPUS/pack/*)
//
// The files are kept in the repository; the encoders give the same bytes
// each time with the same library versions, so making them again changes
// nothing unless those change.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/textures/sample_pictures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using samples::JpegKind;
using samples::PngKind;

void Save(const fs::path& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Sets a PNG's IHDR size and its checksum.
Bytes PngSized(Bytes png, std::uint32_t width, std::uint32_t height) {
    Put32(png, 16, width);
    Put32(png, 20, height);
    Put32(png, 29, static_cast<std::uint32_t>(crc32(0L, png.data() + 12, 17)));
    return png;
}

// A chunk put in just before the first IDAT.
Bytes WithChunk(Bytes png, const char* type, const Bytes& data) {
    std::size_t at = 8;
    while (at + 8 <= png.size() && std::string(png.begin() + at + 4, png.begin() + at + 8) != "IDAT")
        at += 12 + (std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    Bytes chunk(8);
    Put32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, chunk.begin() + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    chunk.resize(chunk.size() + 4);
    Put32(chunk, chunk.size() - 4, static_cast<std::uint32_t>(crc32(0L, chunk.data() + 4, data.size() + 4)));
    png.insert(png.begin() + at, chunk.begin(), chunk.end());
    return png;
}

// A chunk header declaring `length` bytes of `type` put in just before the
// first IDAT, with only the rest of the file after it.
Bytes WithChunkDeclared(Bytes png, const char* type, std::uint32_t length) {
    std::size_t at = 8;
    while (at + 8 <= png.size() && std::string(png.begin() + at + 4, png.begin() + at + 8) != "IDAT")
        at += 12 + (std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    Bytes header(8);
    Put32(header, 0, length);
    std::copy(type, type + 4, header.begin() + 4);
    png.insert(png.begin() + at, header.begin(), header.end());
    return png;
}

// Sets the size in a lossless WebP's header (14 bits a side, less one).
Bytes WebpLosslessSized(Bytes webp, unsigned width, unsigned height) {
    if (std::string(webp.begin() + 12, webp.begin() + 16) != "VP8L") std::abort();
    std::uint32_t bits = webp[21] | webp[22] << 8 | webp[23] << 16 | static_cast<std::uint32_t>(webp[24]) << 24;
    bits = (bits & ~0x0FFFFFFFu) | ((width - 1) & 0x3FFF) | ((height - 1) & 0x3FFF) << 14;
    for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return webp;
}

// An animated WebP's extended header declaring a canvas of this size,
// before a still picture's data.
Bytes WebpAnimatedCanvas(const Bytes& still, unsigned width, unsigned height) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0};
    for (unsigned v : {width - 1, height - 1})
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    out.insert(out.end(), still.begin() + 12, still.end());
    std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return out;
}

// A pack input: the option bytes, then each picture after its length.
Bytes PackInput(std::uint8_t options, std::uint8_t fault, const std::vector<Bytes>& pictures) {
    Bytes out = {options, fault, 0x20, 0x40, 0x60};
    for (const Bytes& p : pictures) {
        if (p.size() > 0xFFFF) std::abort();
        out.push_back(static_cast<std::uint8_t>(p.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_fuzz_seeds CORPUS\n");
        return 2;
    }
    const fs::path picture = fs::path(argv[1]) / "picture", pack = fs::path(argv[1]) / "pack";
    fs::create_directories(picture);
    fs::create_directories(pack);

    const samples::Rgba gradient = samples::Gradient(12, 9), plasma = samples::Plasma(16, 16, 0.5);
    const samples::Rgba board = samples::Checkerboard(10, 6, 2), alpha = samples::AlphaRamp(8, 8);
    const Bytes palettePng = EncodePng(board, PngKind::Palette8);
    const Bytes losslessWebp = samples::EncodeWebp(alpha, true);
    const Bytes baseline = EncodeJpeg(plasma, JpegKind::Baseline, 75);
    const Bytes progressive = EncodeJpeg(plasma, JpegKind::Progressive, 75);

    const std::pair<const char*, Bytes> pictures[] = {
        {"rgb.png", EncodePng(gradient, PngKind::Rgb8)},
        {"rgba.png", EncodePng(alpha, PngKind::Rgba8)},
        {"grey.png", EncodePng(gradient, PngKind::Grey8)},
        {"grey-alpha.png", EncodePng(alpha, PngKind::GreyAlpha8)},
        {"grey-2bit.png", EncodePng(gradient, PngKind::Grey2)},
        {"rgb-16bit.png", EncodePng(gradient, PngKind::Rgb16)},
        {"rgba-16bit.png", EncodePng(alpha, PngKind::Rgba16)},
        {"palette.png", palettePng},
        {"palette-4bit-interlaced.png", EncodePng(board, PngKind::Palette4, true)},
        {"palette-transparent.png", WithChunk(palettePng, "tRNS", {0, 128})},
        {"interlaced.png", EncodePng(alpha, PngKind::Rgba8, true)},
        {"baseline.jpg", baseline},
        {"progressive.jpg", progressive},
        {"grey.jpg", EncodeJpeg(plasma, JpegKind::Grey, 75)},
        {"cmyk.jpg", EncodeJpeg(plasma, JpegKind::AdobeCmyk, 75)},
        {"turned.jpg", EncodeJpeg(gradient, JpegKind::Baseline, 75, 6)},
        {"lossy.webp", samples::EncodeWebp(plasma, false, 50)},
        {"lossless.webp", losslessWebp},
        // Sizes over the limits: refused from the header.
        {"forged-30000x30000.png", PngSized(EncodePng(gradient, PngKind::Rgb8), 30000, 30000)},
        {"forged-12000x9000.png", PngSized(palettePng, 12000, 9000)},
        {"forged-30001x1.png", PngSized(EncodePng(gradient, PngKind::Rgb8), 30001, 1)},
        {"forged-30000x30000.jpg", samples::JpegDeclaring(baseline, 30000, 30000)},
        {"forged-20000x6000.jpg", samples::JpegDeclaring(progressive, 20000, 6000)},
        {"forged-16384x16384.webp", WebpLosslessSized(losslessWebp, 16384, 16384)},
        {"forged-30000x30000-animated.webp", WebpAnimatedCanvas(losslessWebp, 30000, 30000)},
        // Sizes within them that the data falls far short of.
        {"forged-10000x10000.png", PngSized(EncodePng(gradient, PngKind::Rgb8), 10000, 10000)},
        {"forged-10000x10000.jpg", samples::JpegDeclaring(progressive, 10000, 10000)},
        // A text chunk declaring a gigabyte in a file of a few hundred bytes.
        {"forged-12x9-text-of-1GB.png", WithChunkDeclared(EncodePng(gradient, PngKind::Rgb8), "iTXt", 0x3C000000)},
    };
    for (const auto& [name, bytes] : pictures) Save(picture / name, bytes);

    // 128x128 palette PNGs sharing one palette: pack keeps them as they are.
    std::vector<std::uint8_t> palette(16 * 3);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 37 % 251);
    std::vector<Bytes> textures;
    for (int t = 0; t < 4; ++t) {
        std::vector<std::uint8_t> indices(128 * 128);
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint8_t>((i / 128 / 16 + t) % 16);
        textures.push_back(samples::EncodeIndexedPng(128, 128, indices, palette));
    }
    const Bytes png = EncodePng(gradient, PngKind::Rgb8), webp = samples::EncodeWebp(plasma, false, 50);
    const std::vector<Bytes> mixed = {png, baseline, webp, palettePng};
    const std::pair<const char*, Bytes> packs[] = {
        {"mixed.bin", PackInput(0x00, 0x00, mixed)},
        {"five-stretched-no-dither.bin", PackInput(0x03, 0x00, {png, progressive, losslessWebp, palettePng, baseline})},
        {"kept.bin", PackInput(0x00, 0x00, textures)},
        {"kept-background.bin", PackInput(0x04, 0x00, textures)},
        {"in-the-way.bin", PackInput(0x20, 0x00, mixed)},
        {"force-with-previews.bin", PackInput(0x38 | 0x40, 0x00, mixed)},
        {"preview-elsewhere.bin", PackInput(0x90, 0x00, mixed)},
        {"bad-fourth.bin", PackInput(0x00, 0x00, {png, baseline, webp, Bytes(png.begin(), png.end() - 20)})},
        // One step of the writing fails: making the staging folder, writing
        // a file, putting one in place (a link, then with --force a rename).
        {"fault-mkdtemp.bin", PackInput(0x00, 0x80, mixed)},
        {"fault-second-fsync.bin", PackInput(0x00, 0x92, mixed)},
        {"fault-second-link.bin", PackInput(0x10, 0x84, mixed)},
        {"fault-link-no-links.bin", PackInput(0x10, 0xB3, mixed)},
        {"fault-second-rename.bin", PackInput(0x28, 0xB6, mixed)},
        {"fault-preview.bin", PackInput(0x98, 0x87, mixed)},
    };
    for (const auto& [name, bytes] : packs) Save(pack / name, bytes);
    return 0;
}
