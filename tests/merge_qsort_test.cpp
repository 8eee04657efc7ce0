// The colour quantizer's sort (packing/merge_qsort.c) puts entries the
// comparison does not tell apart exactly where glibc's qsort puts them:
// held against glibc's own qsort, byte for byte, on arrays full of ties,
// with the comparisons libimagequant sorts with (one that never answers 0,
// ascending and descending, and a three-way one), on entries of its sizes
// and on entries larger than 32 bytes (which glibc sorts through pointers).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "packing/merge_qsort.h"

namespace {

// A palette entry as the quantizer sorts it: a colour, its popularity and
// whether it is fixed (24 bytes).
struct PaletteEntry {
    float colour[4];
    float popularity;
    bool fixed;
};

// An index with its distance (8 bytes), as its nearest-colour search sorts.
struct Distance {
    float distanceSquared;
    unsigned index;
};

// More than 32 bytes.
struct Large {
    float key;
    std::uint32_t serial;
    std::uint8_t rest[40];
};

// The quantizer's comparisons: most popular first, never 0 ...
int MorePopularFirst(const void* a, const void* b) {
    return static_cast<const PaletteEntry*>(a)->popularity > static_cast<const PaletteEntry*>(b)->popularity ? -1 : 1;
}
// ... nearest first, never 0 ...
int NearestFirst(const void* a, const void* b) {
    return static_cast<const Distance*>(a)->distanceSquared > static_cast<const Distance*>(b)->distanceSquared ? 1
                                                                                                                : -1;
}
// ... and three-way.
int LargestKeyFirst(const void* a, const void* b) {
    float x = static_cast<const Large*>(a)->key, y = static_cast<const Large*>(b)->key;
    return x > y ? -1 : (x < y ? 1 : 0);
}

// Entries numbered in order, their keys drawn from `values` values (few
// values: many ties); one more, unsorted, so that even no entries have an
// address.
template <typename Entry>
std::vector<Entry> Entries(std::size_t count, int values, std::mt19937& random, void (*set)(Entry&, float, unsigned)) {
    std::vector<Entry> entries(count + 1);
    std::memset(static_cast<void*>(entries.data()), 0, entries.size() * sizeof(Entry));
    std::uniform_int_distribution<int> value(0, values - 1);
    for (std::size_t i = 0; i < count; ++i) set(entries[i], static_cast<float>(value(random)) / 4, static_cast<unsigned>(i));
    return entries;
}

template <typename Entry>
void ExpectGlibcsOrder(const char* what, void (*set)(Entry&, float, unsigned), int (*compare)(const void*, const void*)) {
#ifndef __GLIBC__
    GTEST_SKIP() << "the order is glibc's: held against it only where it is the C library";
#endif
    std::mt19937 random(2026);
    for (std::size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 64, 100, 255, 256, 257, 300}) {
        for (int values : {1, 2, 3, 8, 1000}) {
            SCOPED_TRACE(testing::Message() << what << ": " << count << " entries of " << values << " values");
            const std::vector<Entry> entries = Entries<Entry>(count, values, random, set);
            std::vector<Entry> glibc = entries, ours = entries, inPlace = entries;
            std::qsort(glibc.data(), count, sizeof(Entry), compare);
            pillars_merge_qsort(ours.data(), count, sizeof(Entry), compare);
            pillars_merge_qsort_in_place(inPlace.data(), count, sizeof(Entry), compare);
            // The entry past the end as it was, too.
            EXPECT_EQ(std::memcmp(ours.data(), glibc.data(), entries.size() * sizeof(Entry)), 0);
            EXPECT_EQ(std::memcmp(inPlace.data(), glibc.data(), entries.size() * sizeof(Entry)), 0);
        }
    }
}

TEST(MergeQsort, PutsTiesWhereGlibcsQsortDoes) {
    ExpectGlibcsOrder<PaletteEntry>(
        "palette entries, most popular first",
        [](PaletteEntry& e, float key, unsigned serial) {
            e.popularity = key;
            e.colour[0] = static_cast<float>(serial);
        },
        MorePopularFirst);
    ExpectGlibcsOrder<Distance>(
        "distances, nearest first",
        [](Distance& e, float key, unsigned serial) {
            e.distanceSquared = key;
            e.index = serial;
        },
        NearestFirst);
    ExpectGlibcsOrder<Large>(
        "large entries, three-way",
        [](Large& e, float key, unsigned serial) {
            e.key = key;
            e.serial = serial;
            e.rest[serial % 40] = static_cast<std::uint8_t>(serial);
        },
        LargestKeyFirst);
}

// A three-way comparison's ties keep their order (glibc's merge sort is
// stable), and the keys come out sorted.
TEST(MergeQsort, IsStableWithAThreeWayComparison) {
    std::mt19937 random(7);
    const std::size_t count = 500;
    std::vector<Large> entries = Entries<Large>(
        count, 5, random, [](Large& e, float key, unsigned serial) {
            e.key = key;
            e.serial = serial;
        });
    pillars_merge_qsort(entries.data(), count, sizeof(Large), LargestKeyFirst);
    for (std::size_t i = 1; i < count; ++i) {
        ASSERT_GE(entries[i - 1].key, entries[i].key) << i;
        if (entries[i - 1].key == entries[i].key) {
            ASSERT_LT(entries[i - 1].serial, entries[i].serial) << i;
        }
    }
}

}  // namespace
