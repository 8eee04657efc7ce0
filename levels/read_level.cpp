#include "levels/read_level.h"

#include <cstdio>
#include <locale>
#include <sstream>
#include <vector>

namespace levels {

namespace {

// A field as a message shows it: at most 40 bytes, control characters as
// "?" so that nothing the file holds can steer a terminal.
std::string Shown(std::string_view field) {
    std::string shown;
    std::size_t n = field.size() > 40 ? 40 : field.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    if (field.size() > n) {
        // Not in the middle of a character: back to its first byte.
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
        shown += "...";
    }
    return shown;
}

std::string Quoted(std::string_view field) {
    std::string quoted = "\"";
    quoted += Shown(field);
    quoted += '"';
    return quoted;
}

// The fields of a line: what stands before any #, apart by spaces and tabs.
// A carriage return that ends the line (a file written on Windows) is no
// field's.
std::vector<std::string_view> Fields(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = line.find_first_of(" \t", i);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(i, end - i));
        i = end;
    }
    return fields;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number: an optional sign and digits. Values far beyond any range
// the format allows are held as the nearest of +-10^12.
bool WholeNumber(std::string_view field, std::int64_t& value) {
    std::size_t i = !field.empty() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
    if (i == field.size()) return false;
    std::int64_t v = 0;
    for (; i < field.size(); ++i) {
        if (!IsDigit(field[i])) return false;
        if (v < 1000000000000) v = v * 10 + (field[i] - '0');
    }
    value = field[0] == '-' ? -v : v;
    return true;
}

// A decimal number: an optional sign, digits with at most one decimal point
// among or around them; no exponent. Rounded once, to nearest, to single
// precision, as the program holds the camera.
bool DecimalNumber(std::string_view field, float& value) {
    std::size_t i = !field.empty() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    int wholeDigits = 0;  // before the point, leading zeros not counted
    for (std::size_t k = i; k < field.size(); ++k) {
        if (IsDigit(field[k])) {
            digits = true;
            if (!point && (wholeDigits > 0 || field[k] != '0')) ++wholeDigits;
        } else if (field[k] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    if (wholeDigits > 7) {
        // Far out of any range a level allows (and of what a float holds).
        value = field[0] == '-' ? -1e8f : 1e8f;
        return true;
    }
    // The digits are few enough here (a line of a file of at most 1 MiB);
    // the classic locale reads the point as a point wherever the program
    // runs, and rounds the decimal to float once.
    std::istringstream in(std::string(field[0] == '+' ? field.substr(1) : field));
    in.imbue(std::locale::classic());
    float f = 0;
    in >> f;
    if (in.fail()) {
        // Only a number too small for a float can fail here: it is 0.
        f = field[0] == '-' ? -0.0f : 0.0f;
    }
    value = f;
    return true;
}

class Reader {
public:
    explicit Reader(std::string_view file) : file_(file) {}

    bool Fail(std::size_t line, const std::string& what) {
        error_ = std::string(file_) + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool Statement(std::size_t line, const std::vector<std::string_view>& fields);
    bool Finish(std::size_t lastLine);

    Level level;
    std::string error_;

private:
    bool Version(std::size_t line, const std::vector<std::string_view>& fields);
    bool Start(std::size_t line, const std::vector<std::string_view>& fields);
    bool WallStatement(std::size_t line, const std::vector<std::string_view>& fields);
    bool FieldCount(std::size_t line, const std::vector<std::string_view>& fields, std::size_t count,
                    const char* names);
    bool Integer(std::size_t line, std::string_view field, const char* name, std::int64_t low, std::int64_t high,
                 std::int64_t& value);

    std::string_view file_;
    std::size_t versionLine_ = 0, startLine_ = 0;
};

bool Reader::Statement(std::size_t line, const std::vector<std::string_view>& fields) {
    std::string_view word = fields[0];
    if (word == "pillars-level") return Version(line, fields);
    if (versionLine_ == 0)
        return Fail(line, "a level file begins with \"pillars-level 1\", not with " + Quoted(word));
    if (word == "start") return Start(line, fields);
    if (word == "wall") return WallStatement(line, fields);
    return Fail(line, "unknown statement " + Quoted(word) + " (a statement is pillars-level, start or wall)");
}

bool Reader::FieldCount(std::size_t line, const std::vector<std::string_view>& fields, std::size_t count,
                        const char* names) {
    if (fields.size() == count + 1) return true;
    std::string given = fields.size() == 1 ? "none" : std::to_string(fields.size() - 1);
    return Fail(line, std::string(fields[0]) + " takes " + std::to_string(count) + (count == 1 ? " field" : " fields") +
                          " (" + names + "), not " + given);
}

bool Reader::Integer(std::size_t line, std::string_view field, const char* name, std::int64_t low, std::int64_t high,
                     std::int64_t& value) {
    if (!WholeNumber(field, value)) return Fail(line, std::string(name) + " " + Quoted(field) + " is not a whole number");
    if (value < low || value > high)
        return Fail(line, std::string(name) + " " + Shown(field) + " is out of range (" + std::to_string(low) +
                              " to " + std::to_string(high) + ")");
    return true;
}

bool Reader::Version(std::size_t line, const std::vector<std::string_view>& fields) {
    if (versionLine_ != 0)
        return Fail(line, "a second \"pillars-level\" statement (the first is on line " + std::to_string(versionLine_) + ")");
    if (!FieldCount(line, fields, 1, "the format's version, 1")) return false;
    if (fields[1] != "1")
        return Fail(line, "version " + Quoted(fields[1]) + " of the level format is not one this program reads (1)");
    versionLine_ = line;
    return true;
}

bool Reader::Start(std::size_t line, const std::vector<std::string_view>& fields) {
    if (startLine_ != 0) return Fail(line, "a second start (the first is on line " + std::to_string(startLine_) + ")");
    if (!FieldCount(line, fields, 3, "X Y HEADING")) return false;
    const char* names[] = {"X", "Y"};
    float xy[2];
    for (int i = 0; i < 2; ++i) {
        if (!DecimalNumber(fields[1 + i], xy[i]))
            return Fail(line, std::string(names[i]) + " " + Quoted(fields[1 + i]) + " is not a decimal number");
        if (!(xy[i] >= -CoordinateBound && xy[i] <= CoordinateBound))
            return Fail(line, std::string(names[i]) + " " + Shown(fields[1 + i]) + " is out of range (" +
                                  std::to_string(-CoordinateBound) + " to " + std::to_string(CoordinateBound) + ")");
    }
    std::int64_t heading;
    if (!Integer(line, fields[3], "HEADING", 0, 2047, heading)) return false;
    startLine_ = line;
    level.hasStart = true;
    level.startX = xy[0];
    level.startY = xy[1];
    level.startHeading = static_cast<std::int32_t>(heading);
    return true;
}

bool Reader::WallStatement(std::size_t line, const std::vector<std::string_view>& fields) {
    if (level.walls.size() == static_cast<std::size_t>(MaxWalls))
        return Fail(line, "a wall beyond the " + std::to_string(MaxWalls) + " walls a level has at most");
    if (!FieldCount(line, fields, 7, "X1 Y1 X2 Y2 USTART UEND TEXTURE")) return false;
    const char* names[] = {"X1", "Y1", "X2", "Y2", "USTART", "UEND", "TEXTURE"};
    std::int64_t v[7];
    for (int i = 0; i < 7; ++i) {
        std::int64_t low = i < 4 ? -CoordinateBound : 0, high = i < 4 ? CoordinateBound : i < 6 ? 255 : 4;
        if (!Integer(line, fields[1 + i], names[i], low, high, v[i])) return false;
    }
    if (v[0] == v[2] && v[1] == v[3])
        return Fail(line, "the wall has zero length: both its endpoints are (" + std::to_string(v[0]) + ", " +
                              std::to_string(v[1]) + ")");
    Wall w{};
    w.X1 = static_cast<i32>(v[0]);
    w.Y1 = static_cast<i32>(v[1]);
    w.X2 = static_cast<i32>(v[2]);
    w.Y2 = static_cast<i32>(v[3]);
    w.UStart = static_cast<u8>(v[4]);
    w.UEnd = static_cast<u8>(v[5]);
    w.Texture = static_cast<u8>(v[6]);
    level.walls.push_back(w);
    return true;
}

bool Reader::Finish(std::size_t lastLine) {
    if (versionLine_ == 0)
        return Fail(lastLine, "no \"pillars-level 1\" statement: this is not a level file");
    if (level.walls.empty()) return Fail(lastLine, "no walls: a level has at least one");
    return true;
}

// The line a byte offset lies on, from 1.
std::size_t LineOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

// The length of the UTF-8 character that starts at text[i], or 0 when no
// character starts there.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    unsigned c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0) return 0;
    // The second byte's range rules out overlong forms, surrogates and
    // anything past U+10FFFF.
    unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

Utf8Check CheckUtf8(std::string_view text) {
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = CharacterLength(text, i);
        if (n == 0) return {false, line, i - lineStart + 1, static_cast<unsigned char>(text[i])};
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
        i += n;
    }
    return {};
}

std::optional<Level> ReadLevel(std::string_view text, std::string_view fileName, std::string& error) {
    Reader reader(fileName);
    if (text.size() > MaxFileSize) {
        reader.Fail(LineOf(text, MaxFileSize), "the file is over 1 MiB (a level file has at most " +
                                                   std::to_string(MaxFileSize) + " bytes)");
        error = reader.error_;
        return std::nullopt;
    }
    if (Utf8Check utf8 = CheckUtf8(text); !utf8.ok) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", utf8.byte);
        reader.Fail(utf8.line, std::string("not UTF-8 text: the byte ") + hex + " at column " +
                                   std::to_string(utf8.column) + " begins no character");
        error = reader.error_;
        return std::nullopt;
    }
    // A byte-order mark, as some editors write one, is not a statement.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t line = 0;
    bool ok = true;
    for (std::size_t at = 0; ok && at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        // A last line ended by its line feed is no further line.
        if (at == text.size() && line > 0) break;
        ++line;
        std::vector<std::string_view> fields = Fields(text.substr(at, end - at));
        if (!fields.empty()) ok = reader.Statement(line, fields);
        at = end + 1;
    }
    if (ok) ok = reader.Finish(line == 0 ? 1 : line);
    if (!ok) {
        error = reader.error_;
        return std::nullopt;
    }
    return std::move(reader.level);
}

}  // namespace levels
