// The desktop window: the PC's screen in an SDL2 window, the keyboard fed to
// the program as the BIOS hands keys out. The host ties the window's rooms
// together: the window and its picture (picture_window.h), the notes over
// it (notes.h), the map pane (map_pane.h) and the input (input.h).
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/clip.h"
#include "frontends/keyboard_host.h"
#include "frontends/settings.h"
#include "frontends/window/help_panel.h"
#include "frontends/window/input.h"
#include "frontends/window/keys.h"
#include "frontends/window/layout.h"
#include "frontends/window/map_pane.h"
#include "frontends/window/notes.h"
#include "frontends/window/picture_window.h"
#include "platform/host.h"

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
//
// F1 shows the keys over the picture until the next key, which only hides
// them. Home starts the walk again: WaitKeyOrWalk gives walks::RestartPress,
// and the window stays open for the program's new run.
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
    // The program starts again (Home): the picture says so for a while,
    // and the map waits for the new run's first frame.
    void PcReset() override;

    // The hint of the keys goes over the picture for a while once the
    // window opens.
    void ShowKeyHintAtStart() { hintAsked_ = true; }
    // The keys over the picture, as F1 shows and hides them.
    void SetHelpShown(bool shown);
    bool HelpShown() const { return help_.Shown(); }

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
    bool MapShown() const { return map_.Shown(); }

    // Puts the screen in the window (uploading it when it changed) and
    // presents it.
    void Show(const pc::Screen& screen);
    // The window's renderer while the window is open, else null.
    SDL_Renderer* Renderer() const { return window_.Renderer(); }
    // Closes the window if it is open.
    void CloseWindow();

    // Shows text over the bottom of the picture for the given time, in
    // place of the note of the same kind (a later one replaces it). Only
    // the displayed copy carries it, never the screen.
    void ShowNote(const std::string& kind, const std::string& text,
                  std::chrono::milliseconds time = std::chrono::seconds(2));
    // The notes shown now, oldest first.
    std::vector<std::string> Notes() const { return notes_.Texts(); }
    // Shows a note of the kind until DropNote takes it away, with a red dot
    // before it when asked.
    void KeepNote(const std::string& kind, const std::string& text, bool redDot = false);
    void DropNote(const std::string& kind);

    // Full screen on or off, as Alt+Enter switches it.
    void SetFullScreen(bool on);
    // Where the picture is in the window's drawable pixels.
    Rect PicturePlace() const { return window_.PicturePlace(map_.Shown()); }
    // The mouse turns the view (a click on the picture took it).
    bool MouseTaken() const { return input_.MouseTaken(); }

private:
    void OpenWindow();
    void Present();
    void ShowForKey(const pc::Screen& screen);
    std::optional<Clock::time_point> NextWake() const;
    bool NextEvent(PlayingWalk& walk, SDL_Event& event);
    std::optional<pc::KeyPress> Handle(const SDL_Event& event, const pc::Screen& screen);
    std::optional<pc::KeyPress> CloseAsked();
    void HandleWindowEvent(const SDL_WindowEvent& event);
    void HandleTargetsReset(const pc::Screen& screen);
    std::optional<pc::KeyPress> Take(const WindowInput::Result& result, const pc::Screen& screen);
    void Command(KeyAction::Kind command, const pc::Screen& screen);
    void Screenshot(const pc::Screen& screen);
    void StopClip(bool onPicture);
    void ShowTitle(std::string_view playing);
    void SetTitle();

    Settings settings_;
    PictureWindow window_;
    NoteOverlay notes_;
    HelpPanel help_;                          // F1's
    bool hintAsked_ = false;                  // the key hint goes up with the window
    MapPane map_;
    WindowInput input_;
    ClipRecorder clip_;                       // F11's
    std::string playing_;                     // the walk the title names
    bool closed_ = false;                     // the user closed the window
};

}  // namespace frontends::window
