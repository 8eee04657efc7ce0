// Gamepads (the Gamepad API, standard mapping): the d-pad and the left stick
// walk and turn, repeating as a held key does and, for the stick, faster
// the further it is pushed; a shoulder button runs (the repeats three times
// as fast), Back (Select) is Escape. The face buttons give nothing: no
// stray press ends the walk.
import { PadKeys } from './keys.js';
import { HeldKey, setRunning } from './repeat.js';

// Standard-mapping button and axis numbers.
const Button = { back: 8, up: 12, down: 13, left: 14, right: 15 };
const Shoulders = [4, 5];
// A stick pushed less than this far is at rest.
export const StickDeadZone = 0.3;
// A stick just past its dead zone repeats this many times more slowly than
// one pushed all the way (which repeats as a held key does).
export const StickSlowest = 4;

const pressed = (pad, i) => {
  const b = pad.buttons[i];
  return Boolean(b && (typeof b === 'object' ? b.pressed : b === 1));
};

// The way a gamepad points: { direction, strength } (strength 0 to 1), or null.
function pointing(pad) {
  for (const direction of ['up', 'down', 'left', 'right'])
    if (pressed(pad, Button[direction])) return { direction, strength: 1 };
  const x = pad.axes[0] || 0, y = pad.axes[1] || 0;
  const along = Math.max(Math.abs(x), Math.abs(y));
  if (along < StickDeadZone) return null;
  const direction = Math.abs(x) > Math.abs(y) ? (x < 0 ? 'left' : 'right') : (y < 0 ? 'up' : 'down');
  return { direction, strength: Math.min(1, (along - StickDeadZone) / (1 - StickDeadZone)) };
}

const Keys = { up: PadKeys.forward, down: PadKeys.back, left: PadKeys.left, right: PadKeys.right };

// `send(key)` queues a key for the program. Polls the gamepads at every
// animation frame while one is connected.
export function listenToGamepads(send) {
  if (typeof navigator.getGamepads !== 'function') return;
  const held = new HeldKey(send);
  let direction = null;  // the direction held
  let strength = 1;
  let backDown = false;
  let polling = false;

  const connected = () => [...navigator.getGamepads()].filter((pad) => pad && pad.connected);

  const poll = () => {
    const pads = connected();
    if (pads.length === 0) {
      polling = false;
      held.release();
      direction = null;
      setRunning('gamepad', false);
      return;
    }
    let now = null, back = false, run = false;
    for (const pad of pads) {
      now = now || pointing(pad);
      back = back || pressed(pad, Button.back);
      run = run || Shoulders.some((i) => pressed(pad, i));
    }
    setRunning('gamepad', run);
    if (back && !backDown) send(PadKeys.escape);
    backDown = back;
    if (!now) {
      if (direction) held.release();
      direction = null;
    } else {
      strength = now.strength;
      if (now.direction !== direction || !held.held) {
        direction = now.direction;
        if (!held.press(Keys[direction], () => 1 + (StickSlowest - 1) * (1 - strength))) direction = null;
      }
    }
    requestAnimationFrame(poll);
  };
  const start = () => {
    if (polling) return;
    polling = true;
    requestAnimationFrame(poll);
  };
  window.addEventListener('gamepadconnected', start);
  if (connected().length > 0) start();
}
