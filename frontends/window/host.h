// The desktop window: the PC's screen in an SDL2 window, the keyboard fed to
// the program as the BIOS hands keys out.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/window/keys.h"
#include "frontends/window/layout.h"
#include "map/geometry.h"
#include "map/picture.h"
#include "walks/session.h"

namespace frontend {

// Shows the PC's screen in a window while the PC is in graphics mode, and
// reads its keys. SDL's video subsystem must be initialised. A walk played
// through it (WalkHost) shows in the title.
//
// F2 shows the overhead map of the frame on screen in a pane to the right
// of the picture, the window widening to hold it, and hides it again. The
// map is found and drawn only while the pane is shown.
class WindowHost : public KeyboardHost {
public:
    WindowHost() = default;
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void ScreenModeChanged(const pc::Screen& screen) override;
    void FramePresented(const pc::Screen& screen) override;
    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) override;
    void WalkStopped() override { ShowTitle({}); }

    // Shows or hides the map pane (as F2 does), widening or narrowing the
    // window unless it is maximised or full screen. The program's tables
    // must hold the frame on screen: call it only while the program waits
    // for a key.
    void SetMapShown(bool shown);
    bool MapShown() const { return mapShown_; }

    // Puts the screen in the window (uploading it when it changed) and
    // presents it.
    void Show(const pc::Screen& screen);
    // The window's renderer while the window is open, else null.
    SDL_Renderer* Renderer() const { return renderer_; }
    // Closes the window if it is open.
    void CloseWindow();

private:
    void OpenWindow();
    bool Changed(const pc::Screen& screen) const;  // differs from what the texture holds
    void Upload(const pc::Screen& screen);
    void Present();
    void TakeMap();
    void DropMap();
    bool KeepsItsSize() const;                    // maximised or full screen
    std::optional<SDL_Rect> UsableBounds() const;  // of the window's display, where known
    std::optional<int> UsableWidth() const;
    void ResizeForPane(const WindowLayout& before, const WindowWidths& widths, int height);
    void KeepOnDesktop(int width);
    void DrawMapPane(const Rect& pane);
    void DropMapTexture();
    void ShowForKey(const pc::Screen& screen);
    std::optional<pc::KeyPress> TakePending();
    bool NextEvent(PlayingWalk& walk, SDL_Event& event);
    std::optional<pc::KeyPress> Handle(const SDL_Event& event, const pc::Screen& screen);
    std::optional<pc::KeyPress> HandleKeyDown(const SDL_KeyboardEvent& event, const pc::Screen& screen);
    std::optional<pc::KeyPress> HandleText(const char* text);
    void ToggleFullScreen();
    void ShowTitle(std::string_view playing);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::string title_;                       // the window's title as set

    bool mapShown_ = false;
    std::optional<MapStyle> mapStyle_;        // made once, at the first map
    std::optional<MapGeometry> map_;          // of the frame on screen, while the pane is shown
    bool mapDrawn_ = false;                   // mapTexture_ shows map_
    SDL_Texture* mapTexture_ = nullptr;
    int mapWidth_ = 0, mapHeight_ = 0;        // mapTexture_'s size
    int widthWithoutMap_ = 0;                 // the window's width before the pane widened it
    int widthWithMap_ = -1;                   // the width it was given with the pane
    bool uploaded_ = false;                   // the texture holds a frame
    std::array<std::uint8_t, 768> dac_{};     // the DAC the texture was made with
    bool closed_ = false;                     // the user closed the window
    bool swallowText_ = false;                // drop the text of the last key down
    std::deque<pc::KeyPress> pending_;        // keys from one text input event
};

}  // namespace frontend
