#include "packing/scale.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace packing {

namespace {

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float LinearToSrgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

TextureRgb ScalePixels(const Pixels& picture, Fit fit, Rgb background) {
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
    if (!stbir_resize_region(picture.rgba + static_cast<std::size_t>(left) * 4, right - left, picture.height,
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

}  // namespace packing
