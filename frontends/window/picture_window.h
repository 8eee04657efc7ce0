// The desktop window and the PC's picture in it: the SDL window, its
// renderer and the frame's texture, the frame drawn sharp at any size, and
// the window's size, worked out from its state (the picture's part, the map
// pane, full screen, maximised) whenever that changes, so that any order of
// F2 and Alt+Enter ends the same.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "frontends/settings.h"
#include "frontends/window/layout.h"
#include "platform/host.h"

namespace frontends::window {

// The functions that take pane lay the window out with the map pane beside
// the picture when it is true; whether the pane is shown is the host's say.
class PictureWindow {
public:
    PictureWindow() = default;
    ~PictureWindow() { Close(); }
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;

    // Opens the window with the picture's part at the size the settings ask
    // for (--window, the scale; else a size the desktop has room for) and
    // the pane beside it when pane is true. Throws
    // std::runtime_error when SDL cannot open it or draw in it.
    void Open(const Settings& settings, bool pane);
    // Closes it if it is open. Textures of its renderer must be gone first.
    void Close();
    bool IsOpen() const { return window_ != nullptr; }
    // Its renderer while it is open, else null.
    SDL_Renderer* Renderer() const { return renderer_; }

    // The frame's texture does not hold screen (or holds no frame).
    bool Changed(const pc::Screen& screen) const;
    // Puts screen in the frame's texture when it changed.
    void Upload(const pc::Screen& screen);
    // The renderer lost its textures' contents: the frame is uploaded and
    // enlarged again.
    void TexturesLost();

    // Where the picture and the pane go in the window's drawable pixels;
    // throws when SDL cannot tell its size.
    WindowLayout Layout(bool pane) const;
    // Where the picture is in the window's drawable pixels; all 0 while
    // the window is closed.
    Rect PicturePlace(bool pane) const;
    // A point in window units (a click) is on the picture.
    bool OnPicture(int x, int y, bool pane) const;
    // Clears the window to the letterbox (palette colour 0, as a monitor
    // shows the border) and draws the frame at place; the map pane and the
    // notes go over it, and Present shows it all.
    void DrawPicture(const Rect& place);
    void Present() { SDL_RenderPresent(renderer_); }

    // Full screen on or off (out of it the window takes the size its state
    // asks for, unless it is maximised).
    void SetFullScreen(bool on, bool pane);
    bool FullScreen() const { return fullScreen_; }
    // Maximised or full screen: the window keeps its size, and the picture
    // and the pane share it.
    bool KeepsItsSize() const;
    // To the size the picture's part and the pane ask for, moved left where
    // it would pass the desktop's right edge.
    void Resize(bool pane);
    // The window's size changed: one the user gave it (not full screen nor
    // maximised) is the picture's part from now on; those the window asked
    // for itself are not.
    void SizeChanged(bool pane);
    void Maximised() { wasMaximised_ = true; }
    // Restored after being maximised: back to the size the state asks for,
    // which the pane may have changed meanwhile.
    void Restored(bool pane);
    void SetTitle(const std::string& title);

private:
    void CreateRenderer();
    std::optional<SDL_Rect> UsableBounds() const;  // of the window's display, where known
    std::optional<Size> UsableSize() const;
    void KeepOnDesktop(int width);
    void Enlarge(const Rect& place);
    void DropSharpTexture();

    using Clock = std::chrono::steady_clock;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;          // the frame, 640x480
    bool uploaded_ = false;                   // the texture holds a frame
    std::array<std::uint8_t, 768> dac_{};     // the DAC the texture was made with
    SDL_Texture* sharpTexture_ = nullptr;     // the frame enlarged by a whole number
    int sharpScale_ = 0;
    bool sharpDrawn_ = false;                 // sharpTexture_ holds the frame uploaded
    std::string title_;                       // the window's title as set

    PictureScale scale_ = SmoothScale;
    Size pictureArea_{0, 0};                  // the picture's part of the window, windowed (window units)
    bool fullScreen_ = false;                 // asked for
    bool wasMaximised_ = false;
    Clock::time_point settleUntil_{};         // size changes until then are the window's own
};

}  // namespace frontends::window
