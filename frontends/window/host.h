// The desktop window: the PC's screen in an SDL2 window, the keyboard fed to
// the program as the BIOS hands keys out.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "map/geometry.h"
#include "map/picture.h"
#include "platform/host.h"

namespace frontend {

class WalkSession;

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

// Where the 640x480 picture goes in a drawable area of the given size: as
// large as fits at 4:3, an integer multiple of 640x480 wherever at least 1x
// fits, centred. The rest of the area is the letterbox.
Rect FitPicture(int areaWidth, int areaHeight);

// The narrowest the map pane is laid out (in drawable pixels).
inline constexpr int MinMapPaneWidth = 320;

// Where the picture and the map pane go in a drawable area of the given
// size. Without the pane the picture is placed as FitPicture places it.
// With it, the picture takes the left part, at the largest whole scale that
// leaves the pane at least MinMapPaneWidth (FitPicture in the left half
// where no whole scale does), and the pane all the rest to its right.
struct WindowLayout {
    Rect picture;
    Rect map;  // empty without the pane
};
WindowLayout LayOutWindow(int areaWidth, int areaHeight, bool mapPane);

// The map laid out for a map pane of the given size: at 640x480 as
// pillars-snap --map draws it, or larger in one direction to take the
// pane's shape, then scaled to the pane, lines and letters too.
MapPicture MapForPane(const MapGeometry& map, const MapStyle& style, int width, int height);

// The integer scale the window starts at on a desktop whose usable area has
// the given size: the largest that leaves room for the window's frame, at
// least 1.
int StartScale(int usableWidth, int usableHeight);

// What a key going down in the window does.
struct KeyAction {
    enum Kind {
        Nothing,           // a modifier, an unused combination, or a key whose
                           // character arrives as text input
        Press,             // the key for the program
        ToggleFullScreen,  // the window's own key (Alt+Enter)
        Screenshot,        // the window's own key (F12): saves the frame on screen
        ToggleMap,         // the window's own key (F2): shows or hides the map pane
    };
    Kind kind = Nothing;
    pc::KeyPress key{};
    // The text input the key may also produce is not a key of its own.
    bool swallowText = false;
};

KeyAction KeyFromKeyDown(const SDL_Keysym& keysym);

// The keys for the characters of a text input event (UTF-8): one per
// printable ASCII character; other characters have no code and give none.
std::vector<pc::KeyPress> KeysFromText(const char* utf8);

// Shows the PC's screen in a window while the PC is in graphics mode, and
// reads its keys. SDL's video subsystem must be initialised. With a walk
// session, it plays the session's walk before the keyboard takes over (a
// key typed meanwhile takes over at once, and is the keyboard's first),
// and hands the session every key the program takes and every frame.
//
// F2 shows the overhead map of the frame on screen in a pane to the right
// of the picture, the window widening to hold it, and hides it again. The
// map is found and drawn only while the pane is shown.
class WindowHost : public pc::Host {
public:
    explicit WindowHost(WalkSession* walk = nullptr) : walk_(walk) {}
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void ScreenModeChanged(const pc::Screen& screen) override;
    void FramePresented(const pc::Screen& screen) override;
    pc::KeyPress WaitKey(const pc::Screen& screen) override;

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
    void DrawMapPane(const Rect& pane);
    void DropMapTexture();
    pc::KeyPress ReadKey(const pc::Screen& screen);
    void TakeOver();                              // the keyboard takes over from a walk
    void ShowTitle();
    void WriteNotes();

    WalkSession* walk_;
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

// Runs the program in a window and returns its exit code. SDL's video
// subsystem must be initialised; failures of the window throw.
int RunInWindow(WalkSession* walk = nullptr);

}  // namespace frontend
