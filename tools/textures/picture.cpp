/*
 * Recognises a picture by its first bytes, decodes it to RGBA in memory and hands the pixels on
 * for scaling. PNG and JPEG go through the C decoders, which fill a tex_picture that FromCodec
 * turns into a Picture; WebP is decoded here with libwebp. All three paths apply the same Limits
 * before they allocate pixel memory. A failure returns nothing and leaves the reason in error,
 * worded so that the caller can put the file name before it.
 */
#include "tools/textures/picture.h"

#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "packing/scale.h"
#include "tools/textures/codecs.h"

namespace textures {

// The pixel buffers come from malloc, both in the C decoders and in DecodeWebp, so they must go
// back through free and not delete[].
void Picture::Free::operator()(std::uint8_t* p) const { std::free(p); }

namespace {

using packing::MaxPixels;
using packing::MaxSide;

// What a picture's header may declare, checked before decoding.
constexpr tex_limits Limits{MaxSide, MaxPixels};

// The length is tested first, so a short or empty file is never read past its end. The text is
// measured with strlen and so must not contain a zero byte.
bool StartsWith(const std::uint8_t* data, std::size_t size, std::size_t at, const char* text) {
    std::size_t n = std::strlen(text);
    return size >= at + n && std::memcmp(data + at, text, n) == 0;
}

std::string SizeRefused(unsigned long width, unsigned long height) {
    std::string size = std::to_string(width) + "x" + std::to_string(height) + " pixels";
    if (width == 0 || height == 0) return "zero width or height (" + size + ")";
    return "too large: " + size + " (at most " + std::to_string(MaxSide) + " pixels a side and " +
           std::to_string(MaxPixels / 1000000) + " megapixels)";
}

// Memory running out is no fault of the file's.
std::string OutOfMemory(const char* format) { return std::string("out of memory decoding the ") + format; }

// Takes over the decoder's buffers. tex_picture is a plain C record that frees nothing itself; its
// pointers are cleared so that the Picture is the one owner.
std::optional<Picture> FromCodec(tex_picture& decoded, const char* format) {
    Picture picture;
    picture.format = format;
    picture.width = static_cast<int>(decoded.width);
    picture.height = static_cast<int>(decoded.height);
    picture.rgba.reset(decoded.rgba);
    picture.indices.reset(decoded.indices);
    decoded.rgba = decoded.indices = nullptr;
    for (int i = 0; i < decoded.palette_count; ++i)
        picture.palette.push_back(
            packing::Rgb{decoded.palette[i * 3], decoded.palette[i * 3 + 1], decoded.palette[i * 3 + 2]});
    picture.paletteHasAlpha = decoded.palette_has_alpha != 0;
    // The decoders leave 0 where no orientation was found, as for every PNG; the Picture then
    // keeps its default 1, as stored.
    if (decoded.orientation >= 1 && decoded.orientation <= 8) picture.orientation = decoded.orientation;
    return picture;
}

std::optional<Picture> Decode(int (*decode)(const unsigned char*, std::size_t, const tex_limits*, tex_picture*),
                              const char* format, const std::uint8_t* data, std::size_t size, std::string& error) {
    // The record holds a palette and a message: keep it off the stack.
    auto decoded = std::make_unique<tex_picture>();
    // On failure the decoders have already freed their buffers, so there is nothing to release
    // here.
    if (!decode(data, size, &Limits, decoded.get())) {
        // A refused size is tested first because decoded->error then holds nothing or only a
        // general message; the record's width and height tell more.
        error = decoded->size_refused    ? SizeRefused(decoded->width, decoded->height)
                : decoded->out_of_memory ? OutOfMemory(format)
                                         : std::string("damaged or truncated ") + format + ": " + decoded->error;
        return std::nullopt;
    }
    return FromCodec(*decoded, format);
}

std::optional<Picture> DecodeWebp(const std::uint8_t* data, std::size_t size, std::string& error) {
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK) {
        error = status == VP8_STATUS_NOT_ENOUGH_DATA ? "damaged or truncated WebP: the file ends too soon"
                                                     : "damaged or truncated WebP: bad header";
        return std::nullopt;
    }
    unsigned long width = static_cast<unsigned long>(features.width);
    unsigned long height = static_cast<unsigned long>(features.height);
    // The signs are tested before the limits because a negative int turned into unsigned long
    // would be a huge number. In the message such a side is shown as 0.
    if (features.width <= 0 || features.height <= 0 || !tex_size_allowed(&Limits, width, height)) {
        error = SizeRefused(features.width > 0 ? width : 0, features.height > 0 ? height : 0);
        return std::nullopt;
    }
    if (features.has_animation) {
        error = "an animated WebP; only still pictures can be used";
        return std::nullopt;
    }
    Picture picture;
    picture.format = "WebP";
    picture.width = features.width;
    picture.height = features.height;
    // Four bytes a pixel, multiplied as size_t: 128x128 takes 65536 bytes.
    std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    picture.rgba.reset(static_cast<std::uint8_t*>(std::malloc(bytes)));
    if (!picture.rgba) {
        error = OutOfMemory("WebP");
        return std::nullopt;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        error = "damaged or truncated WebP: cannot decode it";
        return std::nullopt;
    }
    // libwebp writes straight into picture.rgba, with rows packed without gaps. Because the memory
    // is marked external, WebPFreeDecBuffer below leaves it alone and the Picture stays its owner,
    // on the failure paths too.
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.rgba.get();
    config.output.u.RGBA.stride = static_cast<int>(width * 4);
    config.output.u.RGBA.size = bytes;
    status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        error = status == VP8_STATUS_OUT_OF_MEMORY ? OutOfMemory("WebP")
                                                   : "damaged or truncated WebP: cannot decode it";
        return std::nullopt;
    }
    return picture;
}

}  // namespace

std::optional<Picture> LoadPicture(const std::uint8_t* data, std::size_t size, std::string& error) {
    static const char pngSignature[] = "\x89PNG\r\n\x1a\n";
    if (StartsWith(data, size, 0, pngSignature)) return Decode(&tex_decode_png, "PNG", data, size, error);
    // Checks the size before touching the three bytes, as StartsWith does for the other formats.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return Decode(&tex_decode_jpeg, "JPEG", data, size, error);
    // Bytes 4 to 7 hold the length of the RIFF data and differ from file to file, so they are
    // skipped.
    if (StartsWith(data, size, 0, "RIFF") && StartsWith(data, size, 8, "WEBP")) return DecodeWebp(data, size, error);
    error = size == 0 ? "an empty file, not a picture" : "not a PNG, JPEG or WebP picture";
    return std::nullopt;
}

// Lends the pixels to ScalePixels without copying them. The indices and palette of a palette PNG
// play no part here; its RGBA form is scaled.
packing::TextureRgb ScalePicture(const Picture& picture, packing::Fit fit, packing::Rgb background) {
    return packing::ScalePixels(packing::Pixels{picture.rgba.get(), picture.width, picture.height, picture.orientation},
                                fit, background);
}

}  // namespace textures
