// pillars-textures run as a user runs it: unpack and pack round trips, a
// table of pictures packed and shown by pillars-snap, and a table of bad
// input that must leave the output folder as it was.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <set>

#include "app/program.h"
#include "pc_test_support.h"
#include "platform/host.h"
#include "pillars_version.h"
#include "textures_support.h"
#include "tools/textures/picture.h"
#include "tools/textures/program_io.h"
#include "tools/textures/sample_pictures.h"
#include "tools/textures/texture_set.h"

using namespace packing;
using namespace textures;
using datafiles::LibraryBytes;
using namespace textures_testing;

namespace {

// The mean colour error allowed between a packed texture, as the DAC shows
// it, and the picture scaled to 128x128: the mean distance between the two
// colours of a pixel in 8-bit RGB. Measured over the table below and set a
// little above what the tool reaches: at most 14.5 (a colour wheel fading
// out, dithered), and 23.0 for random noise, whose 16384 unrelated colours
// no 255 can come close to.
constexpr double MeanColourErrorBound = 16;
// Chosen by file name: a picture whose name contains "noise" is held to this bound, which in the
// table means noise.png and fifth-noise.jpg.
constexpr double NoiseColourErrorBound = 25;

// Relative paths in args are meant against cwd, so the tests name files the way a user standing in
// that folder would.
ToolRun Tool(const std::vector<std::string>& args, const fs::path& cwd) {
    return RunTool(PILLARS_TEXTURES, args, cwd);
}

// Without a picture there is nothing to hand back, so after recording the reason this ends the
// whole test program instead of just failing the test. Callers may therefore use the result
// unchecked. The picture is moved out of the local optional, not copied.
Picture MustLoad(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    auto picture = LoadPicture(bytes.data(), bytes.size(), error);
    if (!picture) {
        ADD_FAILURE() << error;
        std::abort();
    }
    return std::move(*picture);
}

// Reads the pair through the program's own loading path, so a pair the program would refuse fails
// here too. Unlike MustLoad it goes on after a failure: the caller gets a default TextureSet, and
// its later comparisons run against that.
TextureSet MustRead(const fs::path& dir) {
    std::string error;
    auto set = ReadWithProgram(dir.string(), error);
    if (!set) {
        ADD_FAILURE() << error;
        return TextureSet{};
    }
    return *set;
}

// Gives dir/texture-0.png up to dir/texture-(count - 1).png in rising order. The order matters,
// because pack numbers the textures by the position of their pictures on the command line. A
// relative dir gives relative names, to be resolved in the folder the tool runs in.
std::vector<std::string> TextureNames(const fs::path& dir, int count = 5) {
    std::vector<std::string> names;
    for (int t = 0; t < count; ++t) names.push_back((dir / ("texture-" + std::to_string(t) + ".png")).string());
    return names;
}

// Takes a by value, so the caller's list stays as it was and can be reused for the next command.
// The elements of b come after those of a, which the picture arguments depend on.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TexturesCommand, HelpAndVersion) {
    TempDir dir;
    ToolRun help = Tool({"--help"}, dir.path());
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("pillars-textures unpack"), std::string::npos);
    EXPECT_NE(help.out.find("pillars-textures pack"), std::string::npos);
    ToolRun version = Tool({"--version"}, dir.path());
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("pillars-textures ") + PILLARS_VERSION + "\n");
}

// Follows one set through made, pictures, packed, pictures2 and packed2. The first half checks
// what unpack writes against the source set; the second checks that pack undoes it, and that a
// further round trip changes no byte.
TEST(TexturesRoundTrip, OurGeneratorsFiles) {
    TempDir dir;
    fs::create_directories(dir.path() / "made");
    fs::create_directories(dir.path() / "pictures");
    fs::create_directories(dir.path() / "packed");
    ASSERT_EQ(RunTool(PILLARS_MAKE_ASSETS, {"made"}, dir.path()).code, 0);

    ToolRun unpack = Tool({"unpack", "made", "-o", "pictures"}, dir.path());
    ASSERT_EQ(unpack.code, 0) << unpack.err;
    EXPECT_EQ(unpack.err, "");
    const TextureSet made = MustRead(dir.path() / "made");
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        Picture texture = MustLoad(ReadBytes(dir.path() / "pictures" / ("texture-" + std::to_string(t) + ".png")));
        ASSERT_EQ(texture.width, 128);
        ASSERT_EQ(texture.height, 128);
        ASSERT_TRUE(texture.indices);
        // Compares indices and not colours, so a texel moved to another palette entry is noticed
        // even when both entries have the same colour. Texture t starts at t * 16384 in the
        // library.
        EXPECT_EQ(0, std::memcmp(texture.indices.get(), made.texels.data() + t * TexturePixels, TexturePixels));
        ASSERT_EQ(texture.palette.size(), 256u);
        // The set holds the DAC's 6-bit components and the PNG 8-bit ones, so the expected entry
        // has to be widened first.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(texture.palette[i], Widen(made.palette[i])) << i;
    }
    for (const char* name : {"palette.png", "sheet.png"}) EXPECT_TRUE(fs::exists(dir.path() / "pictures" / name));

    ToolRun pack = Tool(Concat({"pack", "-o", "packed"}, TextureNames("pictures")), dir.path());
    ASSERT_EQ(pack.code, 0) << pack.err;
    EXPECT_EQ(ReadBytes(dir.path() / "packed/texlib3.raw"), ReadBytes(dir.path() / "made/texlib3.raw"));
    // Only the parsed palettes are compared here, since the generator's 3.pal need not be spelled
    // the way pack spells it. Byte equality is asked for further down, between two files that pack
    // wrote itself.
    EXPECT_EQ(MustRead(dir.path() / "packed").palette, made.palette);

    // A pair that pack wrote comes back byte for byte, through folders
    // that were not there: each command makes its own.
    ASSERT_EQ(Tool({"unpack", "packed", "-o", "pictures2"}, dir.path()).code, 0);
    // Neither pictures2 nor packed2 has been created by the test, so this pair of commands also
    // covers making the output folder.
    ASSERT_EQ(Tool(Concat({"pack", "-o", "packed2"}, TextureNames("pictures2")), dir.path()).code, 0);
    EXPECT_EQ(ReadBytes(dir.path() / "packed2/texlib3.raw"), ReadBytes(dir.path() / "packed/texlib3.raw"));
    EXPECT_EQ(ReadBytes(dir.path() / "packed2/3.pal"), ReadBytes(dir.path() / "packed/3.pal"));
}

