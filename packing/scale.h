// A picture's pixels scaled to one texture.
#pragma once

#include "packing/pixels.h"

namespace packing {

// Scales the pixels to 128x128: with Fit::Crop the largest centred square,
// with Fit::Stretch the whole picture. The filtering is done in linear light
// with premultiplied alpha: area averaging along an axis that shrinks, a
// Mitchell-Netravali cubic along one that grows. Transparent parts are then
// laid over the background colour (in linear light too), and the texture is
// turned as the pixels' orientation says (a centred square, or the whole
// picture stretched to a square, turns along with it).
TextureRgb ScalePixels(const Pixels& pixels, Fit fit, Rgb background);

}  // namespace packing
