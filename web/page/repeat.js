// A held key: its key at once, again after FirstRepeatMs, and then every
// RepeatMs (25 a second) until it is let go, as a held key repeats on a PC.
// The keyboard's arrows, the touch pad and a gamepad all repeat this way,
// so that a held key walks at the same pace whatever holds it; while
// running (Shift, or a gamepad's shoulder button) the repeats come
// RunFactor times as fast.

export const FirstRepeatMs = 400;
export const RepeatMs = 40;
export const RunFactor = 3;

// What asks for running now: 'keyboard' (Shift held), 'gamepad' (a shoulder held).
const running = new Set();

export function setRunning(source, on) {
  if (on) running.add(source);
  else running.delete(source);
}

export function isRunning() {
  return running.size > 0;
}

export class HeldKey {
  // `send(key)` queues a key for the program (false: it was not taken).
  constructor(send) {
    this.send = send;
    this.key = null;
    this.timer = 0;
    this.slowdown = () => 1;
  }

  get held() {
    return this.key !== null;
  }

  // Holds `key` down in place of whatever was held. `slowdown()`, read at
  // every repeat, stretches the time to the next one (a gamepad's stick
  // pushed only part of the way repeats more slowly). False when the
  // program does not take the key (then nothing is held).
  press(key, slowdown = () => 1) {
    this.release();
    if (!this.send(key)) return false;
    this.key = key;
    this.slowdown = slowdown;
    this.timer = setTimeout(() => this.repeat(), FirstRepeatMs);
    return true;
  }

  repeat() {
    if (this.key === null) return;
    // A key the program no longer takes (it ended) is let go.
    if (!this.send(this.key)) {
      this.release();
      return;
    }
    this.timer = setTimeout(() => this.repeat(), RepeatMs * this.slowdown() / (isRunning() ? RunFactor : 1));
  }

  release() {
    this.key = null;
    clearTimeout(this.timer);
  }
}
