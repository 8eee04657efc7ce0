#include "tools/textures/picture.h"

#include <stb_image_resize.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tools/textures/codecs.h"

namespace textures {

void Picture::Free::operator()(std::uint8_t* p) const { std::free(p); }

namespace {

// What a picture's header may declare, checked before decoding.
constexpr tex_limits Limits{MaxSide, MaxPixels};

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

std::optional<Picture> FromCodec(tex_picture& decoded, const char* format) {
    Picture picture;
    picture.format = format;
    picture.width = static_cast<int>(decoded.width);
    picture.height = static_cast<int>(decoded.height);
    picture.rgba.reset(decoded.rgba);
    picture.indices.reset(decoded.indices);
    decoded.rgba = decoded.indices = nullptr;
    for (int i = 0; i < decoded.palette_count; ++i)
        picture.palette.push_back(Rgb{decoded.palette[i * 3], decoded.palette[i * 3 + 1], decoded.palette[i * 3 + 2]});
    picture.paletteHasAlpha = decoded.palette_has_alpha != 0;
    if (decoded.orientation >= 1 && decoded.orientation <= 8) picture.orientation = decoded.orientation;
    return picture;
}

std::optional<Picture> Decode(int (*decode)(const unsigned char*, std::size_t, const tex_limits*, tex_picture*),
                              const char* format, const std::uint8_t* data, std::size_t size, std::string& error) {
    // The record holds a palette and a message: keep it off the stack.
    auto decoded = std::make_unique<tex_picture>();
    if (!decode(data, size, &Limits, decoded.get())) {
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
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return Decode(&tex_decode_jpeg, "JPEG", data, size, error);
    if (StartsWith(data, size, 0, "RIFF") && StartsWith(data, size, 8, "WEBP")) return DecodeWebp(data, size, error);
    error = size == 0 ? "an empty file, not a picture" : "not a PNG, JPEG or WebP picture";
    return std::nullopt;
}

namespace {

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float LinearToSrgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

TextureRgb ScalePicture(const Picture& picture, Fit fit, Rgb background) {
    const double w = picture.width, h = picture.height;
    // The part of the picture that becomes the texture, in pixels.
    double x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (fit == Fit::Crop) {
        double side = std::min(w, h);
        x0 = (w - side) / 2;
        y0 = (h - side) / 2;
        x1 = x0 + side;
        y1 = y0 + side;
    }
    auto filterFor = [](double from) {
        return from > TextureSide ? STBIR_FILTER_BOX                      // shrinking: area averaging
               : from < TextureSide ? STBIR_FILTER_MITCHELL               // growing: a smooth cubic
                                    : STBIR_FILTER_BOX;                   // same size: a copy
    };
    // The resizer reads whole rows of what it is given: give it only the
    // columns of the part (with the pixel or two that the filter reaches
    // past its edges), the part itself as fractions of that.
    const int margin = 2;
    const int left = std::max(0, static_cast<int>(std::floor(x0)) - margin);
    const int right = std::min(picture.width, static_cast<int>(std::ceil(x1)) + margin);
    const double sub = right - left;
    std::vector<std::uint8_t> scaled(TexturePixels * 4);
    if (!stbir_resize_region(picture.rgba.get() + static_cast<std::size_t>(left) * 4, right - left, picture.height,
                             picture.width * 4, scaled.data(), TextureSide, TextureSide, TextureSide * 4,
                             STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filterFor(x1 - x0),
                             filterFor(y1 - y0), STBIR_COLORSPACE_SRGB, nullptr,
                             static_cast<float>((x0 - left) / sub), static_cast<float>(y0 / h),
                             static_cast<float>((x1 - left) / sub), static_cast<float>(y1 / h)))
        throw std::bad_alloc();

    // Shown pixel (x, y) of the texture is stored pixel (sx, sy).
    auto stored = [&](int x, int y) {
        const int n = TextureSide - 1;
        switch (picture.orientation) {
            case 2: return (n - x) + y * TextureSide;
            case 3: return (n - x) + (n - y) * TextureSide;
            case 4: return x + (n - y) * TextureSide;
            case 5: return y + x * TextureSide;
            case 6: return y + (n - x) * TextureSide;
            case 7: return (n - y) + (n - x) * TextureSide;
            case 8: return (n - y) + x * TextureSide;
            default: return x + y * TextureSide;
        }
    };
    const float back[3] = {SrgbToLinear(background.r / 255.0f), SrgbToLinear(background.g / 255.0f),
                           SrgbToLinear(background.b / 255.0f)};
    TextureRgb texture;
    for (int i = 0; i < TexturePixels; ++i) {
        const std::uint8_t* px = &scaled[stored(i % TextureSide, i / TextureSide) * 4];
        std::uint8_t out[3] = {px[0], px[1], px[2]};
        if (px[3] != 255) {
            float a = px[3] / 255.0f;
            for (int c = 0; c < 3; ++c) {
                float linear = SrgbToLinear(px[c] / 255.0f) * a + back[c] * (1 - a);
                out[c] = static_cast<std::uint8_t>(std::lround(LinearToSrgb(linear) * 255.0f));
            }
        }
        texture[i] = Rgb{out[0], out[1], out[2]};
    }
    return texture;
}

}  // namespace textures
