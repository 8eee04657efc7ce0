// The picture library behind pillars-textures, called directly: decoding
// every kind of picture, refusing bad ones, scaling, the palette, writing
// files all or nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include "packing/quantize.h"
#include "platform/host.h"
#include "textures_support.h"
#include "tools/textures/picture.h"
#include "tools/textures/program_io.h"
#include "tools/textures/sample_pictures.h"
#include "tools/textures/texture_set.h"

using namespace packing;
using namespace textures;
using namespace textures_testing;

namespace {

// Returns an empty optional when the picture is refused, and error then holds the reason the tests
// compare or print.
std::optional<Picture> Load(const std::vector<std::uint8_t>& bytes, std::string& error) {
    return LoadPicture(bytes.data(), bytes.size(), error);
}

// Mean absolute difference per component between a decoded picture and the
// source, over colour (and alpha if asked).
double MeanDifference(const Picture& got, const samples::Rgba& want, bool grey, bool alpha) {
    // The caller must have checked that both pictures have the same size: got is indexed by
    // offsets that run over want's pixels, so a smaller got would be read past its end.
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < want.pixels.size(); i += 4) {
        const std::uint8_t* w = &want.pixels[i];
        const std::uint8_t* g = &got.rgba[i];
        // Integer luma with weights that add up to 1000; the 500 rounds to nearest. Pure red gives
        // (255 * 299 + 500) / 1000 = 76. A tolerance of 0 for the grey kinds works only if the
        // encoder rounds the same way.
        int greyValue = (w[0] * 299 + w[1] * 587 + w[2] * 114 + 500) / 1000;
        for (int c = 0; c < 3; ++c, ++n) sum += std::abs(g[c] - (grey ? greyValue : w[c]));
        // The comma keeps both the sum and the count under the one condition, so alpha weighs as a
        // fourth component only where it is compared.
        if (alpha) sum += std::abs(g[3] - w[3]), ++n;
        if (alpha && w[3] == 0) n -= 3, sum -= std::abs(g[0] - w[0]) + std::abs(g[1] - w[1]) + std::abs(g[2] - w[2]);
    }
    // The divisor is the number of components that were compared, not pixels, so a tolerance means
    // the same with and without alpha.
    return sum / n;
}

// One row of the format table: how to encode the source, what the decoder must call the format,
// and how to compare the result.
struct FormatCase {
    const char* name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    std::vector<std::uint8_t> (*encode)(const samples::Rgba&);
    const char* format;
    // With grey set, the three decoded components are each held against the source's luma instead
    // of its own colour. With alpha unset, the decoded alpha is not looked at.
    bool grey, alpha;
    double tolerance;  // mean absolute difference allowed
    bool lossy = false;   // compared on a smooth picture
    bool levels = false;  // compared on greys that two bits hold
};

// The width of 37 makes packed rows end inside a byte: at 2 bits a pixel a row is 74 bits, so its
// tenth byte is only partly used, and at 4 bits it is 148 bits, eighteen and a half bytes.
samples::Rgba FormatSource() {
    // Few enough colours for a palette, with some transparency.
    samples::Rgba p = samples::Checkerboard(37, 23, 5);
    // Row 5 alone gets a ramp of alpha from 0 to 36 * 7 = 252, which fits a byte without wrapping.
    for (int x = 0; x < p.width; ++x) p.pixels[(5 * p.width + x) * 4 + 3] = static_cast<std::uint8_t>(x * 7);
    return p;
}

// Greys that two bits hold exactly: 0, 85, 170, 255.
samples::Rgba Levels(samples::Rgba p) {
    // i / 4 is the pixel's number, so neighbouring pixels cycle through the four levels: pixel 6
    // gets 6 % 4 * 85 = 170. Alpha is left as it was.
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
        std::uint8_t v = static_cast<std::uint8_t>((i / 4) % 4 * 85);
        p.pixels[i] = p.pixels[i + 1] = p.pixels[i + 2] = v;
    }
    return p;
}

// For the kinds that store no alpha. It works on its own copy, so the source shared by the cases
// keeps its transparency.
samples::Rgba Opaque(samples::Rgba p) {
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] = 255;
    return p;
}

