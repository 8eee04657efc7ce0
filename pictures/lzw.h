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

    void ClearTable();
    // A new string: the code current with pixel after it, given the next code.
    void AddString(std::uint32_t current, std::uint32_t pixel, std::size_t slot);
    // After a code is written for the string so far: the next string in the
    // table, or the table started again once it is full.
    void Grow(std::uint32_t current, std::uint32_t pixel, std::size_t slot);
    // Takes the run of pixels equal to the last of current, itself a run,
    // from pixels[i]; returns where the run ends.
    std::size_t TakeRun(const std::uint8_t* pixels, std::size_t i, std::size_t count, std::uint32_t& current);
    std::size_t FreeSlot(std::uint32_t key) const;
    void PutCode(std::uint32_t code);
    // The bytes written into the block: a full one goes out.
    void Filled(int bytes);
    static std::uint32_t Slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - TableBits); }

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
    int filled_ = 0;
    int codeSize_ = 8, clearCode_ = 256, endCode_ = 257;
    int nextCode_ = 258, codeBits_ = 9, codeLimit_ = 512;
    std::int32_t current_ = -1;  // the code of the string matched so far, -1 before the first pixel
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
};

}  // namespace pictures
