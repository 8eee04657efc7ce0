// A walk with the program, one run or more (Home starts it again in the
// same walk): a fresh instance of its build (pillars.js and
// pillars.wasm, or pillars-plain.js and .wasm) with the data files in its
// current folder, its own key queue, the level it walks (and the walk it
// plays first, if any), and the front end's side of the boundary
// (web/host.cpp and web/page_level.cpp call the host below).
import { KeyQueue } from './keys.js';
import { sha256Hex } from './level.js';

// The program comes in two builds that draw the same frames: `pillars` fills
// the wall columns with WebAssembly SIMD, `pillars-plain` a byte at a time,
// for browsers without SIMD. `?build=plain` in the page's address takes the
// plain one anyway.
const SimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8,
                                  0, 65, 0, 253, 15, 253, 98, 11]);
export const ProgramBuild =
    new URLSearchParams(location.search).get('build') !== 'plain' && WebAssembly.validate(SimdProbe)
        ? 'pillars' : 'pillars-plain';

let wasmBinary = null;  // fetched once, instantiated afresh for every run
let glue = null;        // the build's JavaScript, which defines createPillars

function loadGlue() {
  if (!glue) {
    glue = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = `${ProgramBuild}.js`;
      script.onload = resolve;
      script.onerror = () => {
        glue = null;
        reject(new Error(`${ProgramBuild}.js could not be loaded`));
      };
      document.head.appendChild(script);
    });
  }
  return glue;
}

async function fetchWasm() {
  if (!wasmBinary) {
    const name = `${ProgramBuild}.wasm`;
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    wasmBinary = await response.arrayBuffer();
  }
  return wasmBinary;
}

// The program's console bytes: one byte a character, lines ending in CR LF.
function consoleBytesToText(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 4096)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
  return text.replace(/\r\n?/g, '\n');
}

const encoder = new TextEncoder();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));

// The built-in level's digest, worked out once from its text.
let builtInDigest = null;

export class ProgramRun {
  // `on` holds what the page does with the run: screenMode(graphics),
  // frame(pixels, number, border), output(text), keyTaken(), waiting(),
  // failed(message); mapShown() and mapWanted() (the map panel is shown,
  // and waits for the map of the frame on show), map(json, where) (the map
  // of the frame just shown), walk(from, text, written, origin) (the walk
  // so far changed from character `from` on; its last key comes `written`
  // ticks of 1/30000 s after its clock's start, which is at `origin` in
  // performance.now() milliseconds: the first frame, or earlier once a walk
  // played at once has kept its own times), explained(text) (after the
  // run, what a data file did to it, in plain English), restarted() (the
  // PC was reset: the program starts again, the walk and the frames'
  // numbers going on); camera(x, y, heading) (where the
  // camera stands in the frame just shown), textures(rgba) (the five
  // textures, 128x128 RGBA each, after the first frame), played(played,
  // total, done) (the walk played so far), levelRefused(message) (a change
  // of level that did not read), levelTaken() (the running program walks
  // the level it was given last, the frame on show drawn again in it),
  // note(text) (about the walk played).
  //
  // `level` is { bytes, fileName, digest } (bytes null: the built-in
  // level), `play` { bytes, rate } or null: a walk to play first (rate in
  // keys a second; below 0 at its own pace, 0 all at once).
  constructor(on, { level = { bytes: null, fileName: '', digest: null }, play = null } = {}) {
    this.on = on;
    this.keys = new KeyQueue();
    this.abandoned = false;  // a newer run has taken the page's place
    this.level = level;
    this.pending = null;     // a level for the running program to change to
    this.play = play;
  }