// Each case encodes a known source, decodes it through the library and compares the pixels.
// Lossless 8-bit kinds must match exactly, 16-bit ones may be off by half a level on average, and
// lossy ones by 3.
TEST(Pictures, EveryKindDecodesToItsPixels) {
    using samples::JpegKind;
    using samples::PngKind;
    const FormatCase cases[] = {
        {"png rgb", [](const samples::Rgba& p) { return EncodePng(Opaque(p), PngKind::Rgb8); }, "PNG", false, false, 0},
        {"png rgba", [](const samples::Rgba& p) { return EncodePng(p, PngKind::Rgba8); }, "PNG", false, true, 0},
        {"png grey", [](const samples::Rgba& p) { return EncodePng(p, PngKind::Grey8); }, "PNG", true, false, 0},
        {"png grey+alpha", [](const samples::Rgba& p) { return EncodePng(p, PngKind::GreyAlpha8); }, "PNG", true, true,
         0},
        {"png 2-bit grey", [](const samples::Rgba& p) { return EncodePng(p, PngKind::Grey2); }, "PNG", true, false, 0,
         false, true},
        {"png 16-bit", [](const samples::Rgba& p) { return EncodePng(Opaque(p), PngKind::Rgb16); }, "PNG", false, false,
         0.5},
        {"png 16-bit alpha", [](const samples::Rgba& p) { return EncodePng(p, PngKind::Rgba16); }, "PNG", false, true,
         0.5},
        {"png palette", [](const samples::Rgba& p) { return EncodePng(Opaque(p), PngKind::Palette8); }, "PNG", false,
         false, 0},
        {"png 4-bit palette interlaced",
         [](const samples::Rgba& p) { return EncodePng(Opaque(p), PngKind::Palette4, true); }, "PNG", false, false, 0},
        {"png interlaced", [](const samples::Rgba& p) { return EncodePng(p, PngKind::Rgba8, true); }, "PNG", false,
         true, 0},
        {"jpeg", [](const samples::Rgba& p) { return EncodeJpeg(p, JpegKind::Baseline, 95); }, "JPEG", false, false, 3, true},
        {"jpeg progressive", [](const samples::Rgba& p) { return EncodeJpeg(p, JpegKind::Progressive, 95); }, "JPEG",
         false, false, 3, true},
        {"jpeg grey", [](const samples::Rgba& p) { return EncodeJpeg(p, JpegKind::Grey, 95); }, "JPEG", true, false, 3, true},
        {"jpeg cmyk", [](const samples::Rgba& p) { return EncodeJpeg(p, JpegKind::AdobeCmyk, 95); }, "JPEG", false,
         false, 3, true},
        {"webp lossless", [](const samples::Rgba& p) { return samples::EncodeWebp(p, true); }, "WebP", false, true, 0},
        {"webp lossy", [](const samples::Rgba& p) { return samples::EncodeWebp(Opaque(p), false, 95); }, "WebP", false,
         false, 3, true},
    };
    // Hard edges suit the exact comparisons but would give the lossy codecs large errors around
    // them, so those get a smooth picture instead.
    const samples::Rgba sharp = FormatSource(), smooth = samples::Plasma(64, 48, 0.5);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lossy flag is looked at first, then levels; a case with neither gets the sharp
        // source as it is.
        const samples::Rgba source = c.lossy ? smooth : c.levels ? Levels(sharp) : sharp;
        std::string error;
        std::optional<Picture> picture = Load(c.encode(source), error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(picture->format, c.format);
        // These two must stop the case rather than just record a failure, since MeanDifference
        // trusts the sizes to agree.
        ASSERT_EQ(picture->width, source.width);
        ASSERT_EQ(picture->height, source.height);
        samples::Rgba want = c.alpha ? source : Opaque(source);
        EXPECT_LE(MeanDifference(*picture, want, c.grey, c.alpha), c.tolerance);
    }
}

// A small picture of each format, for cutting up.
std::vector<std::uint8_t> SmallPng() { return EncodePng(samples::Gradient(40, 30), samples::PngKind::Rgb8); }
std::vector<std::uint8_t> SmallJpeg() { return EncodeJpeg(samples::Plasma(64, 48, 0), samples::JpegKind::Baseline); }

// The width starts at byte 16 of a PNG: 8 bytes of signature, 4 of chunk length and 4 of chunk
// type come first, and the height follows it. Both are big-endian, so 30001 becomes 00 00 75 31.
// The header's checksum is left alone and so no longer matches; PngDeclaring renews it.
std::vector<std::uint8_t> PngWithSize(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = SmallPng();
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return png;
}

// A JPEG whose frame header claims another size.
std::vector<std::uint8_t> JpegWithSize(std::uint16_t width, std::uint16_t height) {
    return samples::JpegDeclaring(SmallJpeg(), width, height);
}

// keep must not exceed the size, as resize would then pad with zeros instead of cutting.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Flips bytes in the middle of the compressed data.
std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes) {
    // XOR with a value other than zero changes each of the 16 bytes for certain, where writing a
    // fixed value might not. The input must be at least 31 bytes long, or the loop runs past its
    // end.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] ^= 0x5A;
    return bytes;
}

