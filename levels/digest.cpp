/*
 * Hashes the bytes in one pass with Nettle and spells the digest out as text.
 */
#include "levels/digest.h"

#include <nettle/sha2.h>

namespace levels {

std::string Sha256Hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        // High half first, so that the byte 0x3A gives "3a".
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

}  // namespace levels
