// The VESA display: VBE queries, setting mode 0101h with linear or banked
// access to video memory, clearing and presenting frames, the palette upload
// and the return to text mode.
#pragma once

#include "platform/arith.h"

extern u8 VbeInfo[256];  // the VBE controller information block
extern u8 UseLinearBuffer;
extern u16 ScreenSelector;
extern u32 WindowGranularity;

// The module's own start-up step: fills VbeInfo.
void InitDisplayModule();

u16 GetVbeInfo(u8* block);
u16 GetVbeModeInfo(u8* block, u16 mode);
u16 MakeScreenSelector(u32 base, u32 limit);
void InitVesaDisplay();
void ClearFrame(u8* frame, u32 value);
void PresentFrame(const u8* frame);
void SetPalette(const u8* palette);
void RestoreTextMode();