// A fixed seed makes the same library and palette in every run, so a failure can be repeated.
// Random texels use indices all over 0 to 255, including ones a generated texture might leave out.
TEST(TexturesRoundTrip, ARandomLibraryAndPalette) {
    std::mt19937 random(20240611);
    TextureSet set;
    for (auto& texel : set.texels) texel = static_cast<std::uint8_t>(random());
    // The remainder keeps each component within the DAC's 0 to 63: a random 200 becomes 8. A
    // braced list is evaluated from left to right, so the seed gives the same colours with every
    // compiler.
    for (auto& entry : set.palette)
        entry = Rgb{static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
                    static_cast<std::uint8_t>(random() % 64)};
    TempDir dir;
    WriteBytes(dir / "texlib3.raw", set.texels);
    WriteText(dir / "3.pal", EncodeJascPalette(set.palette));
    fs::create_directories(dir.path() / "pictures");
    fs::create_directories(dir.path() / "packed");
    // With no input folder named, unpack reads the pair from the folder it runs in, which is where
    // the two files were just written.
    ASSERT_EQ(Tool({"unpack", "-o", "pictures"}, dir.path()).code, 0);
    // Four pictures: texture 4 becomes a copy of texture 0.
    ToolRun pack = Tool(Concat({"pack", "-o", "packed"}, TextureNames("pictures", 5)), dir.path());
    ASSERT_EQ(pack.code, 0) << pack.err;
    EXPECT_EQ(ReadBytes(dir.path() / "packed/texlib3.raw"), set.texels);
    // Byte equality can be asked for at once here, because the source palette was written by
    // EncodeJascPalette and not by the generator.
    EXPECT_EQ(ReadBytes(dir.path() / "packed/3.pal"), ReadBytes(dir / "3.pal"));
}

// The first frame shows the room and the first pillar; turning right on
// the spot brings the second pillar into view, then the other two.
constexpr int TurnKeys = 48;
// Frame 0 is drawn before any key and frame n after n keys, so an entry may not exceed TurnKeys.
// The same numbers pick frames from the recording host and from the PNGs of pillars-snap.
const int LookedAtFrames[] = {0, 12, 48};

// Which texture every pixel of those frames shows (0 to 4), or -1 for the
// background: the program's frames with texture t filled with index t + 1.
std::vector<std::vector<int>> TextureMaps() {
    // The result lists one map per entry of LookedAtFrames, in that order. It is empty if the
    // program did not draw the expected number of frames, which the caller catches by checking the
    // size.
    TempDir dir;
    std::vector<std::uint8_t> library(LibraryBytes);
    // Each block of 16384 texels gets one value: texel 16383 gets 1 and texel 16384 gets 2.
    // Starting at 1 keeps index 0 free for the background, so a pixel's index minus 1 is its
    // texture, or -1.
    for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<std::uint8_t>(i / TexturePixels + 1);
    WriteBytes(dir / "texlib3.raw", library);
    // The colours do not matter, because the maps are made from the indices in the frames and not
    // from what the DAC would show.
    WriteText(dir / "3.pal", EncodeJascPalette(DacPalette{}));
    auto previous = fs::current_path();
    // The program runs inside this process and finds its data files through the current folder, so
    // that is switched for the run and put back afterwards, before the temporary folder goes away.
    fs::current_path(dir.path());
    testing_pc::RecordingHost host;
    // These keys must move the view just as the right*48 given to pillars-snap does; otherwise the
    // maps would describe other frames than the ones they are compared with.
    host.keys.assign(TurnKeys, pc::KeyPress::Extended(77));
    pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    fs::current_path(previous);
    std::vector<std::vector<int>> maps;
    // One frame for the start and one for each key, 49 in all. With another count the entries of
    // LookedAtFrames would no longer mean the same views, or would lie outside the list.
    if (host.frames.size() != TurnKeys + 1) return maps;
    for (int f : LookedAtFrames) {
        maps.emplace_back();
        for (std::uint8_t index : host.frames[f]) maps.back().push_back(index - 1);
    }
    return maps;
}

// The name is used three times: as the file written for the tool, as the label in messages, and,
// through the word "noise", to choose the colour error bound.
struct PictureCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The fields fit and background say again what options tells the tool, because the test works out
// the expected colours itself. Both must be changed together. Where options is empty they hold the
// tool's defaults, Crop and NightBlue.
struct PackCase {
    const char* name;
    std::vector<PictureCase> pictures;
    std::vector<std::string> options;
    Fit fit;
    Rgb background;
};

