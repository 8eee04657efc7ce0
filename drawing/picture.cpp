/*
 * Builds the shapes that pictures are made of and writes a whole picture as JSON. The builders
 * start from a default Shape and set only what their kind needs, so a colour left alone stays
 * transparent and is not drawn. HaloLabel builds on Label, and Arrow on Line and Area. ToJson
 * appends everything to the one string in a JsonText, with ShapeJson writing each shape in drawing
 * order.
 */
#include "drawing/picture.h"

#include <cmath>
#include <cstdio>

namespace drawing {

Colour WithAlpha(Colour c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

// The fill stays transparent, so a bent line of several points does not become a filled area.
Shape Line(std::vector<Point> points, Colour colour, double width, bool dashed) {
    Shape s;
    s.kind = Shape::Path;
    s.points = std::move(points);
    s.stroke = colour;
    s.width = width;
    s.dashed = dashed;
    return s;
}

Shape Area(std::vector<Point> points, Colour fill) {
    Shape s;
    s.kind = Shape::Path;
    s.points = std::move(points);
    s.closed = true;
    s.fill = fill;
    return s;
}

Shape Dot(Point centre, double radius, Colour fill, Colour stroke, double width) {
    Shape s;
    s.kind = Shape::Circle;
    s.points = {centre};
    s.radius = radius;
    s.fill = fill;
    s.stroke = stroke;
    s.width = width;
    return s;
}

Shape Label(Point at, std::string text, Colour colour, double size,
            Shape::Align align, bool bold) {
    Shape s;
    s.kind = Shape::Text;
    s.points = {at};
    s.text = std::move(text);
    s.fill = colour;
    s.size = size;
    s.align = align;
    s.bold = bold;
    return s;
}

Shape HaloLabel(Point at, std::string text, Colour colour, Colour halo, double size,
                Shape::Align align, bool bold) {
    Shape s = Label(at, std::move(text), colour, size, align, bold);
    s.stroke = halo;
    // The stroke is centred on the letters' outlines, so 1.5 of its 3 pixels show outside them.
    s.width = 3;
    return s;
}

// Appends two shapes, the shaft and then the head, or none when a and b coincide.
void Arrow(std::vector<Shape>& out, Point a, Point b, Colour colour, double width, double head) {
    double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    // Without a length there is no direction, and the divisions below would be by zero.
    if (l <= 0) return;
    dx /= l;
    dy /= l;
    // The shaft ends where the head begins, so a wide line does not show around the tip. From (0,
    // 0) to (10, 0) with a head of 4, the base is (6, 0) and the head's corners are (6, 2) and (6,
    // -2): as wide as it is long.
    Point base{b.x - dx * head, b.y - dy * head};
    out.push_back(Line({a, base}, colour, width));
    out.push_back(Area({b, {base.x - dy * head * 0.5, base.y + dx * head * 0.5},
                        {base.x + dy * head * 0.5, base.y - dx * head * 0.5}},
                       colour));
}

namespace {

// JSON text written a value at a time: numbers with two decimals, colours
// as [r,g,b,a], strings quoted and escaped.
struct JsonText {
    std::string out;

    void Num(double v) {
        char number[32];
        // JSON has no way to write infinity or NaN, so these become 0.00.
        std::snprintf(number, sizeof number, "%.2f", std::isfinite(v) ? v : 0.0);
        out += number;
    }
    // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict, wrongly)
    // about a sum of strings here.
    void Rgba(const Colour& c) {
        // Widened to int, so that the channels are written as numbers and not as characters.
        const int parts[] = {c.r, c.g, c.b, c.a};
        for (int i = 0; i < 4; ++i) {
            out += i == 0 ? '[' : ',';
            out += std::to_string(parts[i]);
        }
        out += ']';
    }
    void String(const std::string& s) {
        out += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                // Six characters and the closing null fit in the 8.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    void Bool(bool b) { out += b ? "true" : "false"; }
};

// One shape as a JSON object: what every kind has, then its own fields.
void ShapeJson(JsonText& json, const Shape& s) {
    // Indexed by Shape::Kind and Shape::Align, so both tables must keep the order of those enums.
    static const char* kinds[] = {"path", "circle", "text"};
    static const char* aligns[] = {"left", "centre", "right"};
    json.out += "{\"kind\":\"";
    json.out += kinds[s.kind];
    json.out += "\",\"points\":[";
    // Coordinates form one flat list: (1, 2) and (3, 4) give 1.00,2.00,3.00,4.00.
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        if (i) json.out += ',';
        json.Num(s.points[i].x);
        json.out += ',';
        json.Num(s.points[i].y);
    }
    json.out += "],\"fill\":";
    json.Rgba(s.fill);
    json.out += ",\"stroke\":";
    json.Rgba(s.stroke);
    json.out += ",\"width\":";
    json.Num(s.width);
    if (s.kind == Shape::Path) {
        json.out += ",\"closed\":";
        json.Bool(s.closed);
        json.out += ",\"dashed\":";
        json.Bool(s.dashed);
    } else if (s.kind == Shape::Circle) {
        json.out += ",\"radius\":";
        json.Num(s.radius);
    } else {
        json.out += ",\"text\":";
        json.String(s.text);
        json.out += ",\"size\":";
        json.Num(s.size);
        json.out += std::string(",\"align\":\"") + aligns[s.align] + "\"";
        json.out += ",\"bold\":";
        json.Bool(s.bold);
    }
    json.out += '}';
}

}  // namespace

std::string ToJson(const Picture& picture) {
    JsonText json;
    json.out += "{\"width\":" + std::to_string(picture.width) + ",\"height\":" + std::to_string(picture.height) +
                ",\"background\":";
    json.Rgba(picture.background);
    json.out += ",\"shapes\":[";
    bool firstShape = true;
    for (const Shape& s : picture.shapes) {
        // Commas go only between shapes, so a picture without any gives an empty array.
        if (!firstShape) json.out += ',';
        firstShape = false;
        ShapeJson(json, s);
    }
    json.out += "]}";
    return json.out;
}

}  // namespace drawing
