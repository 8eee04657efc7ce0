#include "packing/quantize.h"

#include <libimagequant.h>

#include <climits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"

#ifdef PILLARS_PACKING_OPENMP
#include <omp.h>
#endif

namespace packing {

namespace {

// The quantizer's effort in choosing the palette: 1 is its most thorough,
// and below 3 the colours come out no closer to the pictures.
constexpr int Speed = 3;
// In mapping a texture onto the fixed palette there is nothing left to
// choose: the fastest setting that still dithers only where it helps (its
// "dither map", which needs 5 or less when it runs on one thread).
constexpr int RemapSpeed = 5;

void Check(liq_error status, const char* what) {
    if (status == LIQ_OK) return;
    if (status == LIQ_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(std::string("the colour quantizer failed (") + what + ", code " +
                             std::to_string(static_cast<int>(status)) + ")");
}

template <typename T>
T* Made(T* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

struct AttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageDeleter {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// The quantizer spreads its work over OpenMP threads, and how it adds up
// partial sums depends on their number. One thread makes the same pictures
// give the same files on every machine; five small textures need no more.
void OneThread() {
#ifdef PILLARS_PACKING_OPENMP
    omp_set_num_threads(1);
#endif
}

std::vector<std::uint8_t> ToRgba(const TextureRgb& texture) {
    std::vector<std::uint8_t> rgba(TexturePixels * 4);
    for (int i = 0; i < TexturePixels; ++i) {
        rgba[i * 4] = texture[i].r;
        rgba[i * 4 + 1] = texture[i].g;
        rgba[i * 4 + 2] = texture[i].b;
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

int Distance(Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

Rgb Widen(Rgb dac) { return Rgb{pc::DacTo8Bit(dac.r), pc::DacTo8Bit(dac.g), pc::DacTo8Bit(dac.b)}; }

Rgb NearestDac(Rgb colour) {
    auto nearest = [](std::uint8_t c) {
        int best = 0;
        for (int v = 1; v < 64; ++v)
            if (std::abs(pc::DacTo8Bit(static_cast<std::uint8_t>(v)) - c) <
                std::abs(pc::DacTo8Bit(static_cast<std::uint8_t>(best)) - c))
                best = v;
        return static_cast<std::uint8_t>(best);
    };
    return Rgb{nearest(colour.r), nearest(colour.g), nearest(colour.b)};
}

PaletteBuilder::PaletteBuilder() {
    OneThread();
    attr_ = Made(liq_attr_create());
    histogram_ = liq_histogram_create(attr_);
    if (!histogram_) {
        liq_attr_destroy(attr_);
        throw std::bad_alloc();
    }
    try {
        Check(liq_set_max_colors(attr_, 255), "colours");
        Check(liq_set_speed(attr_, Speed), "speed");
        // Only the top six bits of each component reach the DAC.
        Check(liq_set_min_posterization(attr_, 2), "posterization");
    } catch (...) {
        liq_histogram_destroy(histogram_);
        liq_attr_destroy(attr_);
        throw;
    }
}

PaletteBuilder::~PaletteBuilder() {
    liq_histogram_destroy(histogram_);
    liq_attr_destroy(attr_);
}

void PaletteBuilder::Add(const TextureRgb& texture) {
    std::vector<std::uint8_t> rgba = ToRgba(texture);
    std::unique_ptr<liq_image, ImageDeleter> image(
        Made(liq_image_create_rgba(attr_, rgba.data(), TextureSide, TextureSide, 0)));
    Check(liq_histogram_add_image(histogram_, attr_, image.get()), "histogram");
}

DacPalette PaletteBuilder::Choose(Rgb background) {
    liq_result* raw = nullptr;
    Check(liq_histogram_quantize(histogram_, attr_, &raw), "palette");
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    // Most popular first; equally popular colours in the order the
    // quantizer's qsort leaves them: glibc's, or packing/merge_qsort.c's
    // (the same) where the quantizer is compiled from its source.
    const liq_palette* chosen = Made(liq_get_palette(result.get()));
    DacPalette palette{};
    palette[0] = background;
    for (unsigned i = 0; i < chosen->count && i < 255; ++i) {
        // Posterized to 2 bits, each component is a 6-bit value shifted up
        // with its top bits repeated below; the top six are the DAC value.
        const liq_color& c = chosen->entries[i];
        palette[i + 1] = Rgb{static_cast<std::uint8_t>(c.r >> 2), static_cast<std::uint8_t>(c.g >> 2),
                             static_cast<std::uint8_t>(c.b >> 2)};
    }
    return palette;
}

TextureIndices Remap(const TextureRgb& texture, const DacPalette& palette, bool dither) {
    OneThread();
    // The palette goes in as fixed colours, exactly as the DAC shows them,
    // so the quantizer keeps it and only maps and dithers the texture onto
    // it (a result's own palette would be refined for each picture).
    std::unique_ptr<liq_attr, AttrDeleter> attr(Made(liq_attr_create()));
    Check(liq_set_max_colors(attr.get(), 255), "colours");
    Check(liq_set_speed(attr.get(), RemapSpeed), "speed");
    std::vector<std::uint8_t> rgba = ToRgba(texture);
    std::unique_ptr<liq_image, ImageDeleter> image(
        Made(liq_image_create_rgba(attr.get(), rgba.data(), TextureSide, TextureSide, 0)));
    for (int i = 1; i < 256; ++i) {
        Rgb shown = Widen(palette[i]);
        Check(liq_image_add_fixed_color(image.get(), liq_color{shown.r, shown.g, shown.b, 255}), "fixed colour");
    }
    liq_result* raw = nullptr;
    Check(liq_image_quantize(image.get(), attr.get(), &raw), "mapping");
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    Check(liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f), "dithering");
    TextureIndices remapped;
    Check(liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size()), "mapping");

    // The quantizer orders its palette in its own way: find each of its
    // entries among ours (the first of equal entries, never entry 0).
    const liq_palette* used = Made(liq_get_palette(result.get()));
    std::uint8_t ours[256] = {};
    for (unsigned k = 0; k < used->count && k < 256; ++k) {
        Rgb colour{used->entries[k].r, used->entries[k].g, used->entries[k].b};
        int best = 1, bestDistance = INT_MAX;
        for (int i = 1; i < 256; ++i) {
            int d = Distance(colour, Widen(palette[i]));
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        ours[k] = static_cast<std::uint8_t>(best);
    }
    for (std::uint8_t& index : remapped) index = ours[index];
    return remapped;
}

}  // namespace packing