// An end-of-image marker in the middle of a JPEG's compressed data.
std::vector<std::uint8_t> MarkerInside(std::vector<std::uint8_t> bytes) {
    bytes[bytes.size() / 2] = 0xFF;
    bytes[bytes.size() / 2 + 1] = 0xD9;
    return bytes;
}

// Each input must be refused, and with the right reason, so that a picture turned down for some
// unrelated cause does not pass.
TEST(Pictures, BadOnesAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // The sizes are picked to hit one limit at a time. 30001x10 has few pixels, so only the limit
    // on a side can refuse it, while 12000x9000 has 108 million pixels with both sides well below
    // 30000. Cutting the last 12 bytes of a PNG takes away just its IEND chunk, so the pixel data
    // is complete and the missing end alone must be noticed.
    const Case cases[] = {
        {"empty", {}, "an empty file"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a PNG, JPEG or WebP picture"},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG, JPEG or WebP picture"},
        {"png signature only", Cut(SmallPng(), 8), "damaged or truncated PNG"},
        {"png cut short", Cut(SmallPng(), SmallPng().size() * 2 / 3), "damaged or truncated PNG"},
        {"png without its end", Cut(SmallPng(), SmallPng().size() - 12), "damaged or truncated PNG"},
        {"png damaged", Damaged(SmallPng()), "damaged or truncated PNG"},
        {"png zero width", PngWithSize(0, 30), "zero width or height"},
        {"png zero height", PngWithSize(40, 0), "zero width or height"},
        {"png too wide", PngWithSize(30001, 10), "too large: 30001x10 pixels"},
        {"png too tall", PngWithSize(10, 40000), "too large: 10x40000 pixels"},
        {"png over 100 megapixels", PngWithSize(12000, 9000), "too large: 12000x9000 pixels"},
        {"jpeg cut short", Cut(SmallJpeg(), SmallJpeg().size() / 2), "damaged or truncated JPEG"},
        {"jpeg header only", Cut(SmallJpeg(), 20), "damaged or truncated JPEG"},
        {"jpeg damaged", MarkerInside(SmallJpeg()), "damaged or truncated JPEG"},
        {"jpeg too wide", JpegWithSize(30001, 10), "too large: 30001x10 pixels"},
        {"jpeg over 100 megapixels", JpegWithSize(20000, 6000), "too large: 20000x6000 pixels"},
        {"jpeg zero height", JpegWithSize(64, 0), "JPEG"},
        {"webp cut short", Cut(samples::EncodeWebp(samples::Plasma(64, 48, 1), false), 60),
         "damaged or truncated WebP"},
        {"webp lossless cut short", Cut(samples::EncodeWebp(samples::Plasma(64, 48, 1), true), 200),
         "damaged or truncated WebP"},
        {"webp header only", Cut(samples::EncodeWebp(samples::Plasma(64, 48, 1), false), 12),
         "damaged or truncated WebP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Load(c.bytes, error));
        // The reason need only appear somewhere in the message, which leaves the library free to
        // add detail around it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A picture of this kind whose header declares another size, everything
// else (checksums too) as it was.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t width, std::uint32_t height) {
    // The IHDR checksum covers the chunk's type and data, 4 + 13 = 17 bytes from byte 12, and is
    // stored big-endian straight after them at 12 + 17 = 29. With it correct, nothing but the
    // declared size is left to refuse the header for.
    std::vector<std::uint8_t> png = PngWithSize(width, height);
    uLong crc = crc32(0L, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// Progressive matters here because such a decoder has to hold the coefficients of the whole
// picture between scans, so its memory grows with the declared size even when rows are read one at
// a time.
std::vector<std::uint8_t> ProgressiveJpegDeclaring(std::uint16_t width, std::uint16_t height) {
    return samples::JpegDeclaring(EncodeJpeg(samples::Plasma(64, 48, 0), samples::JpegKind::Progressive), width,
                                  height);
}

// A lossless WebP of one colour, which takes no bits a pixel: declaring a
// larger size, it is a picture of that size.
std::vector<std::uint8_t> SolidWebpDeclaring(unsigned width, unsigned height) {
    // Every byte is 200, alpha included, so all pixels are the same.
    samples::Rgba solid{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    std::vector<std::uint8_t> webp = samples::EncodeWebp(solid, true);
    // Byte 21 follows the 12-byte RIFF header, the 8-byte chunk header and the one-byte lossless
    // signature. This relies on the encoder putting the lossless chunk first. The four bytes are
    // little-endian, and the last is cast before its shift so that it cannot overflow a signed
    // int.
    std::uint32_t bits = webp[21] | webp[22] << 8 | webp[23] << 16 | static_cast<std::uint32_t>(webp[24]) << 24;
    // Width and height are each stored less one in 14 bits, width lowest; the mask keeps the top
    // four bits, which hold other header fields. A side of 16384 becomes 0x3FFF, the largest the
    // format can express.
    bits = (bits & ~0x0FFFFFFFu) | ((width - 1) & 0x3FFF) | ((height - 1) & 0x3FFF) << 14;
    for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return webp;
}

// An animated WebP's extended header declaring a canvas of this size.
std::vector<std::uint8_t> AnimatedWebpDeclaring(unsigned width, unsigned height) {
    // Only the chunks of this still picture are used; the canvas size comes from the extended
    // header put in front of them.
    std::vector<std::uint8_t> still = SolidWebpDeclaring(16, 16);
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P',
                                     'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0};
    // The canvas sides are stored less one in three little-endian bytes each: 30000 becomes 29999,
    // or 2F 75 00.
    for (unsigned v : {width - 1, height - 1})
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // Skips the still picture's own 12-byte RIFF header, since the new file already has one.
    out.insert(out.end(), still.begin() + 12, still.end());
    // The RIFF size leaves out the first 8 bytes of the file, and can be filled in only now that
    // everything has been appended.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>((out.size() - 8) >> (8 * i));
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand with the signatures of the sanitizer's runtime, which supplies both functions
// when the program is built with it.
extern "C" void __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);

// Atomic because the hooks run on whichever thread allocates or frees.
std::atomic<long long> heapInUse{0}, heapPeak{0};

// Raises the peak without a lock. When another thread changes heapPeak first, the failed exchange
// loads the new value into peak and the loop tries again, ending once the stored peak is at least
// now.
void CountMalloc(const volatile void*, std::size_t size) {
    long long now = heapInUse += static_cast<long long>(size);
    for (long long peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
    }
}
// The free hook is given no size, so it asks the sanitizer for the block's.
void CountFree(const volatile void* p) { heapInUse -= static_cast<long long>(__sanitizer_get_allocated_size(p)); }
#endif

// Loads a picture with only budget bytes of memory to take, and says how
// it ended: the reason it was refused, or "loaded". Without the
// sanitizers it runs in a child process whose address space may grow by
// budget bytes only, so that taking more fails there; under
// AddressSanitizer, which needs its vast address space, the heap is
// counted through the sanitizer's allocation hooks instead.
std::string LoadWithin(const std::vector<std::uint8_t>& bytes, std::size_t budget) {
    // Filled by Load itself in the sanitizer build, and in the other build from what the child
    // sends through the pipe.
    std::string error;
#if defined(__SANITIZE_ADDRESS__)
    // A static initialiser runs once per process, so repeated calls do not register the hooks
    // again and count each block twice.
    static bool installed = (__sanitizer_install_malloc_and_free_hooks(&CountMalloc, &CountFree), true);
    (void)installed;
    // Resets the peak to the present level, so that a hungry earlier call does not count against
    // this one. Only the rise above start is judged, because blocks allocated before the hooks
    // were installed never entered the count.
    heapPeak = heapInUse.load();
    const long long start = heapInUse;
    // The picture is destroyed at the end of this statement, but the peak still remembers what it
    // took.
    bool loaded = Load(bytes, error).has_value();
    // Checked before the outcome, so a picture that is refused properly but only after taking too
    // much still fails the test.
    if (heapPeak - start > static_cast<long long>(budget)) return "more memory than the budget";
    return loaded ? "loaded" : error;
#else
    // The pipe has to exist before the fork for both processes to share it.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // The first field of statm is the process's whole address space in pages, the same thing
        // RLIMIT_AS limits.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // The child starts with everything the parent had mapped, so the budget is added on top of
        // that. With 4096-byte pages and 5000 of them in use, a 16 MiB budget gives 20480000 +
        // 16777216 = 37257216 bytes.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + budget;
        const struct rlimit space{limit, limit};
        // Without a page count the limit would be the bare budget, and the result would say
        // nothing about Load, so the child gives up instead. _exit skips the exit handlers and
        // stream buffers inherited from the test program, which belong to the parent.
        if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
        std::string result;
        // Load is expected to turn a failed allocation into a reason of its own. An exception that
        // gets out is given a different text, so it cannot be mistaken for that reason.
        try {
            result = Load(bytes, error) ? "loaded" : error;
        } catch (const std::bad_alloc&) {
            result = "out of memory (std::bad_alloc)";
        }
        // The text is short enough for a single write; a partial one is reported through the exit
        // status rather than passed on as a result.
        if (write(pipeFds[1], result.data(), result.size()) != static_cast<ssize_t>(result.size())) _exit(3);
        _exit(0);
    }
    // The parent must close its copy of the write end, or the read loop would never see the end of
    // the data.
    close(pipeFds[1]);
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Comes after the pipe is drained, so a child blocked on a full pipe could not hold up both
    // sides. It also reaps the child.
    waitpid(child, &status, 0);
    // A crash or a non-zero exit overrides any text received, so half a result is never compared.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child process failed";
    return error;
#endif
}

// Runs in two halves: pictures over the limits must be refused within the budget, and pictures
// within the limits must exceed it. The second half shows that the budget really bites, without
// which the first would prove little.
TEST(Pictures, AForgedHeaderIsRefusedBeforeThePixelsTakeMemory) {
    // Refusing any of these takes a few kilobytes; decoding the largest of
    // them would take gigabytes.
    constexpr std::size_t Budget = 16 << 20;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* refusal;
    };
    const Case overLimits[] = {
        {"png 30000x30000", PngDeclaring(30000, 30000), "too large: 30000x30000 pixels"},
        {"png 12000x9000", PngDeclaring(12000, 9000), "too large: 12000x9000 pixels"},
        {"jpeg 30000x30000", JpegWithSize(30000, 30000), "too large: 30000x30000 pixels"},
        {"progressive jpeg 20000x6000", ProgressiveJpegDeclaring(20000, 6000), "too large: 20000x6000 pixels"},
        {"webp 16384x16384", SolidWebpDeclaring(16384, 16384), "too large: 16384x16384 pixels"},
        {"animated webp 30000x30000", AnimatedWebpDeclaring(30000, 30000), "too large: 30000x30000 pixels"},
    };
    for (const Case& c : overLimits) {
        SCOPED_TRACE(c.name);
        // rfind from position 0 finds only a match at the very start, so this checks the prefix.
        // The second LoadWithin runs only if the check fails, to show the whole message.
        EXPECT_EQ(LoadWithin(c.bytes, Budget).rfind(c.refusal, 0), 0u) << LoadWithin(c.bytes, Budget);
    }
    // The same pictures declaring 100 megapixels, which the limits allow,
    // do take memory for their pixels: the budget is one they would not
    // keep to.
    // Where memory runs out, that is what the reason says: the file is not
    // damaged.
    const Case withinLimits[] = {
        {"png 10000x10000", PngDeclaring(10000, 10000), "out of memory decoding the PNG"},
        {"progressive jpeg 10000x10000", ProgressiveJpegDeclaring(10000, 10000), "out of memory decoding the JPEG"},
        {"webp 10000x10000", SolidWebpDeclaring(10000, 10000), "out of memory decoding the WebP"},
    };
    // 10000x10000 is 100 million pixels, 400 MB at the four bytes a pixel of rgba, against a
    // budget of 16 MiB.
    for (const Case& c : withinLimits) {
        SCOPED_TRACE(c.name);
        const std::string result = LoadWithin(c.bytes, Budget);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator does not fail: the budget is counted.
        EXPECT_EQ(result, "more memory than the budget");
#else
        EXPECT_EQ(result, c.refusal);
#endif
    }
}

// The picture fuzz target's seeds: each picture loads as the kind its
// name says; each forged one is refused, from its header where it declares
// a size over the limits.
TEST(Pictures, TheFuzzSeedsAreWhatTheirNamesSay) {
    int forged = 0, valid = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(PILLARS_FUZZ_CORPUS) / "picture")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::string error;
        std::optional<Picture> picture = Load(ReadBytes(entry.path()), error);
        unsigned long width = 0, height = 0;
        // Both numbers must parse for a seed to count as forged; any other name is taken for a
        // valid picture whose extension gives its format.
        if (std::sscanf(name.c_str(), "forged-%lux%lu", &width, &height) == 2) {
            ++forged;
            EXPECT_FALSE(picture);
            // Repeats the library's limits to tell the two kinds of forgery apart: one over a
            // limit must be refused for its size, one within them for data that does not fill the
            // picture it declares.
            const bool over = width > MaxSide || height > MaxSide || width * height > MaxPixels;
            const std::string reason =
                over ? "too large: " + std::to_string(width) + "x" + std::to_string(height) + " pixels"
                     : "damaged or truncated";
            EXPECT_EQ(error.rfind(reason, 0), 0u) << error;
            continue;
        }
        ++valid;
        ASSERT_TRUE(picture) << error;
        const std::string extension = entry.path().extension().string();
        EXPECT_EQ(picture->format, extension == ".png" ? "PNG" : extension == ".jpg" ? "JPEG" : "WebP");
    }
    // Minimum counts, so that an empty or thinned-out folder fails instead of passing with nothing
    // checked.
    EXPECT_GE(forged, 9);
    EXPECT_GE(valid, 18);
}

TEST(Pictures, APalettePngKeepsItsIndicesAndPalette) {
    std::vector<std::uint8_t> indices(128 * 128), palette(256 * 3);
    // 7 shares no factor with 256, so each run of 256 pixels uses every index once, and a decoder
    // that renumbered or dropped entries would show.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 7 % 256);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 13);
    std::string error;
    auto picture = Load(samples::EncodeIndexedPng(128, 128, indices, palette), error);
    ASSERT_TRUE(picture) << error;
    ASSERT_TRUE(picture->indices);
    EXPECT_EQ(0, std::memcmp(picture->indices.get(), indices.data(), indices.size()));
    ASSERT_EQ(picture->palette.size(), 256u);
    // Entry 5 starts at byte 5 * 3 = 15, which checks that the flat bytes are grouped into colours
    // in the right order.
    EXPECT_EQ(picture->palette[5], (Rgb{palette[15], palette[16], palette[17]}));
    EXPECT_FALSE(picture->paletteHasAlpha);
}

// Goes through a lossless PNG so that the scaling tests start from exact pixels. It aborts on
// failure because gtest's fatal assertions cannot be used in a function that returns a value.
Picture Decoded(const samples::Rgba& p) {
    std::string error;
    auto picture = Load(EncodePng(p, samples::PngKind::Rgba8), error);
    if (!picture) std::abort();
    return std::move(*picture);
}

// Thirds of red, green and blue from left to right.
samples::Rgba Thirds(int width, int height) {
    samples::Rgba p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 255)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Integer division splits the width evenly: at 384, columns 0 to 127 give 0, 128 to
            // 255 give 1 and the rest give 2.
            int third = x * 3 / width;
            px[0] = third == 0 ? 255 : 0;
            px[1] = third == 1 ? 255 : 0;
            px[2] = third == 2 ? 255 : 0;
        }
    return p;
}

