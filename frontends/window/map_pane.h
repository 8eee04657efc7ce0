// The map pane beside the picture (F2): the overhead map of the frame on
// screen, found and drawn only while the pane is shown.
#pragma once

#include <SDL.h>

#include <optional>

#include "frontends/window/layout.h"
#include "map/draw_map.h"
#include "map/geometry.h"

namespace frontends::window {

// The map laid out for a map pane of the given size: at 640x480 as
// pillars-snap --map draws it, or larger in one direction to take the
// pane's shape, then scaled to the pane, lines and letters too.
map::MapPicture MapForPane(const map::MapGeometry& map, const map::MapStyle& style, int width, int height);

class MapPane {
public:
    MapPane() = default;
    ~MapPane() { DropTexture(); }
    MapPane(const MapPane&) = delete;
    MapPane& operator=(const MapPane&) = delete;

    bool Shown() const { return shown_; }
    // Shows the pane with the map of the frame the program's tables hold
    // now (once the program has presented one: before that its tables hold
    // no level, and the pane stays empty), or hides it and lets the map and
    // its picture go.
    void SetShown(bool shown);
    // The program's tables hold a new frame: a shown pane takes its map.
    void FramePresented();
    // The program starts again: its first frame is awaited as at the start,
    // and the map's colours are taken anew from the palette it reads.
    void NewRun();
    // Shown, with its map not drawn yet.
    bool Stale() const { return shown_ && !drawn_; }
    // Draws the map in the pane's place, with renderer (its picture made
    // anew only for a new map or a new size). A map that cannot be drawn
    // is told on standard error and the pane goes: the walk-through goes
    // on without it.
    void Draw(SDL_Renderer* renderer, const Rect& pane);
    // The renderer lost its textures' contents: the map is drawn again.
    void TexturesLost() { drawn_ = false; }

private:
    void Take();
    bool Render(SDL_Renderer* renderer, const Rect& pane);
    void DropTexture();

    bool shown_ = false;
    bool framePresented_ = false;             // in this run of the program
    // Made at the first map of a run, once the program has read the palette
    // that the textures' colours come from.
    std::optional<map::MapStyle> style_;
    std::optional<map::MapGeometry> map_;     // of the frame on screen, while the pane is shown
    bool drawn_ = false;                      // texture_ shows map_
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;              // texture_'s size
};

}  // namespace frontends::window
