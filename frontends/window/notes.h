// The notes over the picture: short lines ("Recording clip", "Saved
// pillars-0001.png in ~/Pictures") in a dark box at the picture's bottom
// left, one of each kind (a later one replaces it), each for a while or
// until taken away; one too long for the picture's width goes on over more
// lines. Only the displayed copy carries them, never the screen.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drawing/picture.h"
#include "frontends/window/layout.h"

namespace frontends::window {

class NoteOverlay {
public:
    using Clock = std::chrono::steady_clock;

    NoteOverlay() = default;
    ~NoteOverlay() { DropTexture(); }
    NoteOverlay(const NoteOverlay&) = delete;
    NoteOverlay& operator=(const NoteOverlay&) = delete;

    // Shows text in place of the note of the same kind until the given
    // time (Clock::time_point::max(): until Drop), with a red dot before it
    // when asked; it comes last.
    void Show(const std::string& kind, const std::string& text, Clock::time_point until, bool redDot = false);
    // Takes the note of the kind away; false when there was none.
    bool Drop(const std::string& kind);
    // The notes' texts, oldest first.
    std::vector<std::string> Texts() const;
    // Notes whose time is up go; true when any did.
    bool Expire(Clock::time_point now);
    // When the next note's time is up; nothing while none has a time.
    std::optional<Clock::time_point> NextExpiry() const;

    // Draws the notes over the picture at place, with renderer; their
    // texture is made anew only when what they say or their size changed.
    void Draw(SDL_Renderer* renderer, const Rect& place);
    // Lets the texture go (before its renderer goes, or after it lost its
    // textures' contents).
    void DropTexture();

private:
    struct Note {
        std::string text;
        Clock::time_point until;              // max: kept until dropped
        bool redDot = false;
    };

    std::string Text() const;
    // It does not say text at size in a box of at most maxWidth.
    bool TextureStale(const std::string& text, double size, int maxWidth) const;
    std::size_t Longest() const;
    drawing::Picture AsPicture(double size, int maxWidth) const;
    bool MakeTexture(SDL_Renderer* renderer, const std::string& text, double size, int maxWidth);

    std::map<std::string, Note> notes_;       // by kind
    std::vector<std::string> order_;          // the kinds, oldest first
    SDL_Texture* texture_ = nullptr;
    std::string shown_;                       // what texture_ says
    double shownSize_ = 0;                    // in letters of this size
    int shownWidth_ = 0;                      // in a box of at most this width
    int width_ = 0, height_ = 0;
};

}  // namespace frontends::window
