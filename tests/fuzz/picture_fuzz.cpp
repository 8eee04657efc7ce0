// Fuzzes the loading of one picture as pack does it: the input is a whole
// file, handed to LoadPicture, then scaled to a texture (crop for inputs
// of even length, stretch for odd ones) and added to a palette histogram.
//
// Checks: a picture comes back with its header's size, within the limits,
// its pixel buffers exactly that large, a palette only with its indices; or
// the load fails with one line that says why, in the words pack uses. A
// header that declares a size over the limits (or a zero side) never gives
// a picture, and is refused before the pixels' memory is taken: loading it
// never holds more than a little over what the file itself needs. Memory
// errors, leaks and undefined behaviour are the sanitizers' to find.
#include <cctype>
#include <string>

#include "fuzz_support.h"
#include "packing/quantize.h"
#include "picture_support.h"
#include "tools/textures/picture.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool OverLimits(const fuzzing::DeclaredSize& s) {
    return s.width == 0 || s.height == 0 || s.width > packing::MaxSide || s.height > packing::MaxSide ||
           static_cast<unsigned long long>(s.width) * s.height > packing::MaxPixels;
}

// What refusing a picture from its header may hold at most: the decoders'
// own records and the markers read before the frame header (a JPEG keeps
// its APP1 markers for their Exif orientation), never anything in
// proportion to the size the header declares.
constexpr long long RefusalBytes = 4 << 20;

void CheckReason(const std::string& error, std::size_t size) {
    fuzzing::Check(!error.empty(), "a refused picture has a reason");
    for (char c : error)
        fuzzing::Check(std::isprint(static_cast<unsigned char>(c)), "the reason is one line of printable text");
    static const char* const reasons[] = {
        "not a PNG, JPEG or WebP picture", "too large: ", "zero width or height", "damaged or truncated PNG: ",
        "damaged or truncated JPEG: ", "damaged or truncated WebP: ", "an animated WebP",
    };
    bool known = size == 0 ? error == "an empty file, not a picture" : false;
    for (const char* r : reasons) known = known || StartsWith(error, r);
    fuzzing::Check(known, "the reason is one of pack's");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::HeapWatch::Install();
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// libFuzzer's own mutations; then, most of the time, a PNG's chunks get
// their right checksums, so that a change inside a chunk is not simply
// refused by libpng's checksum test.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 8 != 0) fuzzing::FixPngChecksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace packing;
    using namespace textures;
    const std::optional<fuzzing::DeclaredSize> declared = fuzzing::HeaderSize(data, size);

    fuzzing::HeapWatch::Reset();
    std::string error;
    std::optional<Picture> picture = LoadPicture(data, size, error);
    const long long peak = fuzzing::HeapWatch::PeakSinceReset();

    if (declared && OverLimits(*declared)) {
        fuzzing::Check(!picture, "a picture over the limits is refused");
        fuzzing::Check(peak <= RefusalBytes + static_cast<long long>(size),
                       "a picture over the limits is refused before its pixels take memory");
    }
    if (!picture) {
        CheckReason(error, size);
        if (StartsWith(error, "too large: ") || StartsWith(error, "zero width or height"))
            fuzzing::Check(peak <= RefusalBytes + static_cast<long long>(size),
                           "a size refused from the header takes no memory for pixels");
        return 0;
    }

    const Picture& p = *picture;
    fuzzing::Check(declared.has_value(), "a picture comes from a header that declares its size");
    fuzzing::Check(static_cast<unsigned long>(p.width) == declared->width &&
                       static_cast<unsigned long>(p.height) == declared->height,
                   "the picture has the size its header declares");
    fuzzing::Check(p.width > 0 && p.height > 0 && !OverLimits(*declared), "the picture is within the limits");
    const char* format = fuzzing::IsPng(data, size) ? "PNG" : fuzzing::IsJpeg(data, size) ? "JPEG" : "WebP";
    fuzzing::Check(p.format == format, "the format is the one the content shows");
    const std::size_t pixels = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    fuzzing::Check(p.rgba && __sanitizer_get_allocated_size(p.rgba.get()) == pixels * 4,
                   "the picture holds exactly its pixels");
    fuzzing::Check(p.palette.size() <= 256, "a palette has at most 256 entries");
    fuzzing::Check(p.palette.empty() == !p.indices, "a palette comes with indices, and indices with a palette");
    if (p.indices) {
        fuzzing::Check(__sanitizer_get_allocated_size(p.indices.get()) == pixels, "one index for each pixel");
        for (std::size_t i = 0; i < pixels; ++i)
            if (p.indices[i] >= p.palette.size()) fuzzing::Fail("every index is in the palette");
    }
    fuzzing::Check(p.orientation >= 1 && p.orientation <= 8, "the orientation is one of Exif's eight");
    fuzzing::Check(p.orientation == 1 || p.format == "JPEG", "only a JPEG says how it is turned");

    const Fit fit = size % 2 == 0 ? Fit::Crop : Fit::Stretch;
    TextureRgb texture = ScalePicture(p, fit, Rgb{0x10, 0x14, 0x28});
    PaletteBuilder builder;
    builder.Add(texture);
    return 0;
}