// Between them the cases cover PNG, JPEG and WebP in several kinds, both ways of fitting, and
// dithering on and off. Only the last has five pictures; the others leave texture 4 to be filled
// from texture 0.
std::vector<PackCase> PackCases() {
    using samples::JpegKind;
    using samples::PngKind;
    return {
        {"patterns",
         {{"gradient.png", EncodePng(samples::Gradient(300, 200), PngKind::Rgb8)},
          {"noise.png", EncodePng(samples::Noise(128, 128, 7), PngKind::Rgb8)},
          {"checkerboard.png", EncodePng(samples::Checkerboard(640, 480, 40), PngKind::Rgb8)},
          {"strokes.png", EncodePng(samples::Strokes(500, 500), PngKind::Grey8)}},
         {},
         Fit::Crop,
         NightBlue},
        {"png kinds, stretched over another background",
         {{"alpha.png", EncodePng(samples::AlphaRamp(256, 256), PngKind::Rgba8)},
          {"deep.png", EncodePng(samples::Plasma(200, 300, 1), PngKind::Rgb16)},
          {"interlaced.png", EncodePng(samples::Plasma(90, 90, 2), PngKind::Rgba8, true)},
          {"palette.png", EncodePng(samples::Checkerboard(64, 64, 8), PngKind::Palette8)}},
         {"--background", "#204060", "--fit", "stretch"},
         Fit::Stretch,
         Rgb{0x20, 0x40, 0x60}},
        {"jpeg and webp, tall and wide, no dithering",
         {{"photo.jpg", EncodeJpeg(samples::Plasma(800, 600, 3), JpegKind::Baseline)},
          {"tall.jpg", EncodeJpeg(samples::Plasma(90, 700, 4), JpegKind::Progressive)},
          {"web.webp", samples::EncodeWebp(samples::Plasma(400, 400, 5), false)},
          {"wide.webp", samples::EncodeWebp(samples::Gradient(1200, 80), true)}},
         {"--no-dither"},
         Fit::Crop,
         NightBlue},
        {"five pictures",
         {{"grey.jpg", EncodeJpeg(samples::Plasma(300, 300, 6), JpegKind::Grey)},
          {"cmyk.jpg", EncodeJpeg(samples::Gradient(256, 192), JpegKind::AdobeCmyk)},
          {"small.png", EncodePng(samples::Checkerboard(50, 70, 9), PngKind::Palette4, true)},
          {"lossless.webp", samples::EncodeWebp(samples::AlphaRamp(160, 100), true)},
          {"fifth-noise.jpg", EncodeJpeg(samples::Noise(200, 200, 8), JpegKind::Baseline)}},
         {},
         Fit::Crop,
         NightBlue},
    };
}

// The maps are made once, since which texture a pixel shows depends on the view and not on the
// pictures. Each case is then packed, drawn by pillars-snap from the packed files, and compared
// with the maps, with the preview and with the scaled pictures.
TEST(TexturesPack, PicturesOfEveryKindReachTheWalls) {
    const std::vector<std::vector<int>> maps = TextureMaps();
    ASSERT_EQ(maps.size(), std::size(LookedAtFrames));
    double worst = 0;
    for (const PackCase& c : PackCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"pack", "-o", "out", "--preview", "preview.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const PictureCase& p : c.pictures) {
            WriteBytes(dir.path() / p.name, p.bytes);
            args.push_back(p.name);
        }
        fs::create_directories(dir.path() / "out");
        ToolRun pack = Tool(args, dir.path());
        ASSERT_EQ(pack.code, 0) << pack.err;
        EXPECT_EQ(pack.err, "");
        EXPECT_EQ(pack.out, "");

        // The program accepts the files, and its first frame is the preview.
        ToolRun snap = RunTool(PILLARS_SNAP, {"--keys", "right*" + std::to_string(TurnKeys), "--png", "shots"},
                               dir.path() / "out");
        ASSERT_EQ(snap.code, 0) << snap.out << snap.err;
        EXPECT_EQ(snap.out, "");
        std::vector<Picture> frames;
        for (int f : LookedAtFrames) {
            char name[32];
            std::snprintf(name, sizeof name, "out/shots/frame-%04d.png", f);
            frames.push_back(MustLoad(ReadBytes(dir.path() / name)));
            // The map and the PNG are walked with the same pixel number p, so a frame of another
            // width would pair up the wrong pixels.
            ASSERT_EQ(frames.back().width, pc::ScreenWidth);
        }
        Picture preview = MustLoad(ReadBytes(dir.path() / "preview.png"));
        ASSERT_EQ(preview.width, pc::ScreenWidth);
        EXPECT_EQ(0, std::memcmp(frames[0].rgba.get(), preview.rgba.get(), pc::ScreenWidth * pc::ScreenHeight * 4));

        const TextureSet set = MustRead(dir.path() / "out");
        // Entry 0 is the background. The DAC has only 64 levels per component, so the nearest
        // colour it can show is expected, not the exact one asked for.
        EXPECT_EQ(set.palette[0], NearestDac(c.background));
        // Every value in 3.pal is one the DAC shows, so it reads back as
        // the 6-bit value it came from.
        std::istringstream pal(ReadText(dir.path() / "out/3.pal"));
        std::string line;
        // The first three lines are the header of a JASC palette and hold no colours. They are
        // skipped only after the line ending check, so they too must end in CR LF.
        for (int n = 0; std::getline(pal, line); ++n) {
            // getline takes away the line feed but leaves the carriage return, which must
            // therefore be the last character.
            ASSERT_EQ(line.back(), '\r');
            if (n < 3) continue;
            std::istringstream values(line);
            // Dropping the two low bits gives the 6-bit value, and widening that must give the
            // same number again. A value between two DAC levels would come back changed.
            for (int v; values >> v;) EXPECT_EQ(pc::DacTo8Bit(static_cast<std::uint8_t>(v >> 2)), v) << line;
        }

        // Each of the four wall textures shows where the program draws it.
        std::array<std::set<Rgb, bool (*)(const Rgb&, const Rgb&)>, 4> shown{};
        auto less = [](const Rgb& a, const Rgb& b) {
            return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
        };
        // Default-made sets hold a null function pointer as their comparison, and the first
        // insertion that compares would call it. So every set is replaced by one that has the
        // comparison before anything is inserted. The lambda captures nothing and so converts to a
        // function pointer.
        for (auto& s : shown) s = std::set<Rgb, bool (*)(const Rgb&, const Rgb&)>(less);
        // Collects for each wall texture the colours its texels can appear in. A pixel that the
        // map gives to texture t but whose colour is not in the set counts as a stray.
        for (int t = 0; t < 4; ++t)
            for (int i = 0; i < TexturePixels; ++i) shown[t].insert(Widen(set.palette[set.texels[t * TexturePixels + i]]));
        std::array<int, 4> pixels{}, strays{};
        for (std::size_t f = 0; f < maps.size(); ++f)
            for (std::size_t p = 0; p < maps[f].size(); ++p) {
                int t = maps[f][p];
                // Leaves out the background, -1, and texture 4, which is not one of the four wall
                // textures checked here.
                if (t < 0 || t > 3) continue;
                const std::uint8_t* px = &frames[f].rgba[p * 4];
                ++pixels[t];
                if (!shown[t].count(Rgb{px[0], px[1], px[2]})) ++strays[t];
            }
        for (int t = 0; t < 4; ++t) {
            // Without a minimum, a texture that appears in none of the three frames would pass
            // with no strays at all.
            EXPECT_GT(pixels[t], 1000) << t;
            EXPECT_EQ(strays[t], 0) << t;
        }

        // Each texture is close to its picture as scaled.
        for (std::size_t t = 0; t < c.pictures.size(); ++t) {
            Picture picture = MustLoad(c.pictures[t].bytes);
            // The background is taken from the packed palette, already rounded to what the DAC
            // shows. Transparent parts are thus compared with the colour they can really get, and
            // the rounding is not counted as an error.
            TextureRgb scaled = ScalePicture(picture, c.fit, Widen(set.palette[0]));
            double sum = 0;
            for (int i = 0; i < TexturePixels; ++i) {
                Rgb got = Widen(set.palette[set.texels[t * TexturePixels + i]]);
                // The distance is the straight line between two colours in RGB: components that
                // differ by 3, 4 and 0 give 5. The mean over the 16384 texels is what the bounds
                // limit.
                sum += std::sqrt(std::pow(got.r - scaled[i].r, 2) + std::pow(got.g - scaled[i].g, 2) +
                                 std::pow(got.b - scaled[i].b, 2));
            }
            double mean = sum / TexturePixels;
            std::cout << "mean colour error " << c.pictures[t].name << ": " << mean << "\n";
            // For the printed summary only; it includes the noise pictures, so it may lie above
            // the bound printed beside it.
            worst = std::max(worst, mean);
            bool noise = c.pictures[t].name.find("noise") != std::string::npos;
            EXPECT_LE(mean, noise ? NoiseColourErrorBound : MeanColourErrorBound) << c.pictures[t].name;
        }
        // With four pictures the fifth block of the library, from texel 65536 on, has to repeat
        // the first one.
        if (c.pictures.size() == 4) {
            EXPECT_TRUE(std::equal(set.texels.begin(), set.texels.begin() + TexturePixels,
                                   set.texels.begin() + 4 * TexturePixels));
        }
    }
    std::cout << "largest mean colour error: " << worst << " (bound " << MeanColourErrorBound << ")\n";
}

