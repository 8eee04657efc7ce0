#include "pictures/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pictures {

namespace {

// The highest code: once the table would give it, it starts again.
constexpr int MaxCode = 4095;

// Where the run of pixel from pixels[i] ends: the first index from i whose
// pixel differs, or count.
std::size_t RunEnd(const std::uint8_t* pixels, std::size_t i, std::size_t count, std::uint8_t pixel) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t all = 0x0101010101010101u * pixel;
        for (; i + 8 <= count; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, pixels + i, 8);
            if (const std::uint64_t differ = word ^ all)
                return i + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
        }
    }
    while (i < count && pixels[i] == pixel) ++i;
    return i;
}

}  // namespace

void LzwEncoder::ClearTable() {
    for (int i = 0; i < usedCount_; ++i) table_[used_[static_cast<std::size_t>(i)]] = Free;
    usedCount_ = 0;
    for (int pixel = 0; pixel < clearCode_; ++pixel) {
        runs_[pixel].assign(1, static_cast<std::uint16_t>(pixel));
        run_[pixel] = 1u << 8 | static_cast<std::uint32_t>(pixel);
    }
}

void LzwEncoder::Start(int codeSize) {
    codeSize_ = codeSize;
    clearCode_ = 1 << codeSize;
    endCode_ = clearCode_ + 1;
    codes_ = Codes{};
    codes_.next = endCode_ + 1;
    codes_.width = codeSize + 1;
    codes_.limit = 1 << codes_.width;
    current_ = -1;
    ClearTable();
    PutCode(codes_, static_cast<std::uint32_t>(clearCode_));
}

int LzwEncoder::BlockFull(int filled) {
    block_[0] = 255;
    output_(block_.data());
    filled -= 255;
    std::memmove(&block_[1], &block_[256], static_cast<std::size_t>(filled));
    return filled;
}

// The bits from the lowest on, a word at a time; the width grows once the
// next code to be given needs another bit, as the decoder's does after
// reading this one.
[[gnu::always_inline]] inline void LzwEncoder::PutCode(Codes& codes, std::uint32_t code) {
    codes.bits |= static_cast<std::uint64_t>(code) << codes.bitCount;
    codes.bitCount += codes.width;
    if (codes.bitCount >= 32) {
        std::uint8_t* at = &block_[1 + static_cast<std::size_t>(codes.filled)];
        for (int b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(codes.bits >> (8 * b));
        codes.bits >>= 32;
        codes.bitCount -= 32;
        codes.filled += 4;
        if (codes.filled >= 255) codes.filled = BlockFull(codes.filled);
    }
    if (codes.next >= codes.limit) codes.limit = 1 << ++codes.width;
}

std::size_t LzwEncoder::FreeSlot(std::uint32_t key) const {
    std::size_t slot = Slot(key);
    while (table_[slot] != Free) slot = (slot + 1) & (table_.size() - 1);
    return slot;
}

// The table is full: the decoder is told to start it again.
LzwEncoder::Codes LzwEncoder::Restart(Codes codes) {
    PutCode(codes, static_cast<std::uint32_t>(clearCode_));
    codes.next = endCode_ + 1;
    codes.width = codeSize_ + 1;
    codes.limit = 1 << codes.width;
    ClearTable();
    return codes;
}

[[gnu::always_inline]] inline void LzwEncoder::Grow(Codes& codes, std::uint32_t current, std::uint32_t pixel,
                                                    std::size_t slot) {
    if (codes.next >= MaxCode) {
        codes = Restart(codes);
        return;
    }
    const auto code = static_cast<std::uint32_t>(codes.next++);
    table_[slot] = (current << 8 | pixel) << 12 | code;
    used_[static_cast<std::size_t>(usedCount_++)] = static_cast<std::uint32_t>(slot);
    // A run one longer: the table has every shorter one, so it is the
    // longest of its pixel.
    const std::uint32_t run = run_[current];
    if (run != 0 && (run & 0xFF) == pixel) {
        runs_[pixel].push_back(static_cast<std::uint16_t>(code));
        run_[code] = run + (1u << 8);
    } else {
        run_[code] = 0;
    }
}

std::size_t LzwEncoder::TakeRun(Codes& codes, const std::uint8_t* pixels, std::size_t i, std::size_t count,
                                std::uint32_t& current) {
    const std::uint32_t pixel = run_[current] & 0xFF;
    std::size_t length = run_[current] >> 8;
    const std::size_t end = RunEnd(pixels, i, count, static_cast<std::uint8_t>(pixel));
    std::size_t left = end - i;
    for (;;) {
        const std::vector<std::uint16_t>& runs = runs_[pixel];
        const std::size_t longer = std::min(left, runs.size() - length);
        length += longer;
        left -= longer;
        current = runs[length - 1];
        if (left == 0) return end;
        // The longest run the table has, and the pixel once more.
        PutCode(codes, current);
        Grow(codes, current, pixel, FreeSlot(current << 8 | pixel));
        current = pixel;
        length = 1;
        if (--left == 0) return end;
    }
}

void LzwEncoder::Put(const std::uint8_t* pixels, std::size_t count) {
    if (count == 0) return;
    std::size_t i = 0;
    std::uint32_t current;
    if (current_ < 0) {
        current = pixels[i++];
    } else {
        current = static_cast<std::uint32_t>(current_);
    }
    Codes codes = codes_;
    // A run goes on from the pixels before.
    if (const std::uint32_t run = run_[current]; i < count && run != 0 && (run & 0xFF) == pixels[i])
        i = TakeRun(codes, pixels, i, count, current);
    const std::uint32_t* const table = table_.data();
    constexpr std::uint32_t Mask = (1u << TableBits) - 1;
    while (i < count) {
        const std::uint32_t pixel = pixels[i++];
        // The string so far with this pixel, if the table has it. A string
        // that is no run cannot become one, and a run is taken whole (below),
        // so the string so far never goes on as a run here.
        const std::uint32_t key = current << 8 | pixel;
        std::uint32_t slot = Slot(key), entry;
        while ((entry = table[slot]) != Free && entry >> 12 != key) slot = (slot + 1) & Mask;
        if (entry != Free) {
            current = entry & 0xFFF;
            continue;
        }
        PutCode(codes, current);
        Grow(codes, current, pixel, slot);
        current = pixel;
        if (i < count && pixels[i] == pixel) i = TakeRun(codes, pixels, i, count, current);
    }
    codes_ = codes;
    current_ = static_cast<std::int32_t>(current);
}

void LzwEncoder::Finish() {
    Codes codes = codes_;
    PutCode(codes, static_cast<std::uint32_t>(current_));
    PutCode(codes, static_cast<std::uint32_t>(endCode_));
    for (; codes.bitCount > 0; codes.bitCount -= 8) {
        block_[1 + static_cast<std::size_t>(codes.filled)] = static_cast<std::uint8_t>(codes.bits);
        codes.bits >>= 8;
        if (++codes.filled >= 255) codes.filled = BlockFull(codes.filled);
    }
    if (codes.filled > 0) {
        block_[0] = static_cast<std::uint8_t>(codes.filled);
        output_(block_.data());
    }
    codes_ = Codes{};
}

}  // namespace pictures
