/*
 * Makes the walls of a closed polygon round an ellipse from text arguments. ParseRing checks the
 * arguments one by one and fills a RingShape; MakeRing checks what depends on several of them
 * together, gets the corners from RingCorner and joins each to the next. A corner is computed once
 * and shared by the two walls that meet there, so the ring closes exactly. The first problem found
 * goes into error, and no walls are returned.
 */
#include "levels/ring.h"

#include <cmath>
#include <cstdlib>

namespace levels {

namespace {

// A whole number within low to high, or nothing with the reason in error.
std::optional<std::int64_t> Argument(const std::string& text, const char* name, std::int64_t low, std::int64_t high,
                                     std::string& error) {
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // With under 12 characters, sign included, v stays below 10^11 and cannot overflow. Empty text
    // and a lone sign fail here too, which keeps text[0] below valid.
    bool ok = i < text.size() && text.size() < 12;
    std::int64_t v = 0;
    for (; ok && i < text.size(); ++i) {
        ok = text[i] >= '0' && text[i] <= '9';
        v = v * 10 + (text[i] - '0');
    }
    if (!ok) {
        error = std::string(name) + " \"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) +
                "\" is not a whole number";
        return std::nullopt;
    }
    if (text[0] == '-') v = -v;
    if (v < low || v > high) {
        error = std::string(name) + " " + text + " is out of range (" + std::to_string(low) + " to " +
                std::to_string(high) + ")";
        return std::nullopt;
    }
    return v;
}

}  // namespace

void RingCorner(const RingShape& ring, int k, std::int32_t& x, std::int32_t& y) {
    // The angle of corner k as BuildLevel forms it: pi k / d, with d half
    // the number of sides.
    long double d = ring.sides / 2.0L;
    long double angle = Pi * k / d;
    // Sine goes with x and cosine with y, so corner 0 is (cx, cy + ry), and with 4 sides corner 1
    // is (cx + rx, cy). Only the offset is rounded: moving the centre does not change the ring's
    // shape.
    x = RoundToI32(ring.rx * std::sin(angle)) + ring.cx;
    y = RoundToI32(ring.ry * std::cos(angle)) + ring.cy;
}

std::optional<std::vector<Wall>> MakeRing(const RingShape& ring, std::string& error) {
    if (ring.sides < 3 || ring.sides > MaxWalls) {
        error = "a ring has 3 to " + std::to_string(MaxWalls) + " sides";
        return std::nullopt;
    }
    // The last wall has the highest column. With USTEP 8 and USPAN 7, 32 sides end at 8 * 31 + 7 =
    // 255 and pass; 33 would reach 263, more than a u8 holds.
    if (ring.ustep && ring.uspan && *ring.ustep * static_cast<std::int64_t>(ring.sides - 1) + *ring.uspan > 255) {
        error = "the texture columns run past 255: USTEP * (SIDES - 1) + USPAN is " +
                std::to_string(*ring.ustep * static_cast<std::int64_t>(ring.sides - 1) + *ring.uspan);
        return std::nullopt;
    }
    std::vector<std::int32_t> xs(ring.sides), ys(ring.sides);
    for (int k = 0; k < ring.sides; ++k) {
        RingCorner(ring, k, xs[k], ys[k]);
        if (std::abs(xs[k]) > CoordinateBound || std::abs(ys[k]) > CoordinateBound) {
            error = "corner " + std::to_string(k) + " (" + std::to_string(xs[k]) + ", " + std::to_string(ys[k]) +
                    ") lies beyond the bound of a level (-" + std::to_string(CoordinateBound) + " to " +
                    std::to_string(CoordinateBound) + ")";
            return std::nullopt;
        }
    }
    std::vector<Wall> walls;
    for (int k = 0; k < ring.sides; ++k) {
        const int next = k + 1 == ring.sides ? 0 : k + 1;
        const std::int32_t x1 = xs[k], y1 = ys[k], x2 = xs[next], y2 = ys[next];
        // Rounding can merge neighbours: at radius 1 with 16 sides, corner 1 lies at (0.38, 0.92)
        // from the centre, which rounds to corner 0's (0, 1).
        if (x1 == x2 && y1 == y2) {
            error = "corners " + std::to_string(k) + " and " + std::to_string(next) +
                    " fall on one point: too many sides for so small a ring";
            return std::nullopt;
        }
        // uspan is read whenever ustep is set, so a shape needs both or neither, as ParseRing
        // fills them.
        int low = ring.ustep ? *ring.ustep * k : 0, high = ring.ustep ? low + *ring.uspan : 127;
        Wall w{};
        // A room's walls go clockwise, from corner k to k + 1; a pillar's
        // the other way round.
        w.X1 = ring.inside ? x1 : x2;
        w.Y1 = ring.inside ? y1 : y2;
        w.X2 = ring.inside ? x2 : x1;
        w.Y2 = ring.inside ? y2 : y1;
        // An outside wall swaps its columns along with its endpoints, so corner k keeps the low
        // one: with 8 and 7, wall 2 runs from 23 at corner 3 to 16 at corner 2.
        w.UStart = static_cast<u8>(ring.inside ? low : high);
        w.UEnd = static_cast<u8>(ring.inside ? high : low);
        w.Texture = static_cast<u8>(ring.texture);
        walls.push_back(w);
    }
    return walls;
}

std::optional<RingShape> ParseRing(const std::vector<std::string>& args, std::string& error) {
    if (args.size() != 7 && args.size() != 9) {
        error = "ring takes CX CY RX RY SIDES TEXTURE inside|outside [USTEP USPAN]";
        return std::nullopt;
    }
    const std::int64_t b = CoordinateBound;
    const char* names[] = {"CX", "CY", "RX", "RY", "SIDES", "TEXTURE"};
    // Radii up to 22500, the full width of a level, pass here; whether the ring fits is left to
    // MakeRing's corner check.
    const std::int64_t lows[] = {-b, -b, 1, 1, 3, 0}, highs[] = {b, b, 2 * b, 2 * b, MaxWalls, 4};
    std::int64_t v[6];
    for (int i = 0; i < 6; ++i) {
        auto a = Argument(args[i], names[i], lows[i], highs[i], error);
        if (!a) return std::nullopt;
        v[i] = *a;
    }
    RingShape ring;
    ring.cx = static_cast<std::int32_t>(v[0]);
    ring.cy = static_cast<std::int32_t>(v[1]);
    ring.rx = static_cast<std::int32_t>(v[2]);
    ring.ry = static_cast<std::int32_t>(v[3]);
    ring.sides = static_cast<int>(v[4]);
    ring.texture = static_cast<int>(v[5]);
    if (args[6] != "inside" && args[6] != "outside") {
        error = "the ring is seen from inside or outside, not \"" + args[6].substr(0, 40) + "\"";
        return std::nullopt;
    }
    ring.inside = args[6] == "inside";
    if (args.size() == 9) {
        auto step = Argument(args[7], "USTEP", 0, 255, error);
        if (!step) return std::nullopt;
        auto span = Argument(args[8], "USPAN", 0, 255, error);
        if (!span) return std::nullopt;
        ring.ustep = static_cast<int>(*step);
        ring.uspan = static_cast<int>(*span);
    }
    return ring;
}

}  // namespace levels
