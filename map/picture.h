// The overhead map laid out as a picture: the geometry of map/geometry.h,
// styled and placed in pixels, as a list of shapes that any 2D drawing API
// draws in order (cairo for pictures and the window, canvas 2D on the page).
// Pure computation, for every front end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "map/geometry.h"

namespace frontend {

struct MapColour {
    std::uint8_t r, g, b;
    std::uint8_t a = 255;  // 0 transparent, 255 opaque
};

// One thing to draw. Points are in pixels, x to the right, y downward, of a
// picture whose top-left pixel covers (0, 0) to (1, 1).
struct MapShape {
    enum Kind { Path, Circle, Text };
    Kind kind = Path;
    // Path: its vertices, joined in order (closed: back to the first);
    // Circle: its centre; Text: where its baseline meets its anchor.
    std::vector<MapPoint> points;
    bool closed = false;
    double radius = 0;      // Circle
    MapColour fill{0, 0, 0, 0};    // drawn first; a = 0: none
    MapColour stroke{0, 0, 0, 0};  // drawn over the fill; a = 0: none
    double width = 0;       // stroke width in pixels
    bool dashed = false;    // strokes of 4 pixels on, 3 off
    // Text: the words, a sans-serif font of size pixels, anchored at its
    // left end, middle or right end; a stroke, if given, is a halo drawn
    // under the letters (which take the fill colour).
    std::string text;
    double size = 12;
    enum Align { Left, Centre, Right } align = Left;
    bool bold = false;
};

struct MapStyle {
    MapColour background, panel, text, mutedText, warning;
    MapColour floor;                   // inside the room
    std::array<MapColour, 5> texture;  // walls, by texture number
    MapColour highlight;               // the halo of walls seen this frame
    MapColour cone;                    // the rays of the first and last column
    MapColour seenArea;                // what lies between the eye and the walls it sees
    MapColour outline;                 // the seen points of the walls
    MapColour eye, camera;
};

// Each texture's average colour in the palette, lightened where it would
// not stand out on the map's dark ground. Reads TextureLibrary and Palette.
std::array<MapColour, 5> TextureColours();

// The map's colours, with the textures' own from TextureColours().
MapStyle DefaultMapStyle();

struct MapPicture {
    int width = 0, height = 0;
    MapColour background{0, 0, 0};
    std::vector<MapShape> shapes;  // in drawing order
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

// The picture as JSON, for a page to draw with canvas 2D:
// {"width":640,"height":480,"background":[r,g,b,a],"shapes":[{"kind":"path",
// "points":[x,y,...],"closed":false,"fill":[...],"stroke":[...],"width":2,
// "dashed":false}, {"kind":"circle","points":[x,y],"radius":5,...},
// {"kind":"text","points":[x,y],"text":"...","size":12,"align":"left",
// "bold":false,...}]}; coordinates with two decimals.
std::string MapPictureToJson(const MapPicture& picture);

}  // namespace frontend