TEST(Scaling, CropTakesTheCentredSquareAndStretchTakesAll) {
    // The centred 128-pixel square of a 384x128 picture is columns 128 to 255, exactly the green
    // third, so the crop must be pure green with no blending at its sides. Stretching squeezes
    // three columns into one, and the texels checked lie well away from the colour borders near
    // columns 43 and 85.
    Picture wide = Decoded(Thirds(384, 128));
    TextureRgb crop = ScalePicture(wide, Fit::Crop, NightBlue);
    for (const Rgb& px : crop) EXPECT_EQ(px, (Rgb{0, 255, 0}));
    TextureRgb stretch = ScalePicture(wide, Fit::Stretch, NightBlue);
    EXPECT_EQ(stretch[64 * 128 + 10], (Rgb{255, 0, 0}));
    EXPECT_EQ(stretch[64 * 128 + 64], (Rgb{0, 255, 0}));
    EXPECT_EQ(stretch[64 * 128 + 120], (Rgb{0, 0, 255}));
}

TEST(Scaling, ShrinkingAveragesInLinearLight) {
    // One-pixel black and white squares average to half the light, which
    // is 188 in sRGB (a gamma-blind average would give 128).
    samples::Rgba board{512, 512, std::vector<std::uint8_t>(512 * 512 * 4, 255)};
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if ((x + y) % 2) std::memset(&board.pixels[(y * 512 + x) * 4], 0, 3);
    // Going from 512 to 128 puts 4x4 squares, eight black and eight white, under each texel, so
    // every texel should come out the same grey.
    TextureRgb texture = ScalePicture(Decoded(board), Fit::Crop, NightBlue);
    for (const Rgb& px : texture) {
        EXPECT_NEAR(px.r, 188, 1);
        EXPECT_EQ(px.r, px.g);
        EXPECT_EQ(px.g, px.b);
    }
}

