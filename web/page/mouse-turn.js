// Turning with the mouse: a click on the picture takes the mouse (pointer
// lock), and then every MouseStepPx of sideways motion is one turn, right
// or left, as the arrow keys turn. Escape, a click on the picture again,
// or the page losing the focus lets the mouse go; that Escape is not the
// program's. Where the browser refuses the lock the mouse still turns while
// it moves over the picture.
import { PadKeys } from './keys.js';

export const MouseStepPx = 12;

// `canvas` is the picture, `send(key)` queues a key for the program,
// `changed(state)` hears of 'off', 'locked' and 'unlocked' (turning without
// the lock).
export function setUpMouseTurn({ canvas, send, changed }) {
  let state = 'off';
  let travel = 0;  // sideways motion not yet turned, in CSS pixels
  let unlockedAt = -Infinity;  // when the browser last let the lock go

  const set = (now) => {
    if (now === state) return;
    if (state === 'off') travel = 0;
    state = now;
    document.body.classList.toggle('mouse-turn', now !== 'off');
    changed(now);
  };
  const stop = () => {
    if (state === 'off') return;
    set('off');
    if (document.pointerLockElement === canvas) document.exitPointerLock();
  };

  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'mouse' || event.button !== 0) return;
    if (state !== 'off') {
      stop();
      return;
    }
    set('unlocked');
    try {
      const asked = canvas.requestPointerLock();
      if (asked && typeof asked.catch === 'function') asked.catch(() => {});
    } catch {}
  });
  document.addEventListener('pointerlockchange', () => {
    if (document.pointerLockElement === canvas) set('locked');
    else if (state === 'locked') {
      unlockedAt = performance.now();
      set('off');
    }
  });
  document.addEventListener('mousemove', (event) => {
    if (state === 'off' || (state === 'unlocked' && event.target !== canvas)) return;
    travel += event.movementX || 0;
    while (Math.abs(travel) >= MouseStepPx) {
      const right = travel > 0;
      travel -= right ? MouseStepPx : -MouseStepPx;
      if (!send(right ? PadKeys.right : PadKeys.left)) {
        travel = 0;
        break;
      }
    }
  });
  // Escape lets the mouse go before any other handler sees it (also the
  // Escape with which the browser itself has just let the lock go).
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    if (state === 'off' && performance.now() - unlockedAt > 500) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    stop();
  }, true);
  window.addEventListener('blur', stop);
  canvas.addEventListener('blur', stop);
}
