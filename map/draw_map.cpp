#include "map/draw_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets/palette.h"
#include "assets/texture_library.h"
#include "platform/arith.h"
#include "platform/host.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"

namespace map {

namespace {

using drawing::Area;
using drawing::Arrow;
using drawing::Dot;
using drawing::HaloLabel;
using drawing::Label;
using drawing::Line;
using drawing::WithAlpha;

constexpr double TopBand = 40;     // the status lines
constexpr double BottomBand = 58;  // the legend
constexpr double Margin = 22;      // around the level, inside the map area
constexpr double MarkerRoom = 14;  // more around the eye and the camera
constexpr double FrontBand = 6;  // how far the seen side's glow reaches

// The glow on the side a chain of walls is seen from: a strong band along
// the walls and a fainter one beyond. Where two walls meet, the band's edge
// turns by the average of their normals, so that it runs on without gaps.
// points are the chain's corners in pixels, normals the unit world normals
// there; a closed chain's last corner is its first.
void FrontGlow(std::vector<drawing::Shape>& out, const std::vector<MapPoint>& points, const std::vector<MapPoint>& normals,
               drawing::Colour c) {
    auto strip = [&](double from, double to, std::uint8_t alpha) {
        std::vector<MapPoint> area;
        for (std::size_t i = 0; i < points.size(); ++i)
            area.push_back({points[i].x + normals[i].x * from, points[i].y - normals[i].y * from});
        for (std::size_t i = points.size(); i-- > 0;)
            area.push_back({points[i].x + normals[i].x * to, points[i].y - normals[i].y * to});
        out.push_back(Area(std::move(area), WithAlpha(c, alpha)));
    };
    strip(0, FrontBand * 0.45, 150);
    strip(FrontBand * 0.45, FrontBand, 55);
}

// The 16 points of the compass for a heading (0 north, 512 east).
const char* Compass(std::int32_t heading) {
    static const char* names[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                  "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    return names[((heading + 64) / 128) % 16];
}

std::string Format(const char* format, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Number(double v) {
    // Whole numbers without a fraction; huge ones in full.
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", v == 0 ? 0.0 : v);
    return text;
}

// A legend name for the walls of a texture: "room", "pillar 2", "room,
// pillars 1, 3", "rooms, 12 pillars, walls" (rings are indices of
// map.rings; -1 stands for the walls in no ring).
std::string RingsName(const MapGeometry& map, const std::vector<int>& rings) {
    int roomRings = 0;
    for (const MapRing& r : map.rings) roomRings += r.room;
    std::string room, pillars;
    int pillarCount = 0;
    bool loose = false;
    for (int ring : rings) {
        if (ring < 0) {
            loose = true;
        } else if (map.rings[ring].room) {
            room = roomRings > 1 ? "rooms" : "room";
        } else {
            pillars += (pillarCount++ ? ", " : "") + std::to_string(map.rings[ring].pillar);
        }
    }
    std::string name = room;
    if (pillarCount > 4) pillars = std::to_string(pillarCount) + " pillars";
    else if (pillarCount) pillars = std::string(pillarCount > 1 ? "pillars " : "pillar ") + pillars;
    if (pillarCount) name += (name.empty() ? "" : ", ") + pillars;
    if (loose) name += name.empty() ? "walls" : ", walls";
    return name;
}

// The legend's names of the walls that carry each texture.
std::array<std::string, 5> TextureNames(const MapGeometry& map) {
    std::array<std::vector<int>, 5> rings;  // by texture, in the order first met
    for (const MapWall& w : map.walls) {
        if (w.texture < 0 || w.texture > 4) continue;
        auto& r = rings[w.texture];
        if (std::find(r.begin(), r.end(), w.ring) == r.end()) r.push_back(w.ring);
    }
    std::array<std::string, 5> names;
    for (int t = 0; t < 5; ++t) names[t] = RingsName(map, rings[t]);
    return names;
}

// The smallest box that holds the points it is given, each with room around
// it; the first point starts it afresh.
struct Bounds {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    void Take(MapPoint p, double pad, bool first) {
        minX = first ? p.x - pad : std::min(minX, p.x - pad);
        maxX = first ? p.x + pad : std::max(maxX, p.x + pad);
        minY = first ? p.y - pad : std::min(minY, p.y - pad);
        maxY = first ? p.y + pad : std::max(maxY, p.y + pad);
    }
};

// The picture's bands and where the level goes in it: fitted with a margin
// into the part between the status lines and the legend, and widened to
// hold the eye and the camera with room for their markers (found at the
// scale that fits them without it).
MapPicture LayOut(const MapGeometry& map, drawing::Colour background, int width, int height) {
    MapPicture pic;
    pic.width = width;
    pic.height = height;
    pic.background = background;
    pic.areaLeft = 0;
    pic.areaTop = TopBand;
    pic.areaRight = width;
    pic.areaBottom = std::max(TopBand + 1, height - BottomBand);

    Bounds box;
    double areaW = std::max(pic.areaRight - pic.areaLeft - 2 * Margin, 1.0);
    double areaH = std::max(pic.areaBottom - pic.areaTop - 2 * Margin, 1.0);
    for (double pad : {0.0, 1.0}) {
        double worldPad = pad * MarkerRoom / pic.scale;
        box.Take(map.eye, worldPad, true);
        box.Take(map.camera, worldPad, false);
        for (const MapWall& w : map.walls) {
            box.Take(w.from, 0, false);
            box.Take(w.to, 0, false);
        }
        double spanX = std::max(box.maxX - box.minX, 1.0), spanY = std::max(box.maxY - box.minY, 1.0);
        pic.scale = std::min(areaW / spanX, areaH / spanY);
    }
    pic.originX = (pic.areaLeft + pic.areaRight) / 2 - (box.minX + box.maxX) / 2 * pic.scale;
    pic.originY = (pic.areaTop + pic.areaBottom) / 2 + (box.minY + box.maxY) / 2 * pic.scale;
    return pic;
}

// What each step of DrawMap reads and where it draws: the map and its
// style, the picture laid out for it, and the eye and the camera in pixels.
struct Canvas {
    const MapGeometry& map;
    const MapStyle& style;
    MapPicture& pic;
    std::vector<drawing::Shape>& out;
    MapPoint eye, camera;

    Canvas(const MapGeometry& m, const MapStyle& s, MapPicture& p)
        : map(m), style(s), pic(p), out(p.shapes), eye(p.ToPixel(m.eye)), camera(p.ToPixel(m.camera)) {}
    MapPoint Px(MapPoint world) const { return pic.ToPixel(world); }
};

// The walls' rings: seen from inside (clockwise on the map, as the room)
// they enclose floor; seen from outside (as the pillars) they are solid,
// filled with their texture's colour.
void DrawRingAreas(Canvas& c, const std::vector<WallChain>& chains) {
    for (const WallChain& chain : chains) {
        if (!chain.closed || chain.walls.size() < 3) continue;
        std::vector<MapPoint> ring;
        double area = 0;
        for (int i : chain.walls) {
            const MapWall& w = c.map.walls[i];
            ring.push_back(c.Px(w.from));
            area += w.from.x * w.to.y - w.to.x * w.from.y;
        }
        drawing::Colour solid = WithAlpha(c.style.texture[c.map.walls[chain.walls[0]].texture % 5], 140);
        c.out.push_back(Area(std::move(ring), area < 0 ? c.style.floor : solid));
    }
}

// Calls run(first, end) for each run of columns first to end - 1 that show
// a wall; with byOwner, for each run that shows one wall.
template <typename Run>
void ForEachSeenRun(const MapGeometry& map, bool byOwner, Run run) {
    for (int x = 0; x < MapColumns;) {
        if (map.depth[x] == EmptyDepth) {
            ++x;
            continue;
        }
        int first = x, owner = map.owner[x];
        while (x < MapColumns && map.depth[x] != EmptyDepth && (!byOwner || map.owner[x] == owner)) ++x;
        run(first, x);
    }
}

// What the eye sees: fans from the eye to the seen points, one per run of
// columns that show a wall.
void DrawSeenFans(Canvas& c) {
    ForEachSeenRun(c.map, false, [&](int first, int end) {
        std::vector<MapPoint> fan{c.eye};
        for (int x = first; x < end; ++x) fan.push_back(c.Px(c.map.seen[x]));
        c.out.push_back(Area(std::move(fan), c.style.seenArea));
    });
}

// The view cone: the rays of the first and last column, out to the edge of
// the map.
void DrawViewCone(Canvas& c) {
    MapPoint eye = c.eye;
    for (MapPoint dir : {c.map.coneLeft, c.map.coneRight}) {
        double dx = dir.x, dy = -dir.y, t = 1e18;
        if (dx > 0) t = std::min(t, (c.pic.areaRight - eye.x) / dx);
        if (dx < 0) t = std::min(t, (c.pic.areaLeft - eye.x) / dx);
        if (dy > 0) t = std::min(t, (c.pic.areaBottom - eye.y) / dy);
        if (dy < 0) t = std::min(t, (c.pic.areaTop - eye.y) / dy);
        if (t > 0 && t < 1e17) c.out.push_back(Line({eye, {eye.x + dx * t, eye.y + dy * t}}, c.style.cone, 1.2));
    }
}

// Walls that own a column: a halo under them.
void DrawViewHalos(Canvas& c) {
    for (const MapWall& w : c.map.walls)
        if (w.columns > 0) c.out.push_back(Line({c.Px(w.from), c.Px(w.to)}, c.style.highlight, 8));
}

// Where the run of one texture that starts at a chain's wall begin ends.
std::size_t TextureRunEnd(const MapGeometry& map, const WallChain& chain, std::size_t begin) {
    int texture = map.walls[chain.walls[begin]].texture;
    std::size_t end = begin;
    while (end < chain.walls.size() && map.walls[chain.walls[end]].texture == texture) ++end;
    return end;
}

// The corners of a chain's walls begin to end - 1 in pixels and the unit
// world normal at each, for FrontGlow: where two walls meet, the average of
// theirs. A closed run's last corner is its first.
void RunCorners(const Canvas& c, const WallChain& chain, std::size_t begin, std::size_t end, bool closed,
                std::vector<MapPoint>& points, std::vector<MapPoint>& normals) {
    const auto& walls = c.map.walls;
    for (std::size_t k = begin; k <= end; ++k) {
        if (k == end && closed) {
            points.push_back(points.front());
            normals.push_back(normals.front());
            break;
        }
        const MapWall& here = walls[chain.walls[std::min(k, end - 1)]];
        MapPoint corner = k == end ? here.to : here.from;
        // The normals of the walls on either side of the corner.
        MapPoint n = here.front;
        bool hasBefore = k > begin || closed;
        if (hasBefore && k < end) {
            const MapWall& before = walls[chain.walls[k > begin ? k - 1 : end - 1]];
            double x = before.front.x + here.front.x, y = before.front.y + here.front.y, l = std::hypot(x, y);
            if (l > 1e-6) n = {x / l, y / l};
        }
        points.push_back(c.Px(corner));
        normals.push_back(n);
    }
}

// Every chain of walls, split where the texture changes: its seen side as
// a glow, then the walls themselves.
void DrawWallChains(Canvas& c, const std::vector<WallChain>& chains) {
    for (const WallChain& chain : chains) {
        for (std::size_t begin = 0; begin < chain.walls.size();) {
            int texture = c.map.walls[chain.walls[begin]].texture;
            std::size_t end = TextureRunEnd(c.map, chain, begin);
            bool closed = chain.closed && begin == 0 && end == chain.walls.size();
            std::vector<MapPoint> points, normals;
            RunCorners(c, chain, begin, end, closed, points, normals);
            drawing::Colour colour = c.style.texture[texture % 5];
            FrontGlow(c.out, points, normals, colour);
            c.out.push_back(Line(std::move(points), colour, 1.8));
            begin = end;
        }
    }
}

// The walls in view once more, a little wider.
void DrawWallsInView(Canvas& c) {
    for (const MapWall& w : c.map.walls)
        if (w.columns > 0) c.out.push_back(Line({c.Px(w.from), c.Px(w.to)}, c.style.texture[w.texture % 5], 2.6));
}

// The seen points, joined along each wall.
void DrawSeenOutline(Canvas& c) {
    ForEachSeenRun(c.map, true, [&](int first, int end) {
        std::vector<MapPoint> run;
        for (int x = first; x < end; ++x) run.push_back(c.Px(c.map.seen[x]));
        if (run.size() == 1)
            c.out.push_back(Dot(run[0], 1.4, c.style.outline));
        else
            c.out.push_back(Line(std::move(run), c.style.outline, 1.6));
    });
}

// The camera, the eye and the way it looks, and their labels.
void DrawEyeAndCamera(Canvas& c) {
    const MapStyle& style = c.style;
    MapPoint eye = c.eye, camera = c.camera, forward = c.map.forward;
    drawing::Colour dark = style.background;
    c.out.push_back(Line({eye, camera}, WithAlpha(style.camera, 200), 1.2, true));
    c.out.push_back(Dot(camera, 3.5, dark, style.camera, 2));
    MapPoint ahead{eye.x + forward.x * 22, eye.y - forward.y * 22};
    Arrow(c.out, eye, ahead, style.eye, 2.2, 8);
    c.out.push_back(Dot(eye, 4.5, style.eye, dark, 1.5));
    double apart = std::hypot(camera.x - eye.x, camera.y - eye.y);
    // The labels go beside the markers, away from the line that joins them.
    bool cameraRight = forward.x <= 0.3;
    if (apart >= 16)
        c.out.push_back(HaloLabel({camera.x + (cameraRight ? 8 : -8), camera.y + 4}, "camera", style.camera, dark, 11,
                                  cameraRight ? drawing::Shape::Left : drawing::Shape::Right));
    // Below the eye, or above it when its arrow points down.
    MapPoint under{eye.x, forward.y < -0.5 ? eye.y - 9 : eye.y + 18};
    c.out.push_back(HaloLabel(under, "eye", style.eye, dark, 11, drawing::Shape::Centre, true));
}

// Seen from far away the level is small: it is named.
void DrawLevelName(Canvas& c) {
    double left = 1e18, right = -1e18, top = 1e18, bottom = -1e18;
    for (const MapWall& w : c.map.walls)
        for (MapPoint p : {c.Px(w.from), c.Px(w.to)}) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    double y = bottom + 14 <= c.pic.areaBottom - 2 ? bottom + 14 : top - 5;
    if (right - left < 120)
        c.out.push_back(HaloLabel({(left + right) / 2, y}, c.map.levelName, c.style.text, c.style.background, 11,
                                  drawing::Shape::Centre));
}

// North, top right.
void DrawNorthArrow(Canvas& c) {
    double x = c.pic.areaRight - 26, top = c.pic.areaTop + 10;
    drawing::Colour dark = c.style.background;
    Arrow(c.out, {x, top + 30}, {x, top}, c.style.text, 1.6, 7);
    c.out.push_back(HaloLabel({x, top + 44}, "N", c.style.text, dark, 12, drawing::Shape::Centre, true));
    c.out.push_back(HaloLabel({x, top + 56}, "+y", c.style.mutedText, dark, 10, drawing::Shape::Centre));
}

// A round length for the scale bar: 1, 2 or 5 times a power of ten, at
// least 60 pixels long.
double ScaleBarLength(double scale) {
    double length = 1;
    for (double decade = 1; length * scale < 60 && decade < 1e13; decade *= 10)
        for (double m : {1.0, 2.0, 5.0}) {
            length = m * decade;
            if (length * scale >= 60) break;
        }
    return length;
}

// A scale bar, bottom left.
void DrawScaleBar(Canvas& c) {
    double length = ScaleBarLength(c.pic.scale);
    double len = length * c.pic.scale, x = c.pic.areaLeft + 14, y = c.pic.areaBottom - 10;
    c.out.push_back(Line({{x, y - 4}, {x, y}, {x + len, y}, {x + len, y - 4}}, c.style.text, 1.4));
    c.out.push_back(
        HaloLabel({x + len / 2, y - 6}, Number(length) + " units", c.style.text, c.style.background, 10, drawing::Shape::Centre));
}

// Whether walls lie in the view cone but all of them ahead beyond what a
// 16-bit depth holds, so that none is drawn.
bool AllTooFarAhead(const MapGeometry& map) {
    bool inCone = false, near = false;
    double half = std::cos(30.1 / 180 * PiDouble);
    for (const MapWall& w : map.walls)
        for (MapPoint p : {w.from, w.to}) {
            double dx = p.x - map.eye.x, dy = p.y - map.eye.y, d = std::hypot(dx, dy);
            double ahead = dx * map.forward.x + dy * map.forward.y;
            if (d > 0 && ahead > half * d) inCone = true;
            if (ahead > 0 && ahead + EyeOffset < EmptyDepth) near = true;
        }
    return inCone && !near;
}

// Whether the eye is where the walls cannot be seen from: inside a pillar,
// or outside the rooms.
bool Lost(const MapGeometry& map) { return map.where.kind == MapWhere::Pillar || map.where.kind == MapWhere::Outside; }

// Where the eye is, and why the screen is empty when it is.
std::string WhereLine(const MapGeometry& map) {
    std::string where = DescribeWhere(map);
    if (map.drawnColumns > 0) return where;
    if (AllTooFarAhead(map))
        return "far outside: walls this far ahead (depth over " + std::to_string(EmptyDepth) + ") are not drawn";
    return where + (Lost(map) ? "; nothing in view" : "; nothing in view: the screen is empty");
}

// The status lines: the eye, the camera and the heading; how much the frame
// shows; where the eye is.
void DrawStatusLines(Canvas& c) {
    const MapGeometry& map = c.map;
    const MapStyle& style = c.style;
    double width = c.pic.width;
    c.out.push_back(Area({{0, 0}, {width, 0}, {width, TopBand}, {0, TopBand}}, style.panel));
    c.out.push_back(Label({8, 16},
                          "eye (" + Number(map.eye.x) + ", " + Number(map.eye.y) + ")   camera " +
                              Format("(%.1f, %.1f)", map.camera.x, map.camera.y) + "   heading " +
                              std::to_string(map.heading) + "/2048, facing " + Compass(map.heading),
                          style.text, 12));
    bool lost = Lost(map);
    bool empty = map.drawnColumns == 0;
    std::string shows = std::to_string(map.ownerWalls) + (map.ownerWalls == 1 ? " wall, " : " walls, ") +
                        std::to_string(map.drawnColumns) + "/640 columns";
    // A level of one's own may reach further than the built-in room, and
    // its longer coordinates fill the first line: the count goes below.
    double showsAt = map.builtIn ? 16 : 33;
    c.out.push_back(
        Label({width - 8, showsAt}, shows, empty ? style.warning : style.mutedText, 11, drawing::Shape::Right));
    c.out.push_back(Label({8, 33}, WhereLine(map), lost || empty ? style.warning : style.mutedText, lost ? 12 : 11));
}

// The legend's rows and columns: the textures' names on the first row grow
// to the right; the other rows take quarters of the width. A column's
// sample is 22 pixels wide, its words start 28 pixels in.
struct LegendGrid {
    int width;
    double top;

    double X(int col, int row) const {
        double fit = width / 640.0;
        const double textureColumns[] = {8, 142 * fit, 296 * fit, 450 * fit};
        return row == 0 ? textureColumns[col] : 8 + col * width / 4.0;
    }
    double Y(int row) const { return top + 15 + row * 16; }
};

void LegendText(Canvas& c, const LegendGrid& grid, int col, int row, std::string s) {
    c.out.push_back(Label({grid.X(col, row) + 28, grid.Y(row)}, std::move(s), c.style.text, 11));
}

// The first row: each texture in use, with the walls that carry it.
// All five textures in use share the row in fifths, each named shorter.
void LegendTextures(Canvas& c, const LegendGrid& grid) {
    std::array<std::string, 5> names = TextureNames(c.map);
    const bool all = std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); });
    int col = 0;
    for (int t = 0; t < 5 && col < (all ? 5 : 4); ++t) {
        if (names[t].empty()) continue;
        double x = all ? 8 + col * c.pic.width / 5.0 : grid.X(col, 0), y = grid.Y(0) - 1;
        FrontGlow(c.out, {{x, y}, {x + 22, y}}, {{0, 1}, {0, 1}}, c.style.texture[t]);
        c.out.push_back(Line({{x, y}, {x + 22, y}}, c.style.texture[t], 1.8));
        std::string number = all ? " (" + std::to_string(t) + ")" : " (texture " + std::to_string(t) + ")";
        c.out.push_back(Label({x + 28, grid.Y(0)}, names[t] + number, c.style.text, 11));
        ++col;
    }
}

// The second row: the marks of the walls and of the view.
void LegendViewMarks(Canvas& c, const LegendGrid& grid) {
    const MapStyle& style = c.style;
    double column = c.pic.width / 4.0;
    double x = 8, y = grid.Y(1) - 4;
    c.out.push_back(Line({{x, y}, {x + 22, y}}, style.highlight, 8));
    c.out.push_back(Line({{x, y}, {x + 22, y}}, style.texture[0], 2.6));
    LegendText(c, grid, 0, 1, "wall in view now");
    x = 8 + column;
    FrontGlow(c.out, {{x, y + 3}, {x + 22, y + 3}}, {{0, 1}, {0, 1}}, style.texture[0]);
    c.out.push_back(Line({{x, y + 3}, {x + 22, y + 3}}, style.texture[0], 1.8));
    LegendText(c, grid, 1, 1, "pale side: seen from");
    x = 8 + 2 * column;
    c.out.push_back(Line({{x, y + 4}, {x + 22, y - 5}}, style.cone, 1.2));
    c.out.push_back(Line({{x, y + 4}, {x + 22, y + 6}}, style.cone, 1.2));
    LegendText(c, grid, 2, 1, "view cone, 60\u00b0");
    x = 8 + 3 * column;
    c.out.push_back(Area({{x, y + 5}, {x + 22, y - 4}, {x + 22, y + 6}}, WithAlpha(style.outline, 70)));
    c.out.push_back(Line({{x + 22, y - 4}, {x + 22, y + 6}}, style.outline, 1.6));
    LegendText(c, grid, 3, 1, "what the eye sees");
}

// The third row: the eye and the camera, and how walls are seen.
void LegendMarkers(Canvas& c, const LegendGrid& grid) {
    const MapStyle& style = c.style;
    drawing::Colour dark = style.background;
    double column = c.pic.width / 4.0;
    double y = grid.Y(2) - 4;
    c.out.push_back(Dot({19, y}, 4.5, style.eye, dark, 1.5));
    LegendText(c, grid, 0, 2, "eye: view from here");
    c.out.push_back(Dot({8 + column + 11, y}, 3.5, dark, style.camera, 2));
    LegendText(c, grid, 1, 2, "camera: keys move it");
    c.out.push_back(Label({8 + 2 * column, grid.Y(2)}, "Walls show only from their pale side.", style.mutedText, 11));
}

// The legend, in a panel along the bottom.
void DrawLegend(Canvas& c) {
    double width = c.pic.width, height = c.pic.height;
    double top = c.pic.height - BottomBand;
    c.out.push_back(Area({{0, top}, {width, top}, {width, height}, {0, height}}, c.style.panel));
    LegendGrid grid{c.pic.width, top};
    LegendTextures(c, grid);
    LegendViewMarks(c, grid);
    LegendMarkers(c, grid);
}

}  // namespace