TEST(Scaling, SameSizeIsACopyAndEnlargingIsSmooth) {
    samples::Rgba noise = samples::Noise(128, 128, 3);
    TextureRgb same = ScalePicture(Decoded(noise), Fit::Crop, NightBlue);
    // At the texture's own size no filter may touch the pixels, so equality is exact; noise would
    // show the slightest blur or shift.
    for (int i = 0; i < TexturePixels; ++i)
        ASSERT_EQ(same[i], (Rgb{noise.pixels[i * 4], noise.pixels[i * 4 + 1], noise.pixels[i * 4 + 2]})) << i;

    // Black left, white right, 4x4 pixels: enlarged, the edge becomes a
    // ramp through many greys, not a step from 0 to 255.
    samples::Rgba step{4, 4, std::vector<std::uint8_t>(64, 255)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) std::memset(&step.pixels[(y * 4 + x) * 4], 0, 3);
    TextureRgb big = ScalePicture(Decoded(step), Fit::Crop, NightBlue);
    std::set<int> levels;
    // Walks one row across the edge. Repeating pixels would give two levels and a jump of 255, so
    // the limits on step and number of levels both rule that out.
    for (int x = 0; x < 128; ++x) {
        levels.insert(big[64 * 128 + x].r);
        if (x > 0) {
            EXPECT_LE(std::abs(big[64 * 128 + x].r - big[64 * 128 + x - 1].r), 40) << x;
        }
    }
    EXPECT_GE(levels.size(), 20u);
}

