// Pictures and checksums of the PC's screen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace pictures {

// The screen as 640x480 RGB, each 6-bit DAC value widened to 8 bits.
std::vector<std::uint8_t> ScreenToRgb(const pc::Screen& screen);

// CRC-32 (as zlib computes it) of the 307200 palette indices on the screen.
std::uint32_t ScreenCrc(const pc::Screen& screen);

// Writes the line "N CRC" for frame number frame (from 0) with the screen's
// CRC in eight hex digits, as pillars-snap --sums writes every frame. False
// when it could not be written.
bool WriteSumLine(std::FILE* file, std::uint64_t frame, const pc::Screen& screen);

// Writes the line "restart" that stands between the sums of two runs when
// the walk started again (a walk's "restart"); the frames go on being
// numbered from where they were. False when it could not be written.
bool WriteRestartLine(std::FILE* file);

// The screen as a 640x480 RGB PNG file's bytes; nothing, with the reason
// in error, when it cannot be made.
std::optional<std::vector<std::uint8_t>> EncodeScreenPng(const pc::Screen& screen, std::string& error);

// width x height 8-bit RGB pixels, row by row, as a PNG file's bytes; what
// the PNG library has to say goes into error, never to the terminal.
std::optional<std::vector<std::uint8_t>> EncodeRgbPng(const std::uint8_t* rgb, int width, int height,
                                                      std::string& error);

// Writes the screen as a 640x480 RGB PNG at path, replacing the file there
// whole (a symlink is replaced, not followed) or not at all; on failure
// error names the file and says why.
bool WriteScreenPng(const std::string& path, const pc::Screen& screen, std::string& error);

// Writes width x height 8-bit RGB pixels as a PNG at path, as
// WriteScreenPng does.
bool WriteRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error);

}  // namespace pictures