std::array<drawing::Colour, 5> TextureColours() {
    std::array<drawing::Colour, 5> colours;
    for (int t = 0; t < TextureCount; ++t) {
        double sum[3] = {0, 0, 0};
        const u8* texels = TextureLibrary + t * TextureSize * TextureSize;
        for (int i = 0; i < TextureSize * TextureSize; ++i)
            for (int c = 0; c < 3; ++c) sum[c] += pc::DacTo8Bit(Palette[texels[i]][c] & 63);
        double rgb[3];
        for (int c = 0; c < 3; ++c) rgb[c] = sum[c] / (TextureSize * TextureSize);
        // A texture's average is greyer and darker than it looks: its hue
        // is strengthened and it is brightened until its strongest channel
        // reaches 210, so that thin lines on the dark map show it.
        double grey = (rgb[0] + rgb[1] + rgb[2]) / 3, strongest = 0;
        for (double& v : rgb) {
            v = std::clamp(grey + (v - grey) * 1.8, 0.0, 255.0);
            strongest = std::max(strongest, v);
        }
        for (double& v : rgb) v = strongest < 1 ? 200 : std::min(255.0, v * std::max(1.0, 210 / strongest));
        colours[t] = {static_cast<std::uint8_t>(std::lround(rgb[0])), static_cast<std::uint8_t>(std::lround(rgb[1])),
                      static_cast<std::uint8_t>(std::lround(rgb[2]))};
    }
    return colours;
}

