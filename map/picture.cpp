#include "map/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets/palette.h"
#include "assets/texture_library.h"
#include "platform/host.h"

namespace frontend {

namespace {

constexpr double TopBand = 40;     // the status lines
constexpr double BottomBand = 58;  // the legend
constexpr double Margin = 22;      // around the level, inside the map area
constexpr double MarkerRoom = 14;  // more around the eye and the camera
constexpr double FrontBand = 6;  // how far the seen side's glow reaches

MapColour WithAlpha(MapColour c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

MapShape Line(std::vector<MapPoint> points, MapColour colour, double width, bool dashed = false) {
    MapShape s;
    s.kind = MapShape::Path;
    s.points = std::move(points);
    s.stroke = colour;
    s.width = width;
    s.dashed = dashed;
    return s;
}

MapShape Area(std::vector<MapPoint> points, MapColour fill) {
    MapShape s;
    s.kind = MapShape::Path;
    s.points = std::move(points);
    s.closed = true;
    s.fill = fill;
    return s;
}

MapShape Dot(MapPoint centre, double radius, MapColour fill, MapColour stroke = {0, 0, 0, 0}, double width = 0) {
    MapShape s;
    s.kind = MapShape::Circle;
    s.points = {centre};
    s.radius = radius;
    s.fill = fill;
    s.stroke = stroke;
    s.width = width;
    return s;
}

MapShape Label(MapPoint at, std::string text, MapColour colour, double size = 11,
               MapShape::Align align = MapShape::Left, bool bold = false) {
    MapShape s;
    s.kind = MapShape::Text;
    s.points = {at};
    s.text = std::move(text);
    s.fill = colour;
    s.size = size;
    s.align = align;
    s.bold = bold;
    return s;
}

// A label readable over anything: a halo of the ground's colour under it.
MapShape HaloLabel(MapPoint at, std::string text, MapColour colour, MapColour halo, double size = 11,
                   MapShape::Align align = MapShape::Left, bool bold = false) {
    MapShape s = Label(at, std::move(text), colour, size, align, bold);
    s.stroke = halo;
    s.width = 3;
    return s;
}

// An arrow from a to b, its head at b.
void Arrow(std::vector<MapShape>& out, MapPoint a, MapPoint b, MapColour colour, double width, double head) {
    double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l <= 0) return;
    dx /= l;
    dy /= l;
    MapPoint base{b.x - dx * head, b.y - dy * head};
    out.push_back(Line({a, base}, colour, width));
    out.push_back(Area({b, {base.x - dy * head * 0.5, base.y + dx * head * 0.5},
                        {base.x + dy * head * 0.5, base.y - dx * head * 0.5}},
                       colour));
}

// Walls joined end to start, as the level's rings are: a chain of wall
// numbers, closed when the last one ends where the first begins.
struct Chain {
    std::vector<int> walls;
    bool closed = false;
};

bool Same(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

std::vector<Chain> Chains(const MapGeometry& map) {
    const auto& walls = map.walls;
    std::vector<bool> taken(walls.size(), false);
    auto next = [&](std::size_t i) -> int {
        for (std::size_t j = 0; j < walls.size(); ++j)
            if (!taken[j] && Same(walls[j].from, walls[i].to)) return static_cast<int>(j);
        return -1;
    };
    auto previous = [&](std::size_t i) -> int {
        for (std::size_t j = 0; j < walls.size(); ++j)
            if (!taken[j] && j != i && Same(walls[j].to, walls[i].from)) return static_cast<int>(j);
        return -1;
    };
    std::vector<Chain> chains;
    for (std::size_t first = 0; first < walls.size(); ++first) {
        if (taken[first]) continue;
        // Back to where an open chain starts, then forward to its end.
        std::size_t start = first;
        std::vector<bool> seen(walls.size(), false);
        seen[start] = true;
        for (int p = previous(start); p >= 0 && !seen[p]; p = previous(start)) {
            start = static_cast<std::size_t>(p);
            seen[start] = true;
        }
        Chain chain;
        std::size_t at = start;
        taken[at] = true;
        chain.walls.push_back(static_cast<int>(at));
        for (int n = next(at); n >= 0; n = next(at)) {
            at = static_cast<std::size_t>(n);
            taken[at] = true;
            chain.walls.push_back(n);
        }
        chain.closed = chain.walls.size() > 1 && Same(walls[at].to, walls[start].from);
        chains.push_back(std::move(chain));
    }
    return chains;
}

// The glow on the side a chain of walls is seen from: a strong band along
// the walls and a fainter one beyond. Where two walls meet, the band's edge
// turns by the average of their normals, so that it runs on without gaps.
// points are the chain's corners in pixels, normals the unit world normals
// there; a closed chain's last corner is its first.
void FrontGlow(std::vector<MapShape>& out, const std::vector<MapPoint>& points, const std::vector<MapPoint>& normals,
               MapColour c) {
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

// The legend's names of the walls that carry each texture.
std::array<std::string, 5> TextureNames(const MapGeometry& map) {
    std::array<std::vector<int>, 5> groups;  // 0 the room, 1-4 the pillars
    for (const MapWall& w : map.walls) {
        if (w.texture < 0 || w.texture > 4) continue;
        int group = w.number <= 32 ? 0 : w.number <= 80 ? (w.number - 33) / 16 + 1 : 4;
        auto& g = groups[w.texture];
        if (std::find(g.begin(), g.end(), group) == g.end()) g.push_back(group);
    }
    std::array<std::string, 5> names;
    for (int t = 0; t < 5; ++t) {
        std::string room, pillars;
        int pillarCount = 0;
        for (int group : groups[t]) {
            if (group == 0) {
                room = "room";
            } else {
                pillars += (pillarCount++ ? ", " : "") + std::to_string(group);
            }
        }
        std::string name = room;
        if (pillarCount) name += (room.empty() ? "" : ", ") + std::string(pillarCount > 1 ? "pillars " : "pillar ") + pillars;
        names[t] = name;
    }
    return names;
}

}  // namespace

std::array<MapColour, 5> TextureColours() {
    std::array<MapColour, 5> colours;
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
    MapPicture pic;
    pic.width = width;
    pic.height = height;
    pic.background = style.background;
    pic.areaLeft = 0;
    pic.areaTop = TopBand;
    pic.areaRight = width;
    pic.areaBottom = std::max(TopBand + 1, height - BottomBand);

    // What must fit: the level, and the eye and the camera with room for
    // their markers (found at the scale that fits them without it).
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    auto take = [&](MapPoint p, double pad, bool first) {
        minX = first ? p.x - pad : std::min(minX, p.x - pad);
        maxX = first ? p.x + pad : std::max(maxX, p.x + pad);
        minY = first ? p.y - pad : std::min(minY, p.y - pad);
        maxY = first ? p.y + pad : std::max(maxY, p.y + pad);
    };
    double areaW = std::max(pic.areaRight - pic.areaLeft - 2 * Margin, 1.0);
    double areaH = std::max(pic.areaBottom - pic.areaTop - 2 * Margin, 1.0);
    for (double pad : {0.0, 1.0}) {
        double worldPad = pad * MarkerRoom / pic.scale;
        take(map.eye, worldPad, true);
        take(map.camera, worldPad, false);
        for (const MapWall& w : map.walls) {
            take(w.from, 0, false);
            take(w.to, 0, false);
        }
        double spanX = std::max(maxX - minX, 1.0), spanY = std::max(maxY - minY, 1.0);
        pic.scale = std::min(areaW / spanX, areaH / spanY);
    }
    pic.originX = (pic.areaLeft + pic.areaRight) / 2 - (minX + maxX) / 2 * pic.scale;
    pic.originY = (pic.areaTop + pic.areaBottom) / 2 + (minY + maxY) / 2 * pic.scale;

    auto& out = pic.shapes;
    auto px = [&](MapPoint p) { return pic.ToPixel(p); };
    MapPoint eye = px(map.eye);
    MapPoint camera = px(map.camera);

    // The walls' rings: seen from inside (clockwise on the map, as the
    // room) they enclose floor; seen from outside (as the pillars) they are
    // solid, filled with their texture's colour.
    std::vector<Chain> chains = Chains(map);
    for (const Chain& chain : chains) {
        if (!chain.closed || chain.walls.size() < 3) continue;
        std::vector<MapPoint> ring;
        double area = 0;
        for (int i : chain.walls) {
            const MapWall& w = map.walls[i];
            ring.push_back(px(w.from));
            area += w.from.x * w.to.y - w.to.x * w.from.y;
        }
        MapColour solid = WithAlpha(style.texture[map.walls[chain.walls[0]].texture % 5], 140);
        out.push_back(Area(std::move(ring), area < 0 ? style.floor : solid));
    }

    // What the eye sees: fans from the eye to the seen points, one per run
    // of columns that show a wall.
    for (int x = 0; x < MapColumns;) {
        if (map.depth[x] == 32767) {
            ++x;
            continue;
        }
        std::vector<MapPoint> fan{eye};
        for (; x < MapColumns && map.depth[x] != 32767; ++x) fan.push_back(px(map.seen[x]));
        out.push_back(Area(std::move(fan), style.seenArea));
    }

    // The view cone: the rays of the first and last column, out to the edge
    // of the map.
    for (MapPoint dir : {map.coneLeft, map.coneRight}) {
        double dx = dir.x, dy = -dir.y, t = 1e18;
        if (dx > 0) t = std::min(t, (pic.areaRight - eye.x) / dx);
        if (dx < 0) t = std::min(t, (pic.areaLeft - eye.x) / dx);
        if (dy > 0) t = std::min(t, (pic.areaBottom - eye.y) / dy);
        if (dy < 0) t = std::min(t, (pic.areaTop - eye.y) / dy);
        if (t > 0 && t < 1e17) out.push_back(Line({eye, {eye.x + dx * t, eye.y + dy * t}}, style.cone, 1.2));
    }

    // Walls that own a column: a halo under them.
    for (const MapWall& w : map.walls)
        if (w.columns > 0) {
            MapShape halo = Line({px(w.from), px(w.to)}, style.highlight, 8);
            out.push_back(halo);
        }
    // Every chain of walls of one texture: its seen side as a glow, then
    // the walls themselves; those in view a little wider.
    for (const Chain& chain : chains) {
        // Split where the texture changes.
        for (std::size_t begin = 0; begin < chain.walls.size();) {
            int texture = map.walls[chain.walls[begin]].texture;
            std::size_t end = begin;
            while (end < chain.walls.size() && map.walls[chain.walls[end]].texture == texture) ++end;
            bool closed = chain.closed && begin == 0 && end == chain.walls.size();
            std::vector<MapPoint> points, normals;
            for (std::size_t k = begin; k <= end; ++k) {
                if (k == end && closed) {
                    points.push_back(points.front());
                    normals.push_back(normals.front());
                    break;
                }
                const MapWall& here = map.walls[chain.walls[std::min(k, end - 1)]];
                MapPoint corner = k == end ? here.to : here.from;
                // The normals of the walls on either side of the corner.
                MapPoint n = here.front;
                bool hasBefore = k > begin || closed;
                if (hasBefore && k < end) {
                    const MapWall& before = map.walls[chain.walls[k > begin ? k - 1 : end - 1]];
                    double x = before.front.x + here.front.x, y = before.front.y + here.front.y, l = std::hypot(x, y);
                    if (l > 1e-6) n = {x / l, y / l};
                }
                points.push_back(px(corner));
                normals.push_back(n);
            }
            MapColour c = style.texture[texture % 5];
            FrontGlow(out, points, normals, c);
            MapShape line = Line(std::move(points), c, 1.8);
            out.push_back(std::move(line));
            begin = end;
        }
    }
    for (const MapWall& w : map.walls)
        if (w.columns > 0) out.push_back(Line({px(w.from), px(w.to)}, style.texture[w.texture % 5], 2.6));

    // The seen points, joined along each wall.
    for (int x = 0; x < MapColumns;) {
        if (map.depth[x] == 32767) {
            ++x;
            continue;
        }
        int owner = map.owner[x];
        std::vector<MapPoint> run;
        for (; x < MapColumns && map.depth[x] != 32767 && map.owner[x] == owner; ++x) run.push_back(px(map.seen[x]));
        if (run.size() == 1)
            out.push_back(Dot(run[0], 1.4, style.outline));
        else
            out.push_back(Line(std::move(run), style.outline, 1.6));
    }

    // The camera, the eye and the way it looks.
    MapColour dark = style.background;
    out.push_back(Line({eye, camera}, WithAlpha(style.camera, 200), 1.2, true));
    out.push_back(Dot(camera, 3.5, dark, style.camera, 2));
    MapPoint ahead{eye.x + map.forward.x * 22, eye.y - map.forward.y * 22};
    Arrow(out, eye, ahead, style.eye, 2.2, 8);
    out.push_back(Dot(eye, 4.5, style.eye, dark, 1.5));
    double apart = std::hypot(camera.x - eye.x, camera.y - eye.y);
    // The labels go beside the markers, away from the line that joins them.
    bool cameraRight = map.forward.x <= 0.3;
    if (apart >= 16)
        out.push_back(HaloLabel({camera.x + (cameraRight ? 8 : -8), camera.y + 4}, "camera", style.camera, dark, 11,
                                cameraRight ? MapShape::Left : MapShape::Right));
    // Below the eye, or above it when its arrow points down.
    MapPoint under{eye.x, map.forward.y < -0.5 ? eye.y - 9 : eye.y + 18};
    out.push_back(HaloLabel(under, "eye", style.eye, dark, 11, MapShape::Centre, true));

    // Seen from far away the level is small: it is named.
    {
        double left = 1e18, right = -1e18, top = 1e18, bottom = -1e18;
        for (const MapWall& w : map.walls)
            for (MapPoint p : {px(w.from), px(w.to)}) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
        double y = bottom + 14 <= pic.areaBottom - 2 ? bottom + 14 : top - 5;
        if (right - left < 120)
            out.push_back(HaloLabel({(left + right) / 2, y}, "the room", style.text, dark, 11, MapShape::Centre));
    }

    // North, and a scale bar of a round length.
    {
        double x = pic.areaRight - 26, top = pic.areaTop + 10;
        Arrow(out, {x, top + 30}, {x, top}, style.text, 1.6, 7);
        out.push_back(HaloLabel({x, top + 44}, "N", style.text, dark, 12, MapShape::Centre, true));
        out.push_back(HaloLabel({x, top + 56}, "+y", style.mutedText, dark, 10, MapShape::Centre));
    }
    {
        // 1, 2 or 5 times a power of ten, at least 60 pixels long.
        double length = 1;
        for (double decade = 1; length * pic.scale < 60 && decade < 1e13; decade *= 10)
            for (double m : {1.0, 2.0, 5.0}) {
                length = m * decade;
                if (length * pic.scale >= 60) break;
            }
        double len = length * pic.scale, x = pic.areaLeft + 14, y = pic.areaBottom - 10;
        out.push_back(Line({{x, y - 4}, {x, y}, {x + len, y}, {x + len, y - 4}}, style.text, 1.4));
        out.push_back(HaloLabel({x + len / 2, y - 6}, Number(length) + " units", style.text, dark, 10, MapShape::Centre));
    }

    // The status lines.
    out.push_back(Area({{0, 0}, {double(width), 0}, {double(width), TopBand}, {0, TopBand}}, style.panel));
    out.push_back(Label({8, 16},
                        "eye (" + Number(map.eye.x) + ", " + Number(map.eye.y) + ")   camera " +
                            Format("(%.1f, %.1f)", map.camera.x, map.camera.y) + "   heading " +
                            std::to_string(map.heading) + "/2048, facing " + Compass(map.heading),
                        style.text, 12));
    bool lost = map.where.kind != MapWhere::Room;
    bool empty = map.drawnColumns == 0;
    std::string shows = std::to_string(map.ownerWalls) + (map.ownerWalls == 1 ? " wall, " : " walls, ") +
                        std::to_string(map.drawnColumns) + "/640 columns";
    out.push_back(Label({double(width) - 8, 16}, shows, empty ? style.warning : style.mutedText, 11, MapShape::Right));
    std::string where = DescribeWhere(map);
    if (empty) {
        // Walls in the cone but all beyond what a 16-bit depth holds are
        // not drawn either.
        bool inCone = false, near = false;
        double half = std::cos(30.1 / 180 * 3.14159265358979323846);
        for (const MapWall& w : map.walls)
            for (MapPoint p : {w.from, w.to}) {
                double dx = p.x - map.eye.x, dy = p.y - map.eye.y, d = std::hypot(dx, dy);
                double ahead = dx * map.forward.x + dy * map.forward.y;
                if (d > 0 && ahead > half * d) inCone = true;
                if (ahead > 0 && ahead - 554 < 32767) near = true;
            }
        if (inCone && !near)
            where = "far outside: walls this far ahead (depth over 32767) are not drawn";
        else
            where += lost ? "; nothing in view" : "; nothing in view: the screen is empty";
    }
    out.push_back(Label({8, 33}, where, lost || empty ? style.warning : style.mutedText, lost ? 12 : 11));

    // The legend.
    double top = height - BottomBand;
    out.push_back(Area({{0, top}, {double(width), top}, {double(width), double(height)}, {0, double(height)}}, style.panel));
    // The textures' names grow to the right; the other rows take quarters.
    double fit = width / 640.0;
    const double textureColumns[] = {8, 142 * fit, 296 * fit, 450 * fit};
    auto columnX = [&](int col, int row) { return row == 0 ? textureColumns[col] : 8 + col * width / 4.0; };
    double column = width / 4.0;
    auto rowY = [&](int row) { return top + 15 + row * 16; };
    auto text = [&](int col, int row, std::string s) {
        out.push_back(Label({columnX(col, row) + 28, rowY(row)}, std::move(s), style.text, 11));
    };
    std::array<std::string, 5> names = TextureNames(map);
    int col = 0;
    for (int t = 0; t < 5 && col < 4; ++t) {
        if (names[t].empty()) continue;
        double x = columnX(col, 0), y = rowY(0) - 1;
        FrontGlow(out, {{x, y}, {x + 22, y}}, {{0, 1}, {0, 1}}, style.texture[t]);
        out.push_back(Line({{x, y}, {x + 22, y}}, style.texture[t], 1.8));
        text(col, 0, names[t] + " (texture " + std::to_string(t) + ")");
        ++col;
    }
    {
        double x = 8, y = rowY(1) - 4;
        out.push_back(Line({{x, y}, {x + 22, y}}, style.highlight, 8));
        out.push_back(Line({{x, y}, {x + 22, y}}, style.texture[0], 2.6));
        text(0, 1, "wall in view now");
        x = 8 + column;
        FrontGlow(out, {{x, y + 3}, {x + 22, y + 3}}, {{0, 1}, {0, 1}}, style.texture[0]);
        out.push_back(Line({{x, y + 3}, {x + 22, y + 3}}, style.texture[0], 1.8));
        text(1, 1, "pale side: seen from");
        x = 8 + 2 * column;
        out.push_back(Line({{x, y + 4}, {x + 22, y - 5}}, style.cone, 1.2));
        out.push_back(Line({{x, y + 4}, {x + 22, y + 6}}, style.cone, 1.2));
        text(2, 1, "view cone, 60\u00b0");
        x = 8 + 3 * column;
        out.push_back(Area({{x, y + 5}, {x + 22, y - 4}, {x + 22, y + 6}}, WithAlpha(style.outline, 70)));
        out.push_back(Line({{x + 22, y - 4}, {x + 22, y + 6}}, style.outline, 1.6));
        text(3, 1, "what the eye sees");
    }
    {
        double y = rowY(2) - 4;
        out.push_back(Dot({19, y}, 4.5, style.eye, dark, 1.5));
        text(0, 2, "eye: view from here");
        out.push_back(Dot({8 + column + 11, y}, 3.5, dark, style.camera, 2));
        text(1, 2, "camera: keys move it");
        out.push_back(Label({8 + 2 * column, rowY(2)}, "Walls show only from their pale side.", style.mutedText, 11));
    }
    return pic;
}

std::string MapPictureToJson(const MapPicture& picture) {
    std::string out;
    char number[32];
    auto num = [&](double v) {
        std::snprintf(number, sizeof number, "%.2f", std::isfinite(v) ? v : 0.0);
        out += number;
    };
    auto colour = [&](const MapColour& c) {
        out += "[" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
               std::to_string(c.a) + "]";
    };
    auto string = [&](const std::string& s) {
        out += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                std::snprintf(number, sizeof number, "\\u%04x", c);
                out += number;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    };
    out += "{\"width\":" + std::to_string(picture.width) + ",\"height\":" + std::to_string(picture.height) +
           ",\"background\":";
    colour(picture.background);
    out += ",\"shapes\":[";
    bool firstShape = true;
    for (const MapShape& s : picture.shapes) {
        if (!firstShape) out += ',';
        firstShape = false;
        static const char* kinds[] = {"path", "circle", "text"};
        static const char* aligns[] = {"left", "centre", "right"};
        out += "{\"kind\":\"";
        out += kinds[s.kind];
        out += "\",\"points\":[";
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            if (i) out += ',';
            num(s.points[i].x);
            out += ',';
            num(s.points[i].y);
        }
        out += "],\"fill\":";
        colour(s.fill);
        out += ",\"stroke\":";
        colour(s.stroke);
        out += ",\"width\":";
        num(s.width);
        if (s.kind == MapShape::Path) {
            out += std::string(",\"closed\":") + (s.closed ? "true" : "false");
            out += std::string(",\"dashed\":") + (s.dashed ? "true" : "false");
        } else if (s.kind == MapShape::Circle) {
            out += ",\"radius\":";
            num(s.radius);
        } else {
            out += ",\"text\":";
            string(s.text);
            out += ",\"size\":";
            num(s.size);
            out += std::string(",\"align\":\"") + aligns[s.align] + "\"";
            out += std::string(",\"bold\":") + (s.bold ? "true" : "false");
        }
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace frontend