TEST(Scaling, APhotoIsTurnedAsItsExifOrientationSays) {
    // Quadrants: red top left, green top right, blue bottom left, white
    // bottom right, as stored.
    samples::Rgba quadrants{200, 160, std::vector<std::uint8_t>(200 * 160 * 4, 255)};
    const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            // The two comparisons make the quadrant's number in the order of the enum below: x =
            // 20, y = 100 gives 1 * 2 + 0 = 2, bottom left, blue.
            const Rgb& c = colours[(y >= 80) * 2 + (x >= 100)];
            std::uint8_t* px = &quadrants.pixels[(y * 200 + x) * 4];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
        }
    enum { TL, TR, BL, BR };
    // What shows in each corner (top left, top right, bottom left, bottom
    // right) under each orientation.
    const int shown[9][4] = {{},
                             {TL, TR, BL, BR}, {TR, TL, BR, BL}, {BR, BL, TR, TL}, {BL, BR, TL, TR},
                             {TL, BL, TR, BR}, {BL, TL, BR, TR}, {BR, TR, BL, TL}, {TR, BR, TL, BL}};
    // 0 is not an EXIF orientation, and the picture must then be treated as upright, the same as
    // 1.
    for (int orientation = 0; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        std::string error;
        auto picture = Load(EncodeJpeg(quadrants, samples::JpegKind::Baseline, 95, orientation), error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(picture->orientation, orientation == 0 ? 1 : orientation);
        for (Fit fit : {Fit::Crop, Fit::Stretch}) {
            TextureRgb texture = ScalePicture(*picture, fit, NightBlue);
            // The points lie 10 texels in from each edge (127 - 10 = 117), far from the borders
            // between quadrants, where scaling and JPEG blend the colours.
            const int corners[4] = {10 * 128 + 10, 10 * 128 + 117, 117 * 128 + 10, 117 * 128 + 117};
            for (int k = 0; k < 4; ++k) {
                // Orientation 6, for example, has BL first in its row, so the texture's top left
                // corner must show the stored bottom left, blue: a quarter turn clockwise.
                const Rgb& want = colours[shown[orientation == 0 ? 1 : orientation][k]];
                EXPECT_NEAR(texture[corners[k]].r, want.r, 12) << k;
                EXPECT_NEAR(texture[corners[k]].g, want.g, 12) << k;
                EXPECT_NEAR(texture[corners[k]].b, want.b, 12) << k;
            }
        }
    }
}

