// A small vector picture: a list of shapes (paths, circles, text) with their
// colours, in drawing order, that any 2D drawing API draws as they come
// (cairo natively, canvas 2D on the page). The overhead map and the
// window's notes are drawn as such pictures. Pure computation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drawing {

struct Colour {
    std::uint8_t r, g, b;
    std::uint8_t a = 255;  // 0 transparent, 255 opaque
};

struct Point {
    double x, y;
};

// One thing to draw. Points are in pixels, x to the right, y downward, of a
// picture whose top-left pixel covers (0, 0) to (1, 1).
struct Shape {
    enum Kind { Path, Circle, Text };
    Kind kind = Path;
    // Path: its vertices, joined in order (closed: back to the first);
    // Circle: its centre; Text: where its baseline meets its anchor.
    std::vector<Point> points;
    bool closed = false;
    double radius = 0;           // Circle
    Colour fill{0, 0, 0, 0};     // drawn first; a = 0: none
    Colour stroke{0, 0, 0, 0};   // drawn over the fill; a = 0: none
    double width = 0;            // stroke width in pixels
    bool dashed = false;         // strokes of 4 pixels on, 3 off
    // Text: the words, a sans-serif font of size pixels, anchored at its
    // left end, middle or right end; a stroke, if given, is a halo drawn
    // under the letters (which take the fill colour).
    std::string text;
    double size = 12;
    enum Align { Left, Centre, Right } align = Left;
    bool bold = false;
};

struct Picture {
    int width = 0, height = 0;
    Colour background{0, 0, 0};
    std::vector<Shape> shapes;  // in drawing order
};

Colour WithAlpha(Colour c, std::uint8_t a);

// The shapes most pictures are made of.
Shape Line(std::vector<Point> points, Colour colour, double width, bool dashed = false);
Shape Area(std::vector<Point> points, Colour fill);
Shape Dot(Point centre, double radius, Colour fill, Colour stroke = {0, 0, 0, 0}, double width = 0);
Shape Label(Point at, std::string text, Colour colour, double size = 11, Shape::Align align = Shape::Left,
            bool bold = false);
// A label readable over anything: a halo of the ground's colour under it.
Shape HaloLabel(Point at, std::string text, Colour colour, Colour halo, double size = 11,
                Shape::Align align = Shape::Left, bool bold = false);
// An arrow from a to b, its head at b: a line and a filled head.
void Arrow(std::vector<Shape>& out, Point a, Point b, Colour colour, double width, double head);

// The picture as JSON, for a page to draw with canvas 2D:
// {"width":640,"height":480,"background":[r,g,b,a],"shapes":[{"kind":"path",
// "points":[x,y,...],"closed":false,"fill":[...],"stroke":[...],"width":2,
// "dashed":false}, {"kind":"circle","points":[x,y],"radius":5,...},
// {"kind":"text","points":[x,y],"text":"...","size":12,"align":"left",
// "bold":false,...}]}; coordinates with two decimals.
std::string ToJson(const Picture& picture);

}  // namespace drawing
