// The keys in words: a hint under the picture for the first seconds of a
// run, and the help over the picture (F1, or the "Help" button) until the
// next key, which only closes it. Both speak of what the page is worked
// with (page/words.js).
import { inputKind, onInputChange } from './words.js';

// How long the hint stays under the picture.
export const HintMs = 6000;

export const Hints = {
  mouse: 'Arrow keys walk and turn, Escape leaves, Home starts again. F1 help',
  touch: 'Hold an arrow to walk or turn. “Help” tells the rest',
};

// Keys that are not a key press of their own.
const Modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock']);

export class Help {
  // `overlay` is the help over the picture, `button` shows and hides it,
  // `hint` is the line under the picture.
  constructor({ overlay, button, hint }) {
    this.overlay = overlay;
    this.button = button;
    this.hint = hint;
    this.hintTimer = 0;
    this.listeners = [];
    button.addEventListener('click', () => this.show(!this.shown));
    overlay.addEventListener('pointerdown', (event) => {
      event.preventDefault();  // the focus stays where it is
      this.show(false);
    });
    // F1 shows the help; while it is shown, the next key closes it and
    // goes no further (an Escape meant for the help does not end the walk).
    // Keys with Ctrl, Alt or Meta stay the browser's.
    window.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey || Modifiers.has(event.key)) return;
      if (event.key === 'F1') {
        event.preventDefault();
        this.show(!this.shown);
        return;
      }
      if (!this.shown) return;
      if (event.key === 'Tab') {  // closes it, and still moves the focus
        this.show(false);
        return;
      }
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) this.show(false);
    }, true);
    onInputChange(() => {
      if (!this.hint.hidden) this.hint.textContent = Hints[inputKind()];
    });
  }

  get shown() {
    return !this.overlay.hidden;
  }

  show(on) {
    if (on === this.shown) return;
    this.overlay.hidden = !on;
    this.button.setAttribute('aria-expanded', String(on));
    if (on) this.hideHint();
    for (const listener of this.listeners) listener(on);
  }

  onChange(listener) {
    this.listeners.push(listener);
  }

  // A key from the pad or a gamepad while the help is shown: it closes the
  // help and goes no further (true), else false.
  takeKey() {
    if (!this.shown) return false;
    this.show(false);
    return true;
  }

  // The hint under the picture, for HintMs, in the place of the status
  // line ("Running.") beside it.
  startHint() {
    clearTimeout(this.hintTimer);
    this.hint.textContent = Hints[inputKind()];
    this.hint.hidden = false;
    this.hint.parentElement.classList.add('hinting');
    this.hintTimer = setTimeout(() => this.hideHint(), HintMs);
  }

  hideHint() {
    clearTimeout(this.hintTimer);
    this.hint.hidden = true;
    this.hint.textContent = '';
    this.hint.parentElement.classList.remove('hinting');
  }
}
