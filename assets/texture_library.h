// The five 128x128 wall textures and their reader.
#pragma once

#include "platform/arith.h"

inline constexpr int TextureCount = 5;
inline constexpr int TextureSize = 128;

// Texel (row v, column u) of texture t is byte t*16384 + v*128 + u.
// Aligned to the cache line: the fills load whole texture rows.
alignas(64) extern u8 TextureLibrary[TextureCount * TextureSize * TextureSize];

void LoadTextureLibrary(const char* fileName);
