/*
 * Turns the texture library and the program's own frames into RGB images, and encodes an image as
 * PPM. TextureSheet looks each texel up in the palette itself. ProgramViews writes the data files
 * to a temporary folder, runs the program there once for each key list, and converts the indices
 * and colours that ViewHost kept. One failed view discards them all, so the caller gets an image
 * for each list or nothing.
 */
#include "tools/make_assets/asset_preview.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/program.h"
#include "native/files.h"
#include "native/paths.h"
#include "output/output.h"
#include "pictures/capture.h"
#include "platform/host.h"

namespace assetgen {

namespace {

void Put(Image& image, int x, int y, const Rgb& c) {
    // Three bytes a pixel: in an image 10 wide, (2, 1) starts at byte (10 + 2) * 3 = 36. Nothing
    // is checked here, so x and y must lie inside the image.
    std::uint8_t* p = &image.Pixels[(static_cast<size_t>(y) * image.Width + x) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
}

Image Blank(int width, int height, const Rgb& c) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) Put(image, x, y, c);
    return image;
}

// Gives the program the keys, then Escape; keeps the last frame presented.
struct ViewHost : pc::Host {
    explicit ViewHost(walks::KeyFeed feed) : keys(std::move(feed)) {}

    void FramePresented(const pc::Screen& screen) override {
        // Each frame overwrites the one before, so the last one remains after the run. If none is
        // presented, pixels stays empty, which ProgramViews tests for.
        pixels.assign(screen.pixels, screen.pixels + pc::ScreenWidth * pc::ScreenHeight);
        std::copy(screen.dac, screen.dac + dac.size(), dac.begin());
    }
    pc::KeyPress WaitKey(const pc::Screen&) override { return keys.Next(); }
    void Output(std::string_view bytes) override { output += bytes; }

    walks::KeyFeed keys;
    std::vector<std::uint8_t> pixels;  // palette indices
    std::array<std::uint8_t, 256 * 3> dac{};
    std::string output;
};

}  // namespace

Image TextureSheet(const std::vector<std::uint8_t>& library, const Palette& palette, int scale) {
    const int gap = 8;
    using datafiles::TextureBytes;
    using datafiles::TextureCount;
    using datafiles::TextureSide;
    const int side = TextureSide * scale;
    // A gap surrounds every texture: at scale 3 a side is 384, so the sheet is 5 * 392 + 8 = 1968
    // by 400.
    Image image = Blank(TextureCount * (side + gap) + gap, side + 2 * gap, Rgb{40, 40, 40});
    for (int t = 0; t < TextureCount; ++t)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Integer division repeats a texel: at scale 3, x of 3, 4 and 5 all read column 1.
                std::uint8_t index = library[t * TextureBytes + (y / scale) * TextureSide + x / scale];
                Put(image, gap + t * (side + gap) + x, gap + y, palette[index]);
            }
    return image;
}

std::optional<std::vector<Image>> ProgramViews(const std::vector<std::vector<walks::ScriptedKey>>& views,
                                               std::string& error) {
    // The program reads its data files from the current folder: a folder of
    // its own for them, gone again afterwards.
    int why = 0;
    const std::optional<std::string> made = native::MakeTemporaryFolder("pillars-make-assets-", why);
    if (!made) {
        error = "cannot make a temporary folder: " + native::Reason(why);
        return std::nullopt;
    }
    const std::string folder = *made;
    struct Cleanup {
        std::string folder;
        // Runs on every return below, failures included; the error_code overload reports a failed
        // removal instead of throwing from a destructor.
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(native::FsPath(folder), ignored);
        }
    } cleanup{folder};
    if (!WriteAssets(folder, error)) return std::nullopt;

    std::vector<Image> images;
    // The lambda returns nothing, so a failed view is passed out through this flag and error.
    bool drawn = true;
    auto drawViews = [&] {
        for (const std::vector<walks::ScriptedKey>& keys : views) {
            ViewHost host{walks::KeyFeed(keys)};
            const int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
            if (code != 0 || host.pixels.empty()) {
                std::string said = host.output.substr(0, host.output.find_first_of("\r\n"));
                error = "the program drew no frame (exit code " + std::to_string(code) + ")" +
                        (said.empty() ? "" : ": \"" + said + "\"");
                drawn = false;
                return;
            }
            // Points into host's buffers, so the conversion has to happen before host is destroyed
            // at the end of this pass.
            const pc::Screen screen{true, host.pixels.data(), host.dac.data(), true};
            images.push_back(Image{pc::ScreenWidth, pc::ScreenHeight, pictures::ScreenToRgb(screen)});
        }
    };
    if (int entered = output::RunInFolder(folder, drawViews)) {
        error = folder + ": " + std::strerror(entered);
        return std::nullopt;
    }
    if (!drawn) return std::nullopt;
    return images;
}

std::string EncodePpm(const Image& image) {
    std::string out =
        "P6\n" + std::to_string(image.Width) + " " + std::to_string(image.Height) + "\n255\n";
    out.append(image.Pixels.begin(), image.Pixels.end());
    return out;
}

}  // namespace assetgen