// When the pictures already share a palette that fits, pack has to keep their indices and colours.
// The test runs it twice: first with the default background, then over its own result with another
// one.
TEST(TexturesPack, KeepsIndexedTexturesThatShareAPalette) {
    // Four 128x128 palette PNGs with one palette of 200 colours (one of
    // them the background) and indices all over it: kept as they are.
    std::vector<std::uint8_t> palette(200 * 3);
    // Spreads the values over 0 to 250; value 7, for example, is 259 % 251 = 8. As 251 is prime,
    // the red components of the 200 entries all differ, so no two entries have the same 8-bit
    // colour.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 37 % 251);
    TempDir dir;
    // No -o is given, so the pair lands in the folder the tool runs in. The command word comes
    // first, and the second run leaves it out when it reuses the picture names.
    std::vector<std::string> args = {"pack"};
    std::vector<std::uint8_t> expected;
    for (int t = 0; t < 4; ++t) {
        std::vector<std::uint8_t> indices(TexturePixels);
        // The step t + 3 and the start t give each texture its own pattern: texel 50 is 150 in
        // texture 0 and 201 % 200 = 1 in texture 1. The remainder keeps every index within the 200
        // colours.
        for (int i = 0; i < TexturePixels; ++i) indices[i] = static_cast<std::uint8_t>((i * (t + 3) + t) % 200);
        expected.insert(expected.end(), indices.begin(), indices.end());
        std::string name = "t" + std::to_string(t) + ".png";
        WriteBytes(dir.path() / name, samples::EncodeIndexedPng(128, 128, indices, palette));
        args.push_back(name);
    }
    expected.insert(expected.end(), expected.begin(), expected.begin() + TexturePixels);
    ToolRun pack = Tool(args, dir.path());
    ASSERT_EQ(pack.code, 0) << pack.err;
    EXPECT_EQ(ReadBytes(dir / "texlib3.raw"), expected);
    TextureSet set = MustRead(dir.path());
    // Shifting by two turns 8-bit components into DAC ones, so entry 0 goes from (0, 37, 74) to
    // (0, 9, 18). Entries from 200 on are not looked at.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(set.palette[i], (Rgb{static_cast<std::uint8_t>(palette[i * 3] >> 2),
                                       static_cast<std::uint8_t>(palette[i * 3 + 1] >> 2),
                                       static_cast<std::uint8_t>(palette[i * 3 + 2] >> 2)}));

    // With --force over the pair just written, and nothing else left.
    ToolRun again = Tool(Concat({"pack", "--force", "--background", "#fff"}, {args.begin() + 1, args.end()}), dir.path());
    ASSERT_EQ(again.code, 0) << again.err;
    // Only entry 0 takes the new background. The library must stay the same, so texels with index
    // 0 keep it and now show white.
    EXPECT_EQ(MustRead(dir.path()).palette[0], (Rgb{63, 63, 63}));
    EXPECT_EQ(ReadBytes(dir / "texlib3.raw"), expected);
    // The prefix "t" lets the input pictures t0.png to t3.png through. A staging name, which
    // starts with ".pillars-", is not among the allowed ones and would fail here.
    for (const auto& [name, what] : Listing(dir.path()))
        EXPECT_TRUE(name == "texlib3.raw" || name == "3.pal" || name.rfind("t", 0) == 0 ||
                    name.rfind("std", 0) == 0)
            << name;
}

