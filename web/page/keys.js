// The keyboard as the program reads it: browser keys turned into the BIOS
// key codes of the desktop program, and the BIOS keyboard buffer they wait in.
import { HeldKey, setRunning } from './repeat.js';

// The BIOS keyboard buffer holds 15 key presses; more are dropped.
export const KeyBufferSize = 15;

// The keys the touch pad gives, as the BIOS hands them out.
export const PadKeys = {
  forward: [0, 72],
  back: [0, 80],
  left: [0, 75],
  right: [0, 77],
  escape: [27],
};

// A key as the BIOS hands it out, [code] or [0, scan code], or null for a
// key the program never sees; the same keys as the desktop program's. Keys
// held with Alt, Ctrl or Meta stay the browser's (Alt+Left goes back,
// Ctrl+R reloads), but for the arrows and their neighbours with Ctrl and
// characters typed with AltGr. Home is the page's own key (it starts the
// walk again, as a new run), as F1 and F2 are: the program never sees it.
const extendedKeys = {
  ArrowUp: 72, ArrowLeft: 75, ArrowRight: 77, ArrowDown: 80,
  PageUp: 73, End: 79, PageDown: 81, Insert: 82, Delete: 83,
};
const controlKeys = { Escape: 27, Enter: 13, Backspace: 8 };

// W, A, S and D (where they sit on the keyboard, whatever its layout) and
// the keypad's 8, 4, 6 and 2 (with Num Lock on or off) are the arrows: the
// program gets the arrow's key.
export const WalkCodes = {
  KeyW: 'ArrowUp', KeyA: 'ArrowLeft', KeyS: 'ArrowDown', KeyD: 'ArrowRight',
  Numpad8: 'ArrowUp', Numpad4: 'ArrowLeft', Numpad2: 'ArrowDown', Numpad6: 'ArrowRight',
};

// The arrow a key stands for, or null.
function arrowOf(event) {
  if (event.key in WalkArrows) return event.key;
  if (event.code in WalkCodes && !event.ctrlKey) return WalkCodes[event.code];
  return null;
}
const WalkArrows = { ArrowUp: 1, ArrowLeft: 1, ArrowRight: 1, ArrowDown: 1 };

export function biosKey(event) {
  const altGr = event.getModifierState && event.getModifierState('AltGraph');
  if ((event.altKey && !altGr) || event.metaKey) return null;
  const arrow = arrowOf(event);
  if (arrow) return [0, extendedKeys[arrow]];
  if (event.key in extendedKeys) return [0, extendedKeys[event.key]];
  if (event.key === 'Clear' && event.code === 'Numpad5') return [0, 76];
  if (event.ctrlKey && !altGr) return null;
  if (event.key in controlKeys) return [controlKeys[event.key]];
  if (event.key === 'Tab') return event.shiftKey ? [0, 15] : [9];
  if (event.key.length === 1) {
    const code = event.key.charCodeAt(0);
    if (code >= 32 && code < 127) return [code];
  }
  return null;
}

// The queue between the page and one run of the program. The program takes
// keys from it and, when it is empty, waits on keyQueued(), which settles
// the moment a key is pushed.
export class KeyQueue {
  constructor() {
    this.keys = [];
    this.wake = null;
  }

  // Queues a key; false when the buffer is full and the key is lost.
  push(key) {
    if (this.keys.length >= KeyBufferSize) return false;
    this.keys.push(key);
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
    return true;
  }

  // Queues the PC's reset (an empty key), behind the keys queued so far:
  // never lost to a full buffer, as Home is the front end's, not the PC's.
  pushRestart() {
    this.keys.push([]);
    this.poke();
  }

  take() {
    return this.keys.length > 0 ? this.keys.shift() : null;
  }

  // Wakes the waiting program without a key, for it to look at what else
  // the page asks of it (the map of the frame on show).
  poke() {
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
  }

  keyQueued() {
    if (this.keys.length > 0) return Promise.resolve();
    return new Promise((resolve) => { this.wake = resolve; });
  }
}

// Elements that keep the keys they act on (Enter, Space, Tab) while they
// have the focus; every other key still goes to the program.
const controlSelector = 'button, input, select, textarea, a[href], summary';

// Sends the keyboard's keys to `deliver(key)` (which says whether a
// program took it). While the screen or the page itself has the focus every
// key goes to the program, Tab too, as on the PC; Tab then also moves the
// focus on, so that the keyboard can always reach the page's controls.
// A held arrow (or W, A, S, D, or the keypad's) repeats at the page's own
// pace (page/repeat.js), three times as fast with Shift held; other keys
// repeat as the system repeats them.
export function listenToKeyboard(deliver) {
  const held = new HeldKey(deliver);
  let heldCode = null;  // the physical key that holds `held` down
  const letGo = () => {
    held.release();
    heldCode = null;
  };
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Shift') setRunning('keyboard', true);
    if (event.isComposing) return;
    const key = biosKey(event);
    if (!key) return;
    const onControl = event.target instanceof Element && event.target.closest(controlSelector);
    if (onControl && (event.key === 'Enter' || event.key === ' ' || event.key === 'Tab')) return;
    const walking = arrowOf(event) !== null;
    // A held key that the run stopped taking lets go by itself: then the
    // system's repeats press it anew.
    if (walking && event.repeat && held.held && heldCode === event.code) {
      event.preventDefault();
      return;
    }
    if (walking) {
      if (!held.press(key)) return;
      heldCode = event.code;
      event.preventDefault();
      return;
    }
    if (!deliver(key)) return;
    // No scrolling on the arrows and the space bar.
    if (event.key !== 'Tab') event.preventDefault();
  });
  window.addEventListener('keyup', (event) => {
    if (event.key === 'Shift') setRunning('keyboard', false);
    if (event.code === heldCode) letGo();
  });
  // A key let go while the page had no focus sends no keyup.
  window.addEventListener('blur', () => {
    setRunning('keyboard', false);
    letGo();
  });
}
