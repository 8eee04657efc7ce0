// Writes the pictures the pillars-textures benchmark packs: five
// photo-sized JPEGs (4000x3000, smooth colour fields with fine grain, so
// they compress about as a photo does), always the same.
//
//   pillars-textures-bench-pictures DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/textures/sample_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: pillars-textures-bench-pictures DIR\n");
        return 2;
    }
    for (int i = 0; i < 5; ++i) {
        samples::Rgba photo = samples::Plasma(4000, 3000, i * 0.7);
        samples::Rgba grain = samples::Noise(4000, 3000, static_cast<std::uint32_t>(i + 1));
        for (std::size_t p = 0; p < photo.pixels.size(); ++p)
            if (p % 4 != 3) {
                int v = photo.pixels[p] + (grain.pixels[p] >> 4) - 8;
                photo.pixels[p] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        std::string path = std::string(argv[1]) + "/photo-" + std::to_string(i) + ".jpg";
        std::vector<std::uint8_t> jpeg = samples::EncodeJpeg(photo, samples::JpegKind::Baseline, 90);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        if (!out) {
            std::fprintf(stderr, "pillars-textures-bench-pictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
