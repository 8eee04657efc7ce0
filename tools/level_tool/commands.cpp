/*
 * Carries out the tool's four commands on streams passed in by the caller, so results go to out,
 * complaints go to err and the return value becomes the exit code. Nothing is kept between calls.
 * Level parsing, ring geometry and file writing belong to the levels and output libraries; the
 * code here joins them and words the messages. Names and error text that come from the user or the
 * disk mostly pass through output::PrintableName before they are shown.
 */
#include "tools/level_tool/commands.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

#include "levels/built_in_level.h"
#include "levels/level_file.h"
#include "levels/ring.h"
#include "levels/write_level.h"
#include "native/paths.h"
#include "output/output.h"

namespace level_tool {

namespace {

constexpr const char* Program = "pillars-level: ";

}  // namespace

int Export(const std::optional<std::string>& file, bool force, std::ostream& out, std::ostream& err) {
    const std::string text = levels::BuiltInLevelText();
    if (!file) {
        out << text;
        // The stream buffers, so a full disk or closed pipe may show only once flushed; testing
        // out before this could report success for lost text.
        out.flush();
        if (out) return 0;
        err << Program << "cannot write the level to standard output\n";
        return 1;
    }
    std::string error;
    if (!output::WriteFile(*file, text, force ? output::Existing::Replace : output::Existing::Keep, error)) {
        err << Program << error << (force ? "" : " (--force replaces it)") << "\n";
        return 1;
    }
    return 0;
}

std::string Summary(const levels::Level& level) {
    std::set<int> textures;
    // Both ranges start from the first wall's first end, so the level must hold at least one wall.
    i32 minX = level.walls[0].X1, maxX = minX, minY = level.walls[0].Y1, maxY = minY;
    for (const Wall& w : level.walls) {
        textures.insert(w.Texture);
        minX = std::min({minX, w.X1, w.X2});
        maxX = std::max({maxX, w.X1, w.X2});
        minY = std::min({minY, w.Y1, w.Y2});
        maxY = std::max({maxY, w.Y1, w.Y2});
    }
    std::string text = std::to_string(level.walls.size()) + (level.walls.size() == 1 ? " wall, " : " walls, ");
    text += textures.size() == 1 ? "texture" : "textures";
    for (int t : textures) {
        text += ' ';
        text += std::to_string(t);
    }
    // Piece by piece: g++ 12 at -O3 warns of a long sum of strings.
    for (const std::string& piece :
         {std::string(", x "), std::to_string(minX), std::string(" to "), std::to_string(maxX), std::string(", y "),
          std::to_string(minY), std::string(" to "), std::to_string(maxY), std::string(", start ("),
          levels::Decimal(level.startX), std::string(", "), levels::Decimal(level.startY), std::string(") heading "),
          std::to_string(level.startHeading)})
        text += piece;
    return text;
}

int Check(const std::string& file, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<levels::LevelFile> level = levels::LoadLevelFile(file, error, output::PrintableName(file));
    if (!level) {
        // No program prefix here: the loader was given the printable file name to build its
        // message with.
        err << error << "\n";
        return 1;
    }
    out << output::PrintableName(file) << ": " << Summary(level->level) << "\n";
    return 0;
}

int List(const std::vector<std::string>& folders, std::ostream& out) {
    namespace fs = std::filesystem;
    // The set both sorts the names and merges a level found in several folders into one line.
    std::set<std::string> names;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // A missing or unreadable folder sets ec and simply adds no names. An error from
        // is_regular_file doesn't end the scan, because increment overwrites ec before the loop
        // tests it again.
        for (fs::directory_iterator it(native::FsPath(folder) / "levels", ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() == ".level" && it->is_regular_file(ec)) names.insert(native::PathString(path.stem()));
        }
    }
    for (const std::string& name : names) out << output::PrintableName(name) << "\n";
    return 0;
}

int Ring(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<levels::RingShape> ring = levels::ParseRing(args, error);
    std::optional<std::vector<Wall>> walls;
    if (ring) walls = levels::MakeRing(*ring, error);
    // One test covers both failures: walls stays empty when the arguments don't parse and when
    // MakeRing rejects the shape, and error holds the reason either way.
    if (!walls) {
        err << Program << output::PrintableName(error) << "\n";
        return 2;
    }
    // Starts with #, so the output can be pasted into a level file whole.
    out << "# ring";
    for (const std::string& a : args) out << " " << a;
    out << ": " << walls->size() << " walls seen from " << (ring->inside ? "inside" : "outside") << "\n";
    for (const Wall& w : *walls) out << levels::WallLine(w) << "\n";
    return 0;
}

}  // namespace level_tool
