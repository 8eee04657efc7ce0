// One run of the program: a fresh instance of its build (pillars.js and
// pillars.wasm, or pillars-plain.js and .wasm) with the data files in its
// current folder, its own key queue, and the front end's side of the
// boundary (web/host.cpp calls the host below).
import { KeyQueue } from './keys.js';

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

export class ProgramRun {
  // `on` holds what the page does with the run: screenMode(graphics),
  // frame(pixels, number, border), output(text), keyTaken(), waiting(),
  // failed(message); mapShown() and mapWanted() (the map panel is shown,
  // and waits for the map of the frame on show), map(json, where) (the map
  // of the frame just shown), walk(from, text, written, origin) (the walk so
  // far changed from character `from` on; its last key comes `written`
  // ticks of 1/30000 s after the first frame, which came at `origin`, in
  // performance.now() milliseconds), explained(text) (after the run, what a data
  // file did to it, in plain English).
  constructor(on) {
    this.on = on;
    this.keys = new KeyQueue();
    this.abandoned = false;  // a newer run has taken the page's place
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
        if (run.live()) run.on.keyTaken();
        return key.length === 1 ? 1 | key[0] << 8 : 2 | key[0] << 8 | key[1] << 16;
      },
      keyQueued: () => run.keys.keyQueued(),
      mapShown: () => run.live() && run.on.mapShown(),
      mapWanted: () => run.live() && run.on.mapWanted(),
      map: (json, where) => run.live() && run.on.map(json, where),
      walk: (from, text, written, origin) => run.live() && run.on.walk(from, text, written, origin),
      explained: (text) => run.live() && run.on.explained(text),
    };
    this.module = await createPillars({
      wasmBinary: binary,
      pillarsPage: host,
      print: (line) => run.live() && run.on.output(line + '\n'),
      printErr: (line) => console.warn(line),
      onAbort: (what) => run.live() && run.on.failed(`The program stopped: ${what}`),
    });
    for (const [name, data] of files) this.module.FS.writeFile(name, data);
  }

  // Runs the loaded program; resolves to its exit code (-1: it stopped on
  // an error of its own).
  run() {
    return this.module.ccall('pillars_run', 'number', [], [], { async: true });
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