// Works on its own copy, so the whole picture stays usable. keep has to be below the size, since
// resize would otherwise add zero bytes.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Writes another size into the header of a 40x30 PNG, high byte first: a width of 40000 becomes 00
// 00 9C 40. The pixel data and the header's CRC stay as they were, so a caller who wants the
// header accepted has to renew the CRC.
std::vector<std::uint8_t> PngWithSize(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = EncodePng(samples::Gradient(40, 30), samples::PngKind::Rgb8);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return png;
}

// All cases share one folder that is filled beforehand. None may change it, so the order of the
// cases does not matter and one listing serves for all.
TEST(TexturesBadInput, IsRefusedAndChangesNothing) {
    TempDir dir;
    const fs::path& d = dir.path();
    const std::vector<std::uint8_t> good = EncodePng(samples::Plasma(60, 40, 1), samples::PngKind::Rgb8);
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(samples::Plasma(60, 40, 2), samples::JpegKind::Baseline);
    const std::vector<std::uint8_t> webp = samples::EncodeWebp(samples::Plasma(60, 40, 3), false);
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "existing.png"}) WriteBytes(d / name, good);
    WriteText(d / "notes.txt", "not a picture\n");
    WriteBytes(d / "cut.png", Cut(good, good.size() / 2));
    WriteBytes(d / "cut.jpg", Cut(jpeg, jpeg.size() / 2));
    WriteBytes(d / "cut.webp", Cut(webp, webp.size() / 2));
    std::vector<std::uint8_t> damaged = good;
    damaged[damaged.size() / 2] ^= 0xFF;  // a CRC no longer matches
    WriteBytes(d / "damaged.png", damaged);
    // The CRC in this header no longer matches, yet the table expects the message about the size.
    // The size therefore has to be judged before the CRC gets a chance to call the file damaged.
    // The same goes for the next two files.
    WriteBytes(d / "zero.png", PngWithSize(0, 30));
    // Only 0.4 megapixels, so it is the length of the side that has to be refused here. The next
    // file has 110 megapixels, more than the 100 that another test relies on being allowed.
    WriteBytes(d / "wide.png", PngWithSize(40000, 10));
    WriteBytes(d / "huge.png", PngWithSize(11000, 10000));
    fs::create_directories(d / "folder.png");
    fs::create_directories(d / "out");
    WriteText(d / "out/keep.txt", "kept\n");
    fs::create_directories(d / "full");
    // Stands in the way of a pack into this folder. The folder is also the source of one unpack
    // case, where the existing texture-0.png must be reported although this library is only 11
    // bytes long, so targets are checked before the data is read.
    WriteText(d / "full/texlib3.raw", "old library");
    WriteText(d / "full/3.pal", "old palette");
    fs::create_directories(d / "unpacked");
    WriteText(d / "unpacked/texture-0.png", "old picture");
    // Data files the program refuses.
    fs::create_directories(d / "short");
    // One byte less than the five textures need: 5 * 16384 = 81920.
    WriteBytes(d / "short/texlib3.raw", std::vector<std::uint8_t>(81919, 1));
    WriteText(d / "short/3.pal", EncodeJascPalette(DacPalette{}));
    fs::create_directories(d / "bom");
    WriteBytes(d / "bom/texlib3.raw", std::vector<std::uint8_t>(81920, 1));
    // The palette itself is valid; only the UTF-8 byte order mark before it makes the program
    // refuse the file.
    WriteText(d / "bom/3.pal", "\xEF\xBB\xBF" + EncodeJascPalette(DacPalette{}));
    fs::create_directories(d / "nopal");
    WriteBytes(d / "nopal/texlib3.raw", std::vector<std::uint8_t>(81920, 1));

    // In the table, code 2 goes with a command line that cannot be understood, and code 1 with
    // files or folders that cannot be used.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;  // on stderr
    };
    // Three good pictures, one short of what pack needs. A case adds its bad one, so that this is
    // the only thing wrong, or adds good ones where an option or the output is at fault.
    const std::vector<std::string> three = {"a.png", "b.png", "c.png"};
    const Case cases[] = {
        {Concat({"pack", "-o", "out"}, Concat(three, {"missing.png"})), 1, "missing.png: no such file"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"folder.png"})), 1, "folder.png: a folder"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"notes.txt"})), 1, "notes.txt: not a PNG, JPEG or WebP"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"cut.png"})), 1, "cut.png: damaged or truncated PNG"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"cut.jpg"})), 1, "cut.jpg: damaged or truncated JPEG"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"cut.webp"})), 1, "cut.webp: damaged or truncated WebP"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"damaged.png"})), 1, "damaged.png: damaged or truncated PNG"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"zero.png"})), 1, "zero.png: zero width or height"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"wide.png"})), 1, "wide.png: too large: 40000x10"},
        {Concat({"pack", "-o", "out"}, Concat(three, {"huge.png"})), 1, "huge.png: too large: 11000x10000"},
        {Concat({"pack", "-o", "out", "d.png", "notes.txt"}, three), 1, "notes.txt: not a PNG"},
        {Concat({"pack", "-o", "out"}, three), 2, "four or five pictures"},
        {Concat({"pack", "-o", "out", "d.png", "e.png", "existing.png"}, three), 2, "four or five pictures"},
        {Concat({"pack", "-o", "out", "--sharpen", "d.png"}, three), 2, "unknown option \"--sharpen\""},
        {Concat({"pack", "-o", "out", "--background", "blue", "d.png"}, three), 2, "--background"},
        {Concat({"pack", "-o", "out", "--background", "#12345", "d.png"}, three), 2, "--background"},
        {Concat({"pack", "-o", "out", "--fit", "square", "d.png"}, three), 2, "--fit"},
        {Concat({"pack", "-o", "out", "--preview"}, {}), 2, "--preview needs a value"},
        // A folder that is not there is made, and goes again when nothing
        // could be put in it; one under a file cannot be made.
        {Concat({"pack", "-o", "new/deeper", "notes.txt"}, three), 1, "notes.txt: not a PNG"},
        {Concat({"pack", "-o", "notes.txt/out", "d.png"}, three), 1,
         "cannot make the folder notes.txt/out: notes.txt: Not a directory"},
        {{"unpack", "short", "-o", "new/deeper"}, 1, "short/texlib3.raw: too short"},
        {Concat({"pack", "-o", "full", "d.png"}, three), 1, "full/texlib3.raw: exists already"},
        {Concat({"pack", "-o", "out", "--preview", "existing.png", "d.png"}, three), 1, "existing.png: exists already"},
        {Concat({"pack", "-o", "out", "--preview", "out/3.pal", "d.png"}, three), 1, "named twice"},
        {{"unpack", "short", "-o", "out"}, 1, "short/texlib3.raw: too short"},
        {{"unpack", "bom", "-o", "out"}, 1, "bom/3.pal: not a JASC palette"},
        {{"unpack", "nopal", "-o", "out"}, 1, "nopal/3.pal: cannot be read (file not found)"},
        {{"unpack", "nowhere", "-o", "out"}, 1, "nowhere/texlib3.raw: cannot be read (path not found)"},
        {{"unpack", "full", "-o", "unpacked"}, 1, "unpacked/texture-0.png: exists already"},
        {{"unpack", "short", "bom"}, 2, "one folder"},
        {{"unpack", "--fit", "crop"}, 2, "unknown option \"--fit\""},
        {{}, 2, "a command is needed: unpack or pack"},
        {{"squash"}, 2, "unknown command \"squash\""},
    };
    // The folder holds everything the commands read and write.
    const auto before = Listing(d);
    // Every case must end with its own code, one line on stderr holding the expected words,
    // nothing on stdout and an unchanged folder. The arguments are joined for the trace, since the
    // table has no names for its cases.
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ToolRun r = RunTool(PILLARS_TEXTURES, c.args, d);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Listing(d), before);
    }
}


