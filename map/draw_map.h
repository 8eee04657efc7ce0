// The overhead map laid out as a picture (drawing/picture.h): the geometry
// of map/geometry.h, styled and placed in pixels. Pure computation, for
// every front end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/picture.h"
#include "map/geometry.h"

namespace map {

struct MapStyle {
    drawing::Colour background, panel, text, mutedText, warning;
    drawing::Colour floor;                   // inside the room
    std::array<drawing::Colour, 5> texture;  // walls, by texture number
    drawing::Colour highlight;               // the halo of walls seen this frame
    drawing::Colour cone;                    // the rays of the first and last column
    drawing::Colour seenArea;                // what lies between the eye and the walls it sees
    drawing::Colour outline;                 // the seen points of the walls
    drawing::Colour eye, camera;
};

// Each texture's average colour in the palette, lightened where it would
// not stand out on the map's dark ground. Reads TextureLibrary and Palette.
std::array<drawing::Colour, 5> TextureColours();

// The map's colours, with the textures' own from TextureColours().
MapStyle DefaultMapStyle();

// The map as a picture, and where in it the level is drawn.
struct MapPicture : drawing::Picture {
    // The part of the picture the level is drawn in, and where world
    // point (x, y) lands: (originX + x * scale, originY - y * scale).
    double areaLeft = 0, areaTop = 0, areaRight = 0, areaBottom = 0;
    double scale = 1, originX = 0, originY = 0;

    MapPoint ToPixel(MapPoint world) const { return {originX + world.x * scale, originY - world.y * scale}; }
};

// Lays the map out in a picture of the given size: a status line on top
// (heading, eye and camera, where the eye is, how much the frame shows),
// the level in the middle, fitted with a margin and widened to hold the eye
// and the camera wherever they are, with a north arrow and a scale bar, and
// a legend at the bottom.
MapPicture DrawMap(const MapGeometry& map, const MapStyle& style, int width = 640, int height = 480);

}  // namespace map
