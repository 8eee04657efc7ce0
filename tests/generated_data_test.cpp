// Our generated data files, read by the program itself.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "app/program.h"
#include "assets/palette.h"
#include "assets/texture_library.h"
#include "pc_test_support.h"
#include "tools/make_assets/asset_generator.h"

using namespace testing_pc;

namespace {

TEST(GeneratedData, TheProgramReadsItAndShowsEveryWallTexture) {
    WorkFolder folder;
    std::string error;
    ASSERT_TRUE(assetgen::WriteAssets(folder.path().string(), error)) << error;

    // A full turn on the spot, then a walk among the pillars.
    RecordingHost host;
    for (int i = 0; i < 205; ++i) host.keys.push_back(pc::KeyPress::Extended(77));
    for (int i = 0; i < 60; ++i) host.keys.push_back(pc::KeyPress::Extended(72));
    for (int i = 0; i < 103; ++i) host.keys.push_back(pc::KeyPress::Extended(75));
    int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host.output, "");
    ASSERT_EQ(host.frames.size(), host.keys.size() + 1);

    std::vector<std::uint8_t> library = assetgen::MakeTextureLibrary();
    ASSERT_EQ(library.size(), sizeof TextureLibrary);
    EXPECT_EQ(0, std::memcmp(TextureLibrary, library.data(), library.size()));
    assetgen::Palette palette = assetgen::MakePalette();
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Palette[i][0], palette[i].R >> 2);
        EXPECT_EQ(Palette[i][1], palette[i].G >> 2);
        EXPECT_EQ(Palette[i][2], palette[i].B >> 2);
    }

    // The palette indices that only one texture uses tell that texture's
    // walls apart on the screen: each of the four wall textures shows.
    std::array<std::set<int>, 5> used;
    for (int t = 0; t < 5; ++t)
        for (int i = 0; i < 16384; ++i) used[t].insert(library[t * 16384 + i]);
    std::array<bool, 256> seen{};
    for (const auto& frame : host.frames)
        for (std::uint8_t index : frame) seen[index] = true;
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        std::set<int> own;
        for (int index : used[t]) {
            bool shared = false;
            for (int other = 0; other < 4; ++other) shared = shared || (other != t && used[other].count(index));
            if (!shared) own.insert(index);
        }
        ASSERT_FALSE(own.empty());
        bool shows = false;
        for (int index : own) shows = shows || seen[index];
        EXPECT_TRUE(shows);
    }
    EXPECT_TRUE(seen[0]);  // the background between the walls
}

}  // namespace
