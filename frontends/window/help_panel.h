// The keys over the picture (F1): a dark panel in the middle of the picture
// with every key of the window and what it does, shown until a key hides it.
// Only the displayed copy carries it, never the screen.
#pragma once

#include <SDL.h>

#include <vector>

#include "drawing/picture.h"
#include "frontends/guidance.h"
#include "frontends/window/layout.h"

namespace frontends::window {

// The panel as a picture for letters of the given size: a title, then one
// line a key, the keys in a column of their own.
drawing::Picture HelpPicture(const std::vector<KeyHelp>& keys, double size);

class HelpPanel {
public:
    HelpPanel() = default;
    ~HelpPanel() { DropTexture(); }
    HelpPanel(const HelpPanel&) = delete;
    HelpPanel& operator=(const HelpPanel&) = delete;

    bool Shown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }
    // Draws the panel in the middle of the picture at place, scaled down
    // where the picture is small, with renderer; its texture is made anew
    // only for a new size.
    void Draw(SDL_Renderer* renderer, const Rect& place);
    // Lets the texture go (before its renderer goes, or after it lost its
    // textures' contents).
    void DropTexture();

private:
    bool shown_ = false;
    SDL_Texture* texture_ = nullptr;
    double size_ = 0;  // the letters' size texture_ was drawn at
    int width_ = 0, height_ = 0;
};

}  // namespace frontends::window
