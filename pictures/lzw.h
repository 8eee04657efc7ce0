// GIF's LZW compression of an image's pixels: the same codes, at the same
// widths and with the same table resets, as giflib's own encoder writes
// (so the same bytes), with a table lookup cheap enough to compress a frame
// in about a millisecond. The compressed data comes out as the GIF's data
// sub-blocks, each a length byte and up to 255 bytes, for giflib to write
// after the image's descriptor (EGifPutCodeNext).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pictures {

class LzwEncoder {
public:
    // Takes each full sub-block: block[0] bytes from block[1] on.
    using BlockOutput = std::function<void(const std::uint8_t* block)>;

    explicit LzwEncoder(BlockOutput output) : output_(std::move(output)) {}

    // Starts an image whose pixels take codeSize bits (2 to 8: the colour
    // table's size in bits, at least 2, as the image's data begins with).
    void Start(int codeSize);
    // The next pixels of the image, row after row; each below 1 << codeSize.
    void Put(const std::uint8_t* pixels, std::size_t count);
    // Ends the image: its last codes and the last, partial sub-block (the
    // empty block that ends the data is the caller's to write).
    void Finish();

private:
    // The table of strings: a string's code by the code of the string one
    // shorter and its last pixel, open-addressed. An entry is the key (20
    // bits) over the code (12 bits); all ones is free.
    static constexpr int TableBits = 15;
    static constexpr std::uint32_t Free = 0xFFFFFFFF;
    static std::uint32_t Slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - TableBits); }

    // What changes with every code: the loops take a copy, which stays in
    // registers, and put it back when they are done.
    struct Codes {
        std::uint64_t bits = 0;  // written, not yet in a byte
        int bitCount = 0;
        int width = 9;    // of the next code
        int limit = 512;  // the first code that needs one more bit
        int next = 258;   // the code the next string gets
        int filled = 0;   // bytes in the sub-block being filled
    };

    void ClearTable();
    std::size_t FreeSlot(std::uint32_t key) const;
    // A code at the width the decoder reads it.
    void PutCode(Codes& codes, std::uint32_t code);
    // A full sub-block goes out; what was written past it starts the next.
    int BlockFull(int filled);
    // After a code is written for the string so far: the string with pixel
    // after it is the next in the table, or the table starts again once it
    // is full.
    void Grow(Codes& codes, std::uint32_t current, std::uint32_t pixel, std::size_t slot);
    Codes Restart(Codes codes);
    // The run of pixels from pixels[i] equal to the last of current, itself
    // a run, taken at once by the lengths the table has: where it ends.
    std::size_t TakeRun(Codes& codes, const std::uint8_t* pixels, std::size_t i, std::size_t count,
                        std::uint32_t& current);

    BlockOutput output_;
    std::vector<std::uint32_t> table_ = std::vector<std::uint32_t>(std::size_t{1} << TableBits, Free);
    // The entries of the table in use, to free them when it starts again.
    std::array<std::uint32_t, 4096> used_{};
    int usedCount_ = 0;
    // Runs of one pixel, which most of a frame is (the floor, the ceiling,
    // near walls): runs_[p][k - 1] is the code of p repeated k times, for
    // every k the table has (it has each shorter one too); run_[code] says
    // which pixel and how many times for such a code, 0 for any other.
    std::array<std::vector<std::uint16_t>, 256> runs_;
    std::array<std::uint32_t, 4096> run_{};
    // The sub-block being filled: its bytes from block_[1] on, with room
    // for a word written past its end.
    std::array<std::uint8_t, 256 + 8> block_{};
    int codeSize_ = 8, clearCode_ = 256, endCode_ = 257;
    Codes codes_;
    std::int32_t current_ = -1;  // the code of the string matched so far, -1 before the first pixel
};

}  // namespace pictures