// Runs a tool with the environment and limits a case sets, stopped by
// SIGALRM if it waits for anything (a hang shows as code -1).
std::string g_fault;
// Zero means no limit, just as an empty g_fault means no fault. PrepareRun takes no arguments, so
// these two variables are how a case's wishes reach it.
rlim_t g_addressSpace = 0;
void PrepareRun() {
    if (!g_fault.empty()) setenv("PILLARS_OUTPUT_FAULT", g_fault.c_str(), 1);
    if (g_addressSpace) {
        const struct rlimit space{g_addressSpace, g_addressSpace};
        setrlimit(RLIMIT_AS, &space);
    }
    alarm(60);
}
// Sets the two variables for one run and clears them afterwards, so that a later run does not
// inherit a fault or a limit. Because they are shared, two such runs must not overlap.
ToolRun RunPrepared(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                    const std::string& fault = "", rlim_t addressSpace = 0) {
    g_fault = fault;
    g_addressSpace = addressSpace;
    ToolRun run = testing_run::RunProgram(program, args, cwd, &PrepareRun);
    g_fault.clear();
    g_addressSpace = 0;
    return run;
}

// Lists the entries directly in dir whose names begin with ".pillars-". Searching backwards from
// position 0 can only match at the very start of the name.
std::vector<std::string> StagingLeft(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".pillars-", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

// Opening a FIFO for reading waits until someone writes, and /dev/zero never ends. The tool must
// find out what kind of file it has before it reads. If it waits after all, the alarm set by
// PrepareRun ends it and the code check fails.
TEST(TexturesBadInput, WhatIsNotARegularFileIsRefusedWithoutWaitingForIt) {
    TempDir dir;
    const fs::path& d = dir.path();
    const std::vector<std::uint8_t> good = EncodePng(samples::Plasma(60, 40, 1), samples::PngKind::Rgb8);
    for (const char* name : {"a.png", "b.png", "c.png"}) WriteBytes(d / name, good);
    ASSERT_EQ(mkfifo((d / "fifo.png").c_str(), 0644), 0);
    fs::create_directories(d / "out");
    fs::create_directories(d / "fifos");
    ASSERT_EQ(mkfifo((d / "fifos/texlib3.raw").c_str(), 0644), 0);
    // A valid palette, so that the FIFO in the library's place is the only thing wrong with this
    // folder.
    WriteText(d / "fifos/3.pal", EncodeJascPalette(DacPalette{}));
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"pack", "-o", "out", "a.png", "b.png", "c.png", "fifo.png"}, "fifo.png: not a regular file"},
        {{"pack", "-o", "out", "a.png", "b.png", "fifo.png", "c.png"}, "fifo.png: not a regular file"},
        {{"pack", "-o", "out", "a.png", "b.png", "c.png", "/dev/zero"}, "/dev/zero: not a regular file"},
        {{"unpack", "fifos", "-o", "out"}, "fifos/texlib3.raw: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ToolRun r = RunPrepared(PILLARS_TEXTURES, c.args, d);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(d / "out"));
    }
}

