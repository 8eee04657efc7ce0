#include "levels/write_level.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace levels {

namespace {

// v with the given number of decimals, whatever the locale.
std::string Fixed(float v, int decimals) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    out << static_cast<double>(v);
    return out.str();
}

// What the reader makes of a decimal: the same rounding to float.
float ReadBack(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float f = 0;
    in >> f;
    return in.fail() ? 0.0f : f;
}

}  // namespace

std::string Decimal(float v) {
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    // A float has at most 149 binary places, so as many decimals hold it
    // exactly; fewer nearly always do.
    for (int decimals = 0; decimals < 150; ++decimals) {
        std::string text = Fixed(v, decimals);
        if (ReadBack(text) == v) return text;
    }
    return Fixed(v, 150);
}

std::string WallLine(const Wall& w) {
    return "wall " + std::to_string(w.X1) + " " + std::to_string(w.Y1) + " " + std::to_string(w.X2) + " " +
           std::to_string(w.Y2) + " " + std::to_string(w.UStart) + " " + std::to_string(w.UEnd) + " " +
           std::to_string(w.Texture);
}

std::string StartLine(float x, float y, std::int32_t heading) {
    return "start " + Decimal(x) + " " + Decimal(y) + " " + std::to_string(heading);
}

std::string WriteLevel(const Level& level, std::string_view note) {
    std::string text = "pillars-level " + std::to_string(FormatVersion) + "\n";
    while (!note.empty()) {
        std::size_t end = note.find('\n');
        std::string_view line = note.substr(0, end);
        text += line.empty() ? "#\n" : "# " + std::string(line) + "\n";
        note.remove_prefix(end == std::string_view::npos ? note.size() : end + 1);
    }
    if (level.hasStart) text += StartLine(level.startX, level.startY, level.startHeading) + "\n";
    for (const Wall& w : level.walls) text += WallLine(w) + "\n";
    return text;
}

}  // namespace levels