MapStyle DefaultMapStyle() {
    MapStyle s;
    s.background = {16, 20, 28};
    s.panel = {30, 35, 46};
    s.floor = {28, 34, 46};
    s.text = {226, 230, 238};
    s.mutedText = {150, 158, 174};
    s.warning = {255, 170, 90};
    s.texture = TextureColours();
    s.highlight = {255, 236, 110, 150};
    s.cone = {110, 190, 255};
    s.seenArea = {255, 236, 110, 38};
    s.outline = {255, 120, 70};
    s.eye = {255, 82, 82};
    s.camera = {120, 230, 255};
    return s;
}

MapPicture DrawMap(const MapGeometry& map, const MapStyle& style, int width, int height) {
    MapPicture pic = LayOut(map, style.background, width, height);
    Canvas c(map, style, pic);
    std::vector<WallChain> chains = WallChains(map);
    // From the ground up: the floor and the pillars, what the eye sees, the
    // walls, the eye and the camera; then the aids to reading the map, and
    // the bands at the top and the bottom over everything.
    DrawRingAreas(c, chains);
    DrawSeenFans(c);
    DrawViewCone(c);
    DrawViewHalos(c);
    DrawWallChains(c, chains);
    DrawWallsInView(c);
    DrawSeenOutline(c);
    DrawEyeAndCamera(c);
    DrawLevelName(c);
    DrawNorthArrow(c);
    DrawScaleBar(c);
    DrawStatusLines(c);
    DrawLegend(c);
    return pic;
}

}  // namespace map
