// The palette and the reader of JASC palette files.
#pragma once

#include "platform/arith.h"

// 256 entries of red, green, blue, each a 6-bit DAC value.
extern u8 Palette[256][3];

void LoadPalette(const char* fileName);
