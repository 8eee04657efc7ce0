// The clips' LZW encoder against giflib's own: for every image, the same
// data sub-blocks byte for byte, however the pixels are handed to it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pictures/lzw.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Image {
    int width, height;
    int bits;  // of the colour table: the pixels are below 1 << bits
    Bytes pixels;
};

// The image's data (its code size byte, the sub-blocks and the empty one
// that ends them) as giflib's encoder writes it, a row at a time.
Bytes GiflibData(const Image& image) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int size) {
        auto* bytes = static_cast<Bytes*>(g->UserData);
        bytes->insert(bytes->end(), data, data + size);
        return size;
    }, &error);
    EXPECT_NE(gif, nullptr);
    if (!gif) return out;
    GifColorType colours[256] = {};
    ColorMapObject* map = GifMakeMapObject(1 << image.bits, colours);
    EXPECT_EQ(EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr), GIF_OK);
    const std::size_t start = out.size() - 1;  // from the code size byte giflib wrote with the descriptor
    Bytes row(static_cast<std::size_t>(image.width));
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width, row.begin());
        EXPECT_EQ(EGifPutLine(gif, row.data(), image.width), GIF_OK);
    }
    Bytes data(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return data;
}

// The same from LzwEncoder, the pixels handed over in pieces of the sizes
// given (cycled), the last piece cut to what is left.
Bytes OurData(const Image& image, const std::vector<std::size_t>& pieces) {
    const int codeSize = image.bits < 2 ? 2 : image.bits;
    Bytes out{static_cast<std::uint8_t>(codeSize)};
    pictures::LzwEncoder lzw([&out](const std::uint8_t* block) { out.insert(out.end(), block, block + block[0] + 1); });
    lzw.Start(codeSize);
    std::size_t at = 0;
    for (std::size_t k = 0; at < image.pixels.size(); ++k) {
        const std::size_t n = std::min(pieces[k % pieces.size()], image.pixels.size() - at);
        lzw.Put(image.pixels.data() + at, n);
        at += n;
    }
    lzw.Finish();
    out.push_back(0);
    return out;
}

// Pixels of one kind: noise, runs of random lengths, stripes that repeat.
Image Made(int width, int height, int bits, int kind, std::mt19937& random) {
    Image image{width, height, bits, Bytes(static_cast<std::size_t>(width) * height)};
    const unsigned colours = 1u << bits;
    std::uint8_t pixel = 0;
    std::size_t left = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        switch (kind) {
        case 0: pixel = static_cast<std::uint8_t>(random() % colours); break;
        case 1:
            if (left == 0) {
                pixel = static_cast<std::uint8_t>(random() % colours);
                left = 1 + random() % (random() % 4 == 0 ? 2000 : 12);
            }
            --left;
            break;
        default: pixel = static_cast<std::uint8_t>((i % 7 + i / 97) % colours); break;
        }
        image.pixels[i] = pixel;
    }
    return image;
}

TEST(LzwEncoder, WritesGiflibsBytes) {
    std::mt19937 random(31);
    struct Case {
        const char* name;
        Image image;
    };
    std::vector<Case> cases = {
        {"one pixel", {1, 1, 8, {200}}},
        {"one pixel of a two-colour table", {1, 1, 1, {0}}},
        {"one colour, long enough to start the table again", {4000, 2000, 8, Bytes(8000000, 9)}},
        {"all 256 indices in turn", {256, 30, 8, {}}},
        {"a frame of noise: the table fills and starts again many times", Made(640, 480, 8, 0, random)},
        {"a frame of runs", Made(640, 480, 8, 1, random)},
        {"stripes", Made(640, 480, 8, 2, random)},
    };
    for (int i = 0; i < 256 * 30; ++i) cases[3].image.pixels.push_back(static_cast<std::uint8_t>(i));
    for (int bits = 1; bits <= 8; ++bits)
        for (int kind = 0; kind < 3; ++kind)
            for (int n = 0; n < 4; ++n)
                cases.push_back({"small, every table size", Made(1 + static_cast<int>(random() % 300),
                                                                   1 + static_cast<int>(random() % 60), bits, kind,
                                                                   random)});
    const std::vector<std::vector<std::size_t>> ways = {{1u << 30}, {1}, {7, 1, 300, 2}, {640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(testing::Message() << c.image.width << "x" << c.image.height << ", " << c.image.bits << " bits");
        const Bytes expected = GiflibData(c.image);
        for (const auto& pieces : ways) {
            SCOPED_TRACE(testing::Message() << "in pieces of " << pieces[0]);
            EXPECT_TRUE(OurData(c.image, pieces) == expected);
        }
    }
}

}  // namespace
