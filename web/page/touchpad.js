// The on-screen pad: the four arrows and Escape as buttons, for touch
// screens (shown by itself where the pointer is coarse) and behind a toggle
// anywhere. They work with pointer events, so a finger, a pen and a mouse
// all work them, and a held arrow repeats as a held key does. Escape asks
// before it leaves (page/leave.js), or leaves at once when held down for
// LongPressMs.
import { PadKeys } from './keys.js';
import { HeldKey } from './repeat.js';

// A held arrow gives its key at once, again after FirstRepeatMs, and then
// every RepeatMs (25 a second) until it is let go.
export { FirstRepeatMs, RepeatMs } from './repeat.js';

// How long Escape is held down to leave without being asked.
export const LongPressMs = 800;

const PreferenceKey = 'pillars-touch-pad';

// `send(key)` queues a key for the program; `askToLeave()` asks before the
// pad's Escape is sent.
export function setUpTouchPad({ pad, toggle, send, askToLeave }) {
  for (const button of pad.querySelectorAll('button[data-pad]')) {
    if (button.dataset.pad === 'escape') holdToLeave(button, () => send(PadKeys.escape), askToLeave);
    else holdToRepeat(button, PadKeys[button.dataset.pad], send);
  }
  pad.addEventListener('contextmenu', (event) => event.preventDefault());

  const coarse = window.matchMedia('(pointer: coarse)');
  const show = (on) => {
    pad.hidden = !on;
    document.body.classList.toggle('pad-on', on);
    toggle.setAttribute('aria-pressed', String(on));
  };
  const saved = () => {
    try {
      return localStorage.getItem(PreferenceKey);
    } catch {
      return null;
    }
  };
  const fromPreference = () => show(saved() ? saved() === 'on' : coarse.matches);
  coarse.addEventListener('change', fromPreference);
  fromPreference();

  toggle.addEventListener('click', () => {
    const on = pad.hidden;
    show(on);
    try {
      localStorage.setItem(PreferenceKey, on ? 'on' : 'off');
    } catch {}
  });
}

function holdToRepeat(button, key, send) {
  let holder = null;             // the pointer that holds the button down
  // A button switched off while held (the program ended) is let go.
  const held = new HeldKey((k) => !button.disabled && send(k));

  const release = () => {
    holder = null;
    held.release();
    button.classList.remove('held');
  };

  button.addEventListener('pointerdown', (event) => {
    if (holder !== null || (event.pointerType === 'mouse' && event.button !== 0)) return;
    // Keeps the focus where it is (the screen) and the page from scrolling,
    // zooming or selecting.
    event.preventDefault();
    holder = event.pointerId;
    button.setPointerCapture(event.pointerId);
    button.classList.add('held');
    held.press(key);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    button.addEventListener(type, (event) => {
      if (event.pointerId === holder) release();
    });
  }
  // Enter or Space on a focused pad button: one key press (a pointer's
  // click has already given its key at pointerdown).
  button.addEventListener('click', (event) => {
    if (event.detail === 0) send(key);
  });
}

// The pad's Escape: a press asks (`ask()`), a press held for LongPressMs
// leaves (`leave()`) as soon as that time is up; a press that slides off
// the button does neither.
function holdToLeave(button, leave, ask) {
  let holder = null;
  let timer = 0;
  let done = false;  // the long press has left already

  const release = () => {
    holder = null;
    clearTimeout(timer);
    button.classList.remove('held');
  };

  button.addEventListener('pointerdown', (event) => {
    if (holder !== null || button.disabled || (event.pointerType === 'mouse' && event.button !== 0)) return;
    event.preventDefault();
    holder = event.pointerId;
    done = false;
    button.setPointerCapture(event.pointerId);
    button.classList.add('held');
    timer = setTimeout(() => {
      done = true;
      release();
      leave();
    }, LongPressMs);
  });
  button.addEventListener('pointerup', (event) => {
    if (event.pointerId !== holder) return;
    const r = button.getBoundingClientRect();
    const over = event.clientX >= r.left && event.clientX <= r.right && event.clientY >= r.top &&
                 event.clientY <= r.bottom;
    release();
    if (!done && over) ask();
  });
  for (const type of ['pointercancel', 'lostpointercapture']) {
    button.addEventListener(type, (event) => {
      if (event.pointerId === holder) release();
    });
  }
  // Enter or Space on the focused button asks too.
  button.addEventListener('click', (event) => {
    if (event.detail === 0 && !button.disabled) ask();
  });
}
