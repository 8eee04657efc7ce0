#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/make_assets/asset_generator.h"

namespace {

using namespace assetgen;
using datafiles::TextureBytes;
using datafiles::TextureCount;

// The weights add up to 1000, so the brightness stays within 0 to 255, rounded down: full green
// alone gives 587 * 255 / 1000 = 149.
int Luma(const Rgb& c) { return (299 * c.R + 587 * c.G + 114 * c.B) / 1000; }

// Splits text at CR LF; fails the test on a CR or LF that is not part of a pair.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "text does not end in CR LF";
            // The unfinished last line is still kept, and start then lands past the end of the
            // text, which stops the loop.
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
            << "stray CR or LF in line " << lines.size();
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Reads "r g b": three decimal numbers 0..255 separated by single blanks.
bool ParseEntry(const std::string& line, Rgb& out) {
    int values[3];
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= line.size() || line[pos] != ' ') return false;
            ++pos;
        }
        size_t digits = 0;
        int value = 0;
        // Taking four digits at most keeps value below 10000, so a long run of digits cannot
        // overflow it. A fifth digit is left unread and then fails as a missing blank or as text
        // after the third number.
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && digits < 4) {
            value = value * 10 + (line[pos] - '0');
            ++pos;
            ++digits;
        }
        // Two blanks in a row fail here: the first is taken as the separator and the second is no
        // digit, so digits stays 0.
        if (digits == 0 || value > 255) return false;
        values[i] = value;
    }
    if (pos != line.size()) return false;
    out = {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
           static_cast<std::uint8_t>(values[2])};
    return true;
}

TEST(AssetGenerator, LibraryIsFiveTexturesOf128By128) {
    EXPECT_EQ(MakeTextureLibrary().size(), 81920u);
}

TEST(AssetGenerator, PaletteTextIsJasc) {
    const Palette palette = MakePalette();
    const std::vector<std::string> lines = CrLfLines(FormatJascPalette(palette));
    // Stops the test unless the three header lines and all 256 entries are there, as the loop
    // below indexes lines up to 258.
    ASSERT_EQ(lines.size(), 3u + 256u);
    EXPECT_EQ(lines[0], "JASC-PAL");
    EXPECT_EQ(lines[1], "0100");
    EXPECT_EQ(lines[2], "256");
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ": \"" + lines[3 + i] + "\"");
        Rgb read{};
        ASSERT_TRUE(ParseEntry(lines[3 + i], read));
        // The text says what the palette holds.
        EXPECT_EQ(read.R, palette[i].R);
        EXPECT_EQ(read.G, palette[i].G);
        EXPECT_EQ(read.B, palette[i].B);
    }
}

TEST(AssetGenerator, EntryParserRejectsMalformedLines) {
    // The checks above are only as good as the parser; make sure it refuses.
    struct Row {
        const char* line;
        bool ok;
    };
    const Row rows[] = {
        {"0 0 0", true},   {"255 128 7", true}, {"256 0 0", false}, {"1  2 3", false},
        {"1 2", false},    {" 1 2 3", false},   {"1 2 3 ", false},  {"1\t2 3", false},
        {"1 2 -3", false}, {"", false},
    };
    for (const Row& r : rows) {
        Rgb c{};
        EXPECT_EQ(ParseEntry(r.line, c), r.ok) << '"' << r.line << '"';
    }
}

TEST(AssetGenerator, BackgroundIsDark) {
    const Palette palette = MakePalette();
    EXPECT_LT(Luma(palette[0]), 40);
    // Darker than the middle shade of every ramp, so walls stand out against it.
    for (int r = 0; r < RampCount; ++r) {
        RampRange range = RampIndices(static_cast<Ramp>(r));
        EXPECT_LT(Luma(palette[0]), Luma(palette[range.First + range.Count / 2])) << "ramp " << r;
    }
}

TEST(AssetGenerator, RampsFillThePaletteAfterTheTestColours) {
    // owner[i] is the ramp that holds palette index i, or -1 for none. The loops show that the
    // ramps neither overlap nor leave a gap from 16 to 255, and that they stay off indices 0 to
    // 15.
    std::vector<int> owner(256, -1);
    for (int r = 0; r < RampCount; ++r) {
        RampRange range = RampIndices(static_cast<Ramp>(r));
        EXPECT_GE(range.Count, 16) << "ramp " << r;
        for (int i = range.First; i < range.First + range.Count; ++i) {
            // This has to stop the test, since an index outside the palette would reach beyond
            // owner in the next lines.
            ASSERT_TRUE(i >= 16 && i < 256) << "ramp " << r << " reaches index " << i;
            EXPECT_EQ(owner[i], -1) << "index " << i << " in ramps " << owner[i] << " and " << r;
            owner[i] = r;
        }
    }
    for (int i = 16; i < 256; ++i) EXPECT_NE(owner[i], -1) << "index " << i << " is in no ramp";
}

TEST(AssetGenerator, RampsAreSmoothDarkToLight) {
    const Palette palette = MakePalette();
    for (int r = 0; r < RampCount; ++r) {
        SCOPED_TRACE("ramp " + std::to_string(r));
        RampRange range = RampIndices(static_cast<Ramp>(r));
        for (int i = range.First + 1; i < range.First + range.Count; ++i) {
            const Rgb& a = palette[i - 1];
            const Rgb& b = palette[i];
            EXPECT_GE(Luma(b), Luma(a)) << "index " << i;
            // No component jumps more than 5 of the 64 levels the screen shows.
            EXPECT_LE(std::abs((b.R >> 2) - (a.R >> 2)), 5) << "index " << i;
            EXPECT_LE(std::abs((b.G >> 2) - (a.G >> 2)), 5) << "index " << i;
            EXPECT_LE(std::abs((b.B >> 2) - (a.B >> 2)), 5) << "index " << i;
        }
        const Rgb& dark = palette[range.First];
        const Rgb& light = palette[range.First + range.Count - 1];
        EXPECT_GT(Luma(light) - Luma(dark), 120) << "too little range to shade with";
    }
}

