// What the picture fuzz targets share: the size a picture's header
// declares, read independently of the decoders; the heap in use, watched
// through the sanitizer's allocation hooks; and PNG checksums made right
// again after a mutation, so that changes reach past libpng's CRC test.
#pragma once

#include <sanitizer/allocator_interface.h>
#include <webp/decode.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace fuzzing {

struct DeclaredSize {
    unsigned long width = 0, height = 0;
};

inline unsigned long Be16(const std::uint8_t* p) { return static_cast<unsigned long>(p[0] << 8 | p[1]); }
inline unsigned long Be32(const std::uint8_t* p) {
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

inline bool IsPng(const std::uint8_t* data, std::size_t size) {
    return size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
}
inline bool IsJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}
inline bool IsWebp(const std::uint8_t* data, std::size_t size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

// A PNG's size is in its first chunk, which must be IHDR.
inline std::optional<DeclaredSize> PngSize(const std::uint8_t* data, std::size_t size) {
    if (!IsPng(data, size) || size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    return DeclaredSize{Be32(data + 16), Be32(data + 20)};
}

// A JPEG's size is in its frame header (the first SOFn marker), found as a
// decoder finds it: marker by marker from the start, each segment skipped
// by its length, stray bytes and fill bytes passed over.
inline std::optional<DeclaredSize> JpegSize(const std::uint8_t* data, std::size_t size) {
    if (!IsJpeg(data, size)) return std::nullopt;
    std::size_t i = 2;
    while (i < size) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < size && data[i] == 0xFF) ++i;
        if (i >= size) break;
        std::uint8_t marker = data[i++];
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) break;  // the end, or a scan before any frame
        if (i + 2 > size) break;
        std::size_t length = Be16(data + i);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (i + 7 > size) break;
            return DeclaredSize{Be16(data + i + 5), Be16(data + i + 3)};
        }
        // A length under 2 leaves nothing to skip: the decoder reads on
        // right after it.
        i += std::max<std::size_t>(length, 2);
    }
    return std::nullopt;
}

inline std::optional<DeclaredSize> WebpSize(const std::uint8_t* data, std::size_t size) {
    WebPBitstreamFeatures features;
    if (!IsWebp(data, size) || WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return std::nullopt;
    return DeclaredSize{features.width > 0 ? static_cast<unsigned long>(features.width) : 0,
                        features.height > 0 ? static_cast<unsigned long>(features.height) : 0};
}

inline std::optional<DeclaredSize> HeaderSize(const std::uint8_t* data, std::size_t size) {
    if (IsPng(data, size)) return PngSize(data, size);
    if (IsJpeg(data, size)) return JpegSize(data, size);
    return WebpSize(data, size);
}

// The heap in use, and the most it reached since Reset, in bytes, counted
// by hooks that the sanitizer runtime calls on every malloc and free (also
// inside the uninstrumented picture libraries).
class HeapWatch {
public:
    static void Install() { __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree); }
    static void Reset() { peak_.store(live_.load()); start_ = live_.load(); }
    static long long PeakSinceReset() { return peak_.load() - start_; }

private:
    static void OnMalloc(const volatile void*, std::size_t size) {
        long long now = live_.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long peak = peak_.load();
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
        }
    }
    static void OnFree(const volatile void* p) {
        live_.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
    }
    static inline std::atomic<long long> live_{0}, peak_{0};
    static inline long long start_ = 0;
};

// Sets the CRC of every whole chunk of a PNG to the one its type and data
// give. Returns whether it is a PNG.
inline bool FixPngChecksums(std::uint8_t* data, std::size_t size) {
    if (!IsPng(data, size)) return false;
    std::size_t i = 8;
    while (i + 12 <= size) {
        unsigned long length = Be32(data + i);
        if (length > size - i - 12) break;
        uLong crc = crc32(0L, data + i + 4, static_cast<uInt>(length + 4));
        std::uint8_t* at = data + i + 8 + length;
        at[0] = static_cast<std::uint8_t>(crc >> 24);
        at[1] = static_cast<std::uint8_t>(crc >> 16);
        at[2] = static_cast<std::uint8_t>(crc >> 8);
        at[3] = static_cast<std::uint8_t>(crc);
        i += 12 + length;
    }
    return true;
}

}  // namespace fuzzing