  // Makes the instance and puts `files` ([name, bytes] pairs) into its
  // current folder; throws when the program cannot be loaded.
  async load(files) {
    const [binary] = await Promise.all([fetchWasm(), loadGlue()]);
    const run = this;
    const host = {
      screenMode: (graphics) => run.live() && run.on.screenMode(graphics),
      frame: (pixels, number, border) => run.live() && run.on.frame(pixels, number, border),
      output: (bytes) => run.live() && run.on.output(consoleBytesToText(bytes)),
      takeKey() {
        const key = run.keys.take();
        if (!key) {
          if (run.live()) run.on.waiting();
          return -1;
        }
        if (key.length === 0) return 0;  // the PC's reset (restart)
        if (run.live()) run.on.keyTaken();
        return key.length === 1 ? 1 | key[0] << 8 : 2 | key[0] << 8 | key[1] << 16;
      },
      mapShown: () => run.live() && run.on.mapShown(),
      mapWanted: () => run.live() && run.on.mapWanted(),
      map: (json, where) => run.live() && run.on.map(json, where),
      walk: (from, text, written, origin) => run.live() && run.on.walk(from, text, written, origin),
      explained: (text) => run.live() && run.on.explained(text),
      restarted: () => run.live() && run.on.restarted(),
      camera: (x, y, heading) => run.live() && run.on.camera(x, y, heading),
      textures: (rgba) => run.live() && run.on.textures(rgba),
      // The level: its text, its file's name and its digest, as bytes.
      levelPart: (part) => {
        const { bytes, fileName, digest } = run.level;
        if (part === 0) return bytes;
        if (part === 1) return encoder.encode(fileName);
        return digest ? encoder.encode(digest) : null;
      },
      levelChanged: () => {
        if (!run.pending) return false;
        run.level = run.pending;
        run.pending = null;
        return true;
      },
      levelRefused: (text) => run.live() && run.on.levelRefused(text),
      levelTaken: () => run.live() && run.on.levelTaken(),
      walkToPlay: () => (run.play ? run.play.bytes : null),
      playRate: () => (run.play ? run.play.rate : 0),
      played: (played, total, done) => run.live() && run.on.played(played, total, done),
      walkRefused: (text) => run.live() && run.on.note(`The link's walk is not played: ${text}`),
      walkNote: (text) => run.live() && run.on.note(text),
    };
    // Waits for a key; while a walk plays, at most until its next key is due.
    host.keyQueued = (ms) => (ms === undefined ? run.keys.keyQueued()
                                               : Promise.race([run.keys.keyQueued(), sleep(ms)]));
    this.module = await createPillars({
      wasmBinary: binary,
      pillarsPage: host,
      print: (line) => run.live() && run.on.output(line + '\n'),
      printErr: (line) => console.warn(line),
      onAbort: (what) => run.live() && run.on.failed(`The program stopped: ${what}`),
    });
    for (const [name, data] of files) this.module.FS.writeFile(name, data);
    if (!this.level.bytes && !this.level.digest) {
      if (builtInDigest === null) {
        builtInDigest = await sha256Hex(encoder.encode(this.module.ccall('pillars_built_in_level', 'string', [], [])));
      }
      this.level = { ...this.level, digest: builtInDigest };
    }
  }

  // The running program walks on in `level` ({ bytes, fileName, digest }):
  // it takes it at its next wait for a key, the camera where it stands.
  changeLevel(level) {
    this.pending = level;
    this.keys.poke();
  }

  // Runs the loaded program; resolves to its exit code (-1: it stopped on
  // an error of its own).
  run() {
    return this.module.ccall('pillars_run', 'number', [], [], { async: true });
  }

  // Starts the running program again from the start, as Home does: its
  // walk goes on with a restart, and the keys queued after it go to the
  // new run.
  restart() {
    this.keys.pushRestart();
  }

  // After the run ended: the program again from the start, its walk going
  // on with a restart. Resolves to the new run's exit code, as run()'s, or
  // -2 when the walk had not begun (no frame was shown): then nothing ran.
  runAgain() {
    return this.module.ccall('pillars_run_again', 'number', [], [], { async: true });
  }

  live() {
    return !this.abandoned;
  }

  // Asks a program that waits for a key for the map of the frame on show
  // (one that is drawing sends it with its next frame anyway).
  requestMap() {
    this.keys.poke();
  }

  // Gives up this run: it gets no more keys, and whatever it still does is
  // not shown. A program waiting for a key stays suspended until the
  // browser drops the instance.
  abandon() {
    this.abandoned = true;
  }
}