TEST(AssetGenerator, TexturesAreVariedAndNeverUseTheBackground) {
    const std::vector<std::uint8_t> library = MakeTextureLibrary();
    const Palette palette = MakePalette();
    for (int t = 0; t < TextureCount; ++t) {
        SCOPED_TRACE("texture " + std::to_string(t));
        std::set<int> indices;
        std::set<int> colours;
        int backgroundTexels = 0;
        for (int i = 0; i < TextureBytes; ++i) {
            std::uint8_t index = library[t * TextureBytes + i];
            indices.insert(index);
            const Rgb& c = palette[index];
            // Packs the three 6-bit components into 18 bits, so that palette entries which look
            // the same on screen count once: 255, 128, 4 becomes 63 << 12 | 32 << 6 | 1.
            colours.insert((c.R >> 2) << 12 | (c.G >> 2) << 6 | (c.B >> 2));
            if (index == 0) ++backgroundTexels;
        }
        EXPECT_GT(indices.size(), 12u);
        EXPECT_GT(colours.size(), 12u);
        // A texel of colour 0 would look like a hole in the wall.
        EXPECT_EQ(backgroundTexels, 0);
    }
}

TEST(AssetGenerator, TexturesDifferFromEachOther) {
    const std::vector<std::uint8_t> library = MakeTextureLibrary();
    for (int a = 0; a < TextureCount; ++a)
        for (int b = a + 1; b < TextureCount; ++b) {
            int same = 0;
            for (int i = 0; i < TextureBytes; ++i)
                same += library[a * TextureBytes + i] == library[b * TextureBytes + i];
            EXPECT_LT(same, TextureBytes / 4) << "textures " << a << " and " << b;
        }
}

TEST(AssetGenerator, SameBytesEveryTime) {
    EXPECT_EQ(MakeTextureLibrary(), MakeTextureLibrary());
    EXPECT_EQ(FormatJascPalette(MakePalette()), FormatJascPalette(MakePalette()));
}

TEST(AssetGenerator, IntegerSineFollowsTheSine) {
    const double pi = 3.14159265358979323846;
    // A full turn is 4096 steps and the result is scaled by 4096, so the loop covers one turn
    // below zero and two above. The step of 37 shares no factor with 4096, so no two samples fall
    // on the same point of the turn.
    for (int a = -4096; a <= 8192; a += 37) {
        double expected = 4096 * std::sin(2 * pi * a / 4096);
        EXPECT_NEAR(ISin(a), expected, 8.0) << "angle " << a;
        EXPECT_NEAR(ICos(a), 4096 * std::cos(2 * pi * a / 4096), 8.0) << "angle " << a;
    }
}

std::string ReadAll(const std::filesystem::path& path) {
    // Binary mode keeps each CR LF as written. A file that cannot be opened reads as an empty
    // string, which then fails the comparison with what the generator made.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// WriteAssets, the one writer of the pair (pillars-make-assets, its
// preview, the tests and the benchmarks all write through it): both files
// in place, or on a failure both as they were, and nothing else left in the
// folder.
TEST(AssetGenerator, WritesThePairWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    const std::vector<std::uint8_t> made = MakeTextureLibrary();
    const std::string library(made.begin(), made.end()), palette = FormatJascPalette(MakePalette());
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> before;
        std::string folder;  // under the test's folder, where the pair is written
        bool written;
        std::string error;  // part of the message, with DIR for the test's folder
    };
    const Case cases[] = {
        {"an empty folder", [](const fs::path&) {}, "", true, ""},
        {"an old pair is replaced",
         [](const fs::path& dir) {
             std::ofstream(dir / "texlib3.raw") << "old library";
             std::ofstream(dir / "3.pal") << "old palette";
         },
         "", true, ""},
        {"a folder in the palette's way",
         [](const fs::path& dir) {
             std::ofstream(dir / "texlib3.raw") << "old library";
             fs::create_directory(dir / "3.pal");
         },
         "", false, "DIR/3.pal: is a folder, in the way of the output file"},
        {"a folder that is not there", [](const fs::path&) {}, "missing", false, "DIR/missing: no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = fs::temp_directory_path() / ("pillars-assets-test-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.before(dir);
        std::set<std::string> had;
        for (const auto& entry : fs::directory_iterator(dir))
            had.insert(entry.path().filename().string() + "=" + (entry.is_directory() ? "" : ReadAll(entry.path())));

        std::string error;
        const fs::path into = c.folder.empty() ? dir : dir / c.folder;
        EXPECT_EQ(WriteAssets(into.string(), error), c.written) << error;
        std::set<std::string> has;
        for (const auto& entry : fs::directory_iterator(dir))
            has.insert(entry.path().filename().string() + "=" + (entry.is_directory() ? "" : ReadAll(entry.path())));
        if (c.written) {
            EXPECT_EQ(has, (std::set<std::string>{"texlib3.raw=" + library, "3.pal=" + palette}));
        } else {
            EXPECT_EQ(has, had);
            // DIR/NAME as the system writes a path to a name in dir.
            std::string expected = c.error;
            expected.replace(expected.find("DIR/"), 4, (dir / "").string());
            EXPECT_NE(error.find(expected), std::string::npos) << error;
        }
        fs::remove_all(dir);
    }
}

}  // namespace