TEST(Scaling, TransparencyLiesOverTheBackground) {
    // Transparent from two thirds of the way across.
    samples::Rgba p = samples::AlphaRamp(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 170; x < 256; ++x) p.pixels[(y * 256 + x) * 4 + 3] = 0;
    const Rgb background{200, 40, 10};
    TextureRgb texture = ScalePicture(Decoded(p), Fit::Crop, background);
    // Column 127 covers source columns 254 and 255, both fully transparent, so the background must
    // come through exactly, with none of the hidden colour mixed in.
    for (int y = 0; y < 128; ++y) EXPECT_EQ(texture[y * 128 + 127], background) << y;
    // The picture is halved, so texture row 64 starts at source row 128. The left edge is where
    // the ramp is expected to be opaque enough for the source colour to show almost unchanged.
    const std::uint8_t* left = &p.pixels[(64 * 2 * 256 + 0) * 4];
    EXPECT_NEAR(texture[64 * 128].r, left[0], 3);
    EXPECT_NEAR(texture[64 * 128].g, left[1], 3);
    EXPECT_NEAR(texture[64 * 128].b, left[2], 3);
}

TEST(Palette, EveryDacValueSurvivesTheJascFileAndTheProgram) {
    // Entry i holds 6-bit values that together run through all 64.
    TextureSet set;
    // Multiplying by 5, which shares no factor with 64, still visits all 64 values, but in another
    // order than red, so swapped components would be noticed.
    for (int i = 0; i < 256; ++i)
        set.palette[i] = Rgb{static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i * 5 + 1) % 64),
                             static_cast<std::uint8_t>(63 - i % 64)};
    for (std::size_t i = 0; i < set.texels.size(); ++i) set.texels[i] = static_cast<std::uint8_t>(i * 31 / 7);
    TempDir dir;
    WriteBytes(dir / "texlib3.raw", set.texels);
    WriteText(dir / "3.pal", EncodeJascPalette(set.palette));
    std::string error;
    // The files hold 8-bit colours, so getting the same 6-bit values back shows that widening and
    // narrowing lose nothing.
    auto read = ReadWithProgram(dir.path().string(), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->texels, set.texels);
    EXPECT_EQ(read->palette, set.palette);
    // And each value in the file is the one the DAC entry shows.
    std::string text = ReadText(dir / "3.pal");
    EXPECT_EQ(text.substr(0, 21), "JASC-PAL\r\n0100\r\n256\r\n");
    EXPECT_NE(text.find("\r\n255 243 0\r\n"), std::string::npos);  // entry 63: 63, 60, 0
}

