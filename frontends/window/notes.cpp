#include "frontends/window/notes.h"

#include <algorithm>
#include <cstdint>

#include "drawing/cairo_painter.h"

namespace frontends::window {

void NoteOverlay::Show(const std::string& kind, const std::string& text, Clock::time_point until, bool redDot) {
    notes_[kind] = Note{text, until, redDot};
    std::erase(order_, kind);
    order_.push_back(kind);
}

bool NoteOverlay::Drop(const std::string& kind) {
    if (!notes_.erase(kind)) return false;
    std::erase(order_, kind);
    return true;
}

std::vector<std::string> NoteOverlay::Texts() const {
    std::vector<std::string> texts;
    for (const std::string& kind : order_) texts.push_back(notes_.at(kind).text);
    return texts;
}

bool NoteOverlay::Expire(Clock::time_point now) {
    bool gone = false;
    for (auto it = notes_.begin(); it != notes_.end();) {
        if (it->second.until <= now) {
            std::erase(order_, it->first);
            it = notes_.erase(it);
            gone = true;
        } else {
            ++it;
        }
    }
    return gone;
}

std::optional<NoteOverlay::Clock::time_point> NoteOverlay::NextExpiry() const {
    std::optional<Clock::time_point> next;
    for (const auto& [kind, note] : notes_)
        if (note.until != Clock::time_point::max() && (!next || note.until < *next)) next = note.until;
    return next;
}

namespace {

// A note's line, in pixels, for letters of the given size.
int LineHeight(double size) { return static_cast<int>(size * 1.6); }

// About how wide a letter is, for letters of the given size (a little more
// than the font's mean, so that the box holds the words).
double LetterWidth(double size) { return size * 0.54; }

// A note in lines of at most `width` letters, broken after a blank or a
// slash where there is one (a long folder's name), else where it must be.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string rest = text;
    width = std::max<std::size_t>(width, 8);
    while (rest.size() > width) {
        std::size_t cut = rest.find_last_of(" /", width - 1);
        cut = cut == std::string::npos || cut < width / 3 ? width : cut + 1;
        std::string line = rest.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        rest.erase(0, cut);
    }
    lines.push_back(rest);
    return lines;
}

// The dark box the notes are written in.
drawing::Shape Box(int width, int height) {
    drawing::Shape box;
    box.kind = drawing::Shape::Path;
    box.closed = true;
    box.points = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    box.fill = {16, 16, 16, 255};
    return box;
}

// One note's line on the given baseline: its words, after a red dot when
// it has one.
void AddLine(drawing::Picture& picture, const std::string& text, bool redDot, double baseline, double size) {
    double x = size * 0.75;
    if (redDot) {
        // A red dot, the size of a capital, before the words.
        drawing::Shape dot;
        dot.kind = drawing::Shape::Circle;
        dot.radius = size * 0.36;
        dot.points = {{x + dot.radius, baseline - size * 0.36}};
        dot.fill = {230, 30, 30, 255};
        picture.shapes.push_back(dot);
        x += size * 1.08;
    }
    drawing::Shape words;
    words.kind = drawing::Shape::Text;
    words.text = text;
    words.size = size;
    words.points = {{x, baseline}};
    words.fill = {240, 240, 240, 255};
    picture.shapes.push_back(words);
}

}  // namespace

// The notes, one a line (a long one on more), in a dark box at the
// picture's bottom left: the letters smaller in a small picture, so that a
// note takes as few lines as it can.
void NoteOverlay::Draw(SDL_Renderer* renderer, const Rect& place) {
    const std::string text = Text();
    if (text.empty() || place.w <= 0) return;
    double size = std::clamp(place.h / 28.0, 11.0, 28.0);
    const double fits = place.w / (LetterWidth(1) * static_cast<double>(Longest()) + 2.7);
    size = std::max(std::min(size, fits), std::min(size, 11.0));
    const int margin = static_cast<int>(size * 0.6);
    const int maxWidth = place.w - 2 * margin;
    if (TextureStale(text, size, maxWidth) && !MakeTexture(renderer, text, size, maxWidth)) return;
    SDL_Rect target{place.x + margin, place.y + place.h - margin - height_, width_, height_};
    SDL_RenderCopy(renderer, texture_, nullptr, &target);
}

void NoteOverlay::DropTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    shown_.clear();
}

// The notes as the texture says them: one a line, a red dot as "* ".
std::string NoteOverlay::Text() const {
    std::string text;
    for (const std::string& kind : order_) {
        const Note& note = notes_.at(kind);
        text += (text.empty() ? "" : "\n") + std::string(note.redDot ? "* " : "") + note.text;
    }
    return text;
}

bool NoteOverlay::TextureStale(const std::string& text, double size, int maxWidth) const {
    return !texture_ || text != shown_ || size != shownSize_ || maxWidth != shownWidth_;
}

// The longest note's length in characters, a red dot counted as two.
std::size_t NoteOverlay::Longest() const {
    std::size_t longest = 0;
    for (const std::string& kind : order_)
        longest = std::max(longest, notes_.at(kind).text.size() + (notes_.at(kind).redDot ? 2 : 0));
    return longest;
}

// The notes' box with their lines, at most maxWidth pixels wide: a note
// too long for it goes on over more lines.
drawing::Picture NoteOverlay::AsPicture(double size, int maxWidth) const {
    const int lineHeight = LineHeight(size);
    const auto letters = static_cast<std::size_t>(std::max(1.0, (maxWidth - size * 1.5) / LetterWidth(size)));
    std::vector<std::pair<std::string, bool>> lines;  // the words, and a red dot before them
    std::size_t longest = 0;
    for (const std::string& kind : order_) {
        const Note& note = notes_.at(kind);
        bool first = true;
        for (const std::string& line : Wrapped(note.text, letters - (note.redDot ? 2 : 0))) {
            lines.emplace_back(line, note.redDot && first);
            longest = std::max(longest, line.size() + (note.redDot ? 2 : 0));
            first = false;
        }
    }
    drawing::Picture picture;
    picture.width = std::min(maxWidth, static_cast<int>(static_cast<double>(longest) * LetterWidth(size) + size * 1.5));
    picture.height = lineHeight * static_cast<int>(lines.size());
    picture.shapes.push_back(Box(picture.width, picture.height));
    for (std::size_t i = 0; i < lines.size(); ++i)
        AddLine(picture, lines[i].first, lines[i].second, lineHeight * (i + 1.0) - size * 0.45, size);
    return picture;
}

// Draws the notes into a texture of their own; false when it cannot be made.
bool NoteOverlay::MakeTexture(SDL_Renderer* renderer, const std::string& text, double size, int maxWidth) {
    DropTexture();
    const drawing::Picture picture = AsPicture(size, maxWidth);
    std::string error;
    std::vector<std::uint8_t> rgb = drawing::RenderRgb(picture, error);
    if (rgb.empty()) return false;
    texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, picture.width,
                                 picture.height);
    if (!texture_) return false;
    SDL_UpdateTexture(texture_, nullptr, rgb.data(), picture.width * 3);
    shown_ = text;
    shownSize_ = size;
    shownWidth_ = maxWidth;
    width_ = picture.width;
    height_ = picture.height;
    return true;
}

}  // namespace frontends::window
