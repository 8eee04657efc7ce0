// The desktop window: the PC's screen in an SDL2 window, the keyboard fed to
// the program as the BIOS hands keys out.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/clip.h"
#include "frontends/settings.h"
#include "frontends/window/keys.h"
#include "frontends/window/layout.h"
#include "frontends/window/repeat.h"
#include "map/geometry.h"
#include "map/draw_map.h"
#include "frontends/keyboard_host.h"

namespace frontends::window {

// Shows the PC's screen in a window while the PC is in graphics mode, and
// reads its keys. SDL's video subsystem must be initialised. A walk played
// through it (WalkHost) shows in the title.
//
// F2 shows the overhead map of the frame on screen in a pane to the right
// of the picture, the window widening to hold it, and hides it again. The
// map is found and drawn only while the pane is shown. The window's size is
// worked out from its state (the picture's part, the pane, full screen)
// whenever that changes, so any order of F2 and Alt+Enter ends the same.
//
// Beside the keyboard: the settings' keys stand for the arrows, a held key
// repeats on the window's own clock (Shift three times as fast), a click
// on the picture turns with the mouse until Escape or the focus goes, and
// a game controller's d-pad and left stick walk and turn (Back is Escape,
// a shoulder runs).
//
// F11 starts a clip of the frames shown, from the one on screen, and F11
// again saves it beside the screenshots; so does the window's closing, at
// the program's end. While it records, the title starts with a red dot and
// the picture carries the note "Recording clip".
class WindowHost : public KeyboardHost {
public:
    explicit WindowHost(Settings settings = {}) : settings_(std::move(settings)) {}
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void ScreenModeChanged(const pc::Screen& screen) override;
    void FramePresented(const pc::Screen& screen) override;
    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) override;
    void WalkStopped() override { ShowTitle({}); }

    // Starts a clip with the frame on screen, or saves the one being
    // recorded, as F11 does. Saving tells where it went on standard error
    // and on the picture.
    void ToggleClip(const pc::Screen& screen);
    bool RecordingClip() const { return clip_.Recording(); }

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

    // Shows text over the bottom of the picture for the given time, in
    // place of the note of the same kind (a later one replaces it). Only
    // the displayed copy carries it, never the screen.
    void ShowNote(const std::string& kind, const std::string& text,
                  std::chrono::milliseconds time = std::chrono::seconds(2));
    // The notes shown now, oldest first.
    std::vector<std::string> Notes() const;
    // Shows a note of the kind until DropNote takes it away, with a red dot
    // before it when asked.
    void KeepNote(const std::string& kind, const std::string& text, bool redDot = false);
    void DropNote(const std::string& kind);

    // Full screen on or off, as Alt+Enter switches it.
    void SetFullScreen(bool on);
    // Where the picture is in the window's drawable pixels.
    Rect PicturePlace() const;
    // The mouse turns the view (a click on the picture took it).
    bool MouseTaken() const { return mouseTaken_; }

private:
    void OpenWindow();
    bool Changed(const pc::Screen& screen) const;  // differs from what the texture holds
    void Upload(const pc::Screen& screen);
    void Present();
    void TakeMap();
    void DropMap();
    bool KeepsItsSize() const;                    // maximised or full screen
    std::optional<SDL_Rect> UsableBounds() const;  // of the window's display, where known
    std::optional<Size> UsableSize() const;
    void Resize();                                // to the size the state asks for
    void SizeChanged();
    void KeepOnDesktop(int width);
    void DrawPicture(const Rect& place);
    void DrawNotes(const Rect& place);
    std::string NotesText() const;
    bool NoteTextureStale(const std::string& text, double size) const;  // it does not say text at size
    std::size_t LongestNote() const;
    map::MapPicture NotesPicture(double size, int maxWidth) const;
    bool MakeNoteTexture(const std::string& text, double size, int maxWidth);
    void DropNoteTexture();
    bool ExpireNotes(Clock::time_point now);
    std::optional<Clock::time_point> NextWake() const;
    void TakeMouse(bool take);
    std::optional<pc::KeyPress> HandleMouse(const SDL_Event& event);
    std::optional<pc::KeyPress> HandleController(const SDL_Event& event);
    void AddController(int deviceIndex);
    void RemoveController(SDL_JoystickID instance);
    std::optional<pc::KeyPress> HandleControllerButton(Uint8 button, bool down);
    std::optional<pc::KeyPress> HandleStick(const SDL_ControllerAxisEvent& event);
    std::optional<pc::KeyPress> HandleKeyUp(const SDL_KeyboardEvent& event);
    void DrawMapPane(const Rect& pane);
    void DropMapTexture();
    void ShowForKey(const pc::Screen& screen);
    std::optional<pc::KeyPress> TakePending();
    bool NextEvent(PlayingWalk& walk, SDL_Event& event);
    std::optional<pc::KeyPress> Handle(const SDL_Event& event, const pc::Screen& screen);
    std::optional<pc::KeyPress> CloseAsked();
    std::optional<pc::KeyPress> HandleWindowEvent(const SDL_WindowEvent& event);
    void Unmaximised();
    std::optional<pc::KeyPress> HandleTargetsReset(const pc::Screen& screen);
    std::optional<pc::KeyPress> HandleKeyDown(const SDL_KeyboardEvent& event, const pc::Screen& screen);
    std::optional<pc::KeyPress> HandleText(const char* text);
    void ShowTitle(std::string_view playing);
    void SetTitle();
    void StopClip(bool onPicture);

    Settings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::string title_;                       // the window's title as set
    std::string playing_;                     // the walk the title names
    ClipRecorder clip_;                       // F11's

    bool mapShown_ = false;
    std::optional<map::MapStyle> mapStyle_;        // made once, at the first map
    std::optional<map::MapGeometry> map_;          // of the frame on screen, while the pane is shown
    bool mapDrawn_ = false;                   // mapTexture_ shows map_
    SDL_Texture* mapTexture_ = nullptr;
    int mapWidth_ = 0, mapHeight_ = 0;        // mapTexture_'s size
    Size pictureArea_{0, 0};                  // the picture's part of the window, windowed (window units)
    bool fullScreen_ = false;                 // asked for
    bool wasMaximised_ = false;
    Clock::time_point settleUntil_{};         // size changes until then are the window's own
    SDL_Texture* sharpTexture_ = nullptr;     // the frame enlarged by a whole number
    int sharpScale_ = 0;
    bool sharpDrawn_ = false;                 // sharpTexture_ holds the frame uploaded

    struct ShownNote {
        std::string text;
        Clock::time_point until;              // max: kept until dropped
        bool redDot = false;
    };
    std::map<std::string, ShownNote> notes_;       // by kind
    std::vector<std::string> noteOrder_;      // the kinds, oldest first
    SDL_Texture* noteTexture_ = nullptr;
    std::string noteShown_;                   // what noteTexture_ says
    int noteWidth_ = 0, noteHeight_ = 0;

    KeyRepeater repeater_;
    bool mouseTaken_ = false;
    int mouseTravel_ = 0;                     // pixels not yet turned by
    std::vector<SDL_GameController*> controllers_;
    int stickDirection_[2] = {0, 0};          // of the left stick's x and y
    bool uploaded_ = false;                   // the texture holds a frame
    std::array<std::uint8_t, 768> dac_{};     // the DAC the texture was made with
    bool closed_ = false;                     // the user closed the window
    bool swallowText_ = false;                // drop the text of the last key down
    std::deque<pc::KeyPress> pending_;        // keys from one text input event
};

}  // namespace frontends::window