TEST(Palette, NearestDacColourIsTheClosestShown) {
    for (int c = 0; c < 256; ++c) {
        Rgb dac = NearestDac(Rgb{static_cast<std::uint8_t>(c), 0, 255});
        int shown = pc::DacTo8Bit(dac.r);
        // Tries all 64 DAC values and asks only that none is closer, so a tie may go either way.
        for (int v = 0; v < 64; ++v) EXPECT_LE(std::abs(shown - c), std::abs(pc::DacTo8Bit(v) - c)) << c;
        EXPECT_EQ(dac.g, 0);
        EXPECT_EQ(dac.b, 63);
    }
}

TEST(Palette, QuantizedTexturesNeverUseTheBackgroundEntry) {
    PaletteBuilder builder;
    std::vector<TextureRgb> textures;
    for (int t = 0; t < 4; ++t) {
        textures.push_back(ScalePicture(Decoded(samples::Plasma(200, 150, t)), Fit::Crop, NightBlue));
        builder.Add(textures.back());
    }
    // The background colour itself in a texture still maps elsewhere.
    textures[0][0] = NightBlue;
    // Chosen after NightBlue was written into the first texture but without adding that texture
    // again, so the builder never saw that texel; Remap must still find it an entry other than 0.
    DacPalette palette = builder.Choose(NearestDac(NightBlue));
    EXPECT_EQ(Widen(palette[0]), NightBlue);
    for (const Rgb& entry : palette) {
        EXPECT_LT(entry.r, 64);
        EXPECT_LT(entry.g, 64);
        EXPECT_LT(entry.b, 64);
    }
    // Both ways of mapping are checked, since each picks its entries in its own way and neither
    // may pick entry 0.
    for (bool dither : {true, false})
        for (const TextureRgb& texture : textures) {
            TextureIndices indices = Remap(texture, palette, dither);
            for (std::uint8_t index : indices) ASSERT_NE(index, 0);
        }
}

TEST(Palette, TheSamePicturesGiveTheSameFiles) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int t = 0; t < 4; ++t) pictures.push_back(EncodeJpeg(samples::Plasma(300, 200, t), samples::JpegKind::Baseline));
    std::vector<std::string> names = {"a", "b", "c", "d"};
    // Hands out the pictures from memory in place of files. It captures by reference, so pictures
    // must outlive both packing runs, and it never fails, which is why the error parameter has no
    // name.
    PictureReader read = [&](std::size_t i, std::vector<std::uint8_t>& bytes, std::string&) {
        bytes = pictures[i];
        return true;
    };
    std::string error;
    auto first = PackPictures(names, read, PackOptions{}, error);
    auto second = PackPictures(names, read, PackOptions{}, error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_FALSE(first->kept);
    // Compared byte for byte: any dependence on addresses, timing or unordered containers in the
    // packing could show up as a difference between the two runs.
    EXPECT_EQ(first->set.texels, second->set.texels);
    EXPECT_EQ(first->set.palette, second->set.palette);
    // Texture 4, not given, is texture 0.
    EXPECT_TRUE(std::equal(first->set.texels.begin(), first->set.texels.begin() + TexturePixels,
                           first->set.texels.begin() + 4 * TexturePixels));
}

}  // namespace
