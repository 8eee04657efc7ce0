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

#include "platform/host.h"

namespace frontend {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

// Where the 640x480 picture goes in a drawable area of the given size: as
// large as fits at 4:3, an integer multiple of 640x480 wherever at least 1x
// fits, centred. The rest of the area is the letterbox.
Rect FitPicture(int areaWidth, int areaHeight);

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
// reads its keys. SDL's video subsystem must be initialised.
class WindowHost : public pc::Host {
public:
    WindowHost() = default;
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void ScreenModeChanged(const pc::Screen& screen) override;
    pc::KeyPress WaitKey(const pc::Screen& screen) override;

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

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool uploaded_ = false;                   // the texture holds a frame
    std::array<std::uint8_t, 768> dac_{};     // the DAC the texture was made with
    bool closed_ = false;                     // the user closed the window
    bool swallowText_ = false;                // drop the text of the last key down
    std::deque<pc::KeyPress> pending_;        // keys from one text input event
};

// Runs the program in a window and returns its exit code. SDL's video
// subsystem must be initialised; failures of the window throw.
int RunInWindow();

}  // namespace frontend