// A file name may contain a line feed, which printed as it is would split the message in two. The
// count of line ends catches that, and the search checks the spelling: \n for the line feed, \x07
// for the bell.
TEST(TexturesBadInput, ANameWithControlCharactersIsShownEscapedOnOneLine) {
    TempDir dir;
    const std::vector<std::uint8_t> good = EncodePng(samples::Plasma(60, 40, 1), samples::PngKind::Rgb8);
    for (const char* name : {"a.png", "b.png", "c.png"}) WriteBytes(dir.path() / name, good);
    WriteText(dir.path() / "two\nlines.png", "not a picture");
    WriteText(dir.path() / "bell\a.png", "not a picture");
    for (const char* name : {"two\nlines.png", "bell\a.png"}) {
        ToolRun r = RunTool(PILLARS_TEXTURES, {"pack", "a.png", "b.png", "c.png", name}, dir.path());
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(std::string(name) == "bell\a.png" ? "bell\\x07.png: not a PNG" : "two\\nlines.png: not a PNG"),
                  std::string::npos)
            << r.err;
    }
}

TEST(TexturesBadInput, MemoryRunningOutIsSaidSoWithTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    TempDir dir;
    const std::vector<std::uint8_t> good = EncodePng(samples::Plasma(60, 40, 1), samples::PngKind::Rgb8);
    for (const char* name : {"a.png", "b.png", "c.png"}) WriteBytes(dir.path() / name, good);
    // 100 megapixels, which the limits allow: 400 MB of pixels.
    std::vector<std::uint8_t> big = PngWithSize(10000, 10000);
    // PngWithSize leaves the old CRC in place, which would make this a damaged PNG before any
    // pixels are allocated. The CRC covers the chunk's 4 type bytes and 13 data bytes from byte 12
    // on, 17 in all, and is stored right after them at 12 + 17 = 29, high byte first.
    uLong crc = crc32(0L, big.data() + 12, 17);
    for (int i = 0; i < 4; ++i) big[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    WriteBytes(dir.path() / "big.png", big);
    fs::create_directories(dir.path() / "out");
    // The limit is 300 MiB, about 315 million bytes. That leaves room for the three small pictures
    // but not for the 10000 * 10000 * 4 = 400 million bytes of the big one.
    ToolRun r = RunPrepared(PILLARS_TEXTURES, {"pack", "-o", "out", "a.png", "b.png", "c.png", "big.png"}, dir.path(),
                            "", rlim_t{300} << 20);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "pillars-textures: big.png: out of memory decoding the PNG\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// pack --force over an earlier pair, stopped at a step of putting the new
// pair in place.
TEST(TexturesPack, AKilledRunLeavesBothOldOrBothNewAndTheNextRunCleansUp) {
    TempDir dir;
    const fs::path& d = dir.path();
    for (int i = 0; i < 4; ++i)
        WriteBytes(d / ("p" + std::to_string(i) + ".png"), EncodePng(samples::Plasma(60, 40, i), samples::PngKind::Rgb8));
    const std::vector<std::string> pack = {"pack", "--force", "-o", "out", "p0.png", "p1.png", "p2.png", "p3.png"};
    fs::create_directories(d / "fresh");
    // An undisturbed run over the same four pictures supplies the bytes that count as new in every
    // case below.
    ASSERT_EQ(RunTool(PILLARS_TEXTURES, {"pack", "-o", "fresh", "p0.png", "p1.png", "p2.png", "p3.png"}, d).code, 0);
    const std::vector<std::uint8_t> newLibrary = ReadBytes(d / "fresh/texlib3.raw"), newPalette = ReadBytes(d / "fresh/3.pal");
    const std::vector<std::uint8_t> oldLibrary(81920, 7);
    const std::string oldPalette = EncodeJascPalette(DacPalette{});
    // A fault names a step and the signal that arrives there; the three flags describe the folder
    // right after the run has ended.
    struct Case {
        const char* fault;
        bool libraryNew, paletteNew, stagingLeft;
    };
    // KILL cannot be caught, so the staging entry stays behind each time, and after placed-1 the
    // new library stands beside the old palette. The other signals let the tool tidy up first: at
    // staged it goes back to the old pair, at placed-1 it finishes the new one. Either way it
    // still ends by the signal.
    const Case cases[] = {
        {"staged:KILL", false, false, true},      {"staged:INT", false, false, false},
        {"kept:KILL", false, false, true},        {"placed-1:KILL", true, false, true},
        {"placed-1:TERM", true, true, false},     {"placed-1:HUP", true, true, false},
        {"placed-2:KILL", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case starts from the old pair alone, with no staging entry from the case before.
        fs::remove_all(d / "out");
        fs::create_directories(d / "out");
        WriteBytes(d / "out/texlib3.raw", oldLibrary);
        WriteText(d / "out/3.pal", oldPalette);
        ToolRun killed = RunPrepared(PILLARS_TEXTURES, pack, d, c.fault);
        EXPECT_EQ(killed.code, -1);  // ended by the signal
        EXPECT_EQ(ReadBytes(d / "out/texlib3.raw"), c.libraryNew ? newLibrary : oldLibrary);
        EXPECT_EQ(ReadText(d / "out/3.pal"), c.paletteNew ? std::string(newPalette.begin(), newPalette.end()) : oldPalette);
        EXPECT_EQ(StagingLeft(d / "out").size(), c.stagingLeft ? 1u : 0u);
        // The next run into the folder: the new pair, nothing left over.
        ToolRun next = RunPrepared(PILLARS_TEXTURES, pack, d);
        EXPECT_EQ(next.code, 0) << next.err;
        EXPECT_EQ(ReadBytes(d / "out/texlib3.raw"), newLibrary);
        EXPECT_EQ(ReadBytes(d / "out/3.pal"), newPalette);
        EXPECT_TRUE(StagingLeft(d / "out").empty());
    }
}

// Run as nobody, in a folder of nobody's that holds root's data files.
TEST(TexturesPack, AnotherUsersFilesAreCheckedBeforeAnythingChanges) {
    // Root is needed both to leave files of its own in another user's folder and to start the tool
    // as that user.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of another user";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no user nobody or no setpriv";
    TempDir dir;
    const fs::path& d = dir.path();
    fs::permissions(d, fs::perms::all, fs::perm_options::add);
    for (int i = 0; i < 4; ++i)
        WriteBytes(d / ("p" + std::to_string(i) + ".png"), EncodePng(samples::Plasma(60, 40, i), samples::PngKind::Rgb8));
    fs::create_directories(d / "out");
    fs::create_directories(d / "tmp");
    // Whoever may write to a folder may replace files in it, whoever owns them. Giving out to
    // nobody therefore lets the tool put its pair in place of root's files there.
    ASSERT_EQ(chown((d / "out").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The sticky bit changes that rule: in this folder only the owner of a file, the owner of the
    // folder or root may replace it. So nobody cannot replace root's p.png, although anyone may
    // create files here.
    ASSERT_EQ(chmod((d / "tmp").c_str(), 01777), 0);
    WriteBytes(d / "out/texlib3.raw", std::vector<std::uint8_t>(81920, 7));
    WriteText(d / "out/3.pal", EncodeJascPalette(DacPalette{}));
    WriteText(d / "tmp/p.png", "root's picture");
    const std::vector<std::string> asNobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", PILLARS_TEXTURES,
                                               "pack", "--force", "-o", "out"};
    const std::vector<std::string> pictures = {"p0.png", "p1.png", "p2.png", "p3.png"};
    const auto before = Listing(d);
    ToolRun refused = RunTool("/usr/bin/setpriv", Concat(Concat(asNobody, {"--preview", "tmp/p.png"}), pictures), d);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "pillars-textures: tmp/p.png: cannot replace it: Operation not permitted\n");
    // The pair in out could have been replaced, but the preview could not. An unchanged listing
    // shows that all targets are checked before the first one is touched.
    EXPECT_EQ(Listing(d), before);

    // Without the preview the pair is replaced: root's files cannot be
    // linked aside (fs.protected_hardlinks), so they are copied aside.
    ToolRun done = RunTool("/usr/bin/setpriv", Concat(asNobody, pictures), d);
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_NE(ReadBytes(d / "out/texlib3.raw"), std::vector<std::uint8_t>(81920, 7));
    EXPECT_TRUE(MustRead(d / "out").palette != DacPalette{});
    EXPECT_TRUE(StagingLeft(d / "out").empty());
}

// pillars-make-assets writes its pair the same way.
TEST(MakeAssets, AFullDiskOrASymlinkLeavesEveryFileIntact) {
    TempDir dir;
    const fs::path small = dir.path() / "small";
    fs::create_directories(small);
    // The folder gets 102400 bytes. The old library takes 40000 of them, so the new one of 81920
    // bytes cannot be written beside it. The old files survive only if the new ones are completed
    // before anything is replaced.
    if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=100k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
    const std::vector<std::uint8_t> oldLibrary(40000, 3);
    WriteBytes(small / "texlib3.raw", oldLibrary);
    WriteText(small / "3.pal", "old palette");
    ToolRun full = RunTool(PILLARS_MAKE_ASSETS, {small.string()}, dir.path());
    // The checks up to the unmounting use EXPECT, because a failing ASSERT would leave the test at
    // once with the small disk still mounted.
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("texlib3.raw: cannot write it: No space left on device"), std::string::npos) << full.err;
    EXPECT_EQ(ReadBytes(small / "texlib3.raw"), oldLibrary);
    EXPECT_EQ(ReadText(small / "3.pal"), "old palette");
    EXPECT_TRUE(StagingLeft(small).empty());
    // Has to come before the temporary folder is removed. Detaching takes the mount out of the
    // tree at once, even if something still uses it.
    umount2(small.c_str(), MNT_DETACH);

    // A 3.pal that is a symlink: replaced by the new file, what it points
    // to untouched.
    fs::create_directories(dir.path() / "made");
    WriteText(dir.path() / "elsewhere.txt", "not a palette");
    // A relative link is resolved from the folder that holds it, so this one leads from made to
    // elsewhere.txt beside that folder.
    fs::create_symlink("../elsewhere.txt", dir.path() / "made/3.pal");
    ToolRun made = RunTool(PILLARS_MAKE_ASSETS, {"made"}, dir.path());
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(ReadText(dir.path() / "elsewhere.txt"), "not a palette");
    // symlink_status looks at the entry itself and does not follow it. Together with the check
    // before, this shows that the link was replaced and not written through.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir.path() / "made/3.pal")));
    EXPECT_EQ(ReadText(dir.path() / "made/3.pal").rfind("JASC-PAL\r\n", 0), 0u);
    EXPECT_TRUE(StagingLeft(dir.path() / "made").empty());
}

}  // namespace
