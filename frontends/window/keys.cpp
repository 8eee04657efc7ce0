#include "frontends/window/keys.h"

#include <cstdint>
#include <optional>

namespace frontends::window {

namespace {

KeyAction Press(pc::KeyPress key) { return KeyAction{KeyAction::Press, key, true}; }
KeyAction Extended(std::uint8_t scan) { return Press(pc::KeyPress::Extended(scan)); }

// The BIOS scan codes of the keys that have no character, by the key's
// place on the keyboard.
std::optional<std::uint8_t> ScanCode(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_UP: return 72;
        case SDL_SCANCODE_LEFT: return 75;
        case SDL_SCANCODE_RIGHT: return 77;
        case SDL_SCANCODE_DOWN: return 80;
        case SDL_SCANCODE_PAGEUP: return 73;
        case SDL_SCANCODE_END: return 79;
        case SDL_SCANCODE_PAGEDOWN: return 81;
        case SDL_SCANCODE_INSERT: return 82;
        case SDL_SCANCODE_DELETE: return 83;
        default: break;
    }
    // F1 is the window's (the keys); F2 too (the map).
    if (key >= SDL_SCANCODE_F3 && key <= SDL_SCANCODE_F10) return static_cast<std::uint8_t>(59 + (key - SDL_SCANCODE_F1));
    return std::nullopt;
}

// The keypad's keys with NumLock off: the cursor keys they are marked with.
std::optional<std::uint8_t> KeypadScanCode(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        default: return std::nullopt;
    }
}

bool IsEnter(SDL_Scancode key) {
    return key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_RETURN2 || key == SDL_SCANCODE_KP_ENTER;
}

}  // namespace

pc::KeyPress ArrowKey(KeyBindings::Arrow arrow) { return KeyBindings::Key(arrow); }

KeyAction KeyFromKeyDown(const SDL_Keysym& keysym, const KeyBindings& bindings) {
    const SDL_Scancode key = keysym.scancode;
    const Uint16 mod = keysym.mod;
    if (IsEnter(key) && (mod & KMOD_ALT)) return KeyAction{KeyAction::ToggleFullScreen, {}, true};
    if (key == SDL_SCANCODE_F12) return KeyAction{KeyAction::Screenshot, {}, true};
    if (key == SDL_SCANCODE_F2) return KeyAction{KeyAction::ToggleMap, {}, true};
    if (key == SDL_SCANCODE_F11) return KeyAction{KeyAction::Clip, {}, true};
    if (key == SDL_SCANCODE_F1) return KeyAction{KeyAction::Help, {}, true};
    // The cursor block's Home; the keypad's 7 stays the program's.
    if (key == SDL_SCANCODE_HOME) return KeyAction{KeyAction::Restart, {}, true};
    if (auto scan = ScanCode(key)) return Extended(*scan);
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_0) {
        const int digit = key == SDL_SCANCODE_KP_0 ? 0 : 1 + (key - SDL_SCANCODE_KP_1);
        if (auto arrow = bindings.ArrowForKeypad(digit)) return Press(ArrowKey(*arrow));
    }
    const bool plain = !(mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
    const bool alnum = (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) || (keysym.sym >= SDLK_0 && keysym.sym <= SDLK_9);
    if (plain && alnum)
        if (auto arrow = bindings.ArrowForChar(static_cast<char>(keysym.sym))) return Press(ArrowKey(*arrow));
    if (auto scan = KeypadScanCode(key)) {
        // With NumLock on the keypad types digits, which arrive as text.
        if (mod & KMOD_NUM) return KeyAction{};
        return Extended(*scan);
    }
    if (IsEnter(key)) return Press(pc::KeyPress::Char(13));
    if (key == SDL_SCANCODE_ESCAPE) return Press(pc::EscapeKey);
    if (key == SDL_SCANCODE_BACKSPACE) return Press(pc::KeyPress::Char(8));
    if (key == SDL_SCANCODE_TAB) return (mod & KMOD_SHIFT) ? Extended(15) : Press(pc::KeyPress::Char(9));
    // Left Alt with a character key is not passed on (and neither is its
    // character); Right Alt is AltGr on many layouts and types characters.
    if (mod & KMOD_LALT) return KeyAction{KeyAction::Nothing, {}, true};
    if ((mod & KMOD_CTRL) && !(mod & KMOD_RALT) && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
        return Press(pc::KeyPress::Char(static_cast<std::uint8_t>(keysym.sym - SDLK_a + 1)));
    return KeyAction{};
}

std::vector<pc::KeyPress> KeysFromText(const char* utf8) {
    std::vector<pc::KeyPress> keys;
    // Going byte by byte is enough: every byte of a longer UTF-8 sequence is 128 or more, so the
    // range test drops the whole character. The text must end in a zero byte.
    for (const char* p = utf8; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) keys.push_back(pc::KeyPress::Char(c));
    }
    return keys;
}

}  // namespace frontends::window
