// Level files on the page, away from any run of the program: the reader,
// the built-in level, rings and start lines of pillars-levels.wasm
// (web/levels.cpp), the same code every front end reads levels with. Loaded
// once, the first time a level is read; after `await loadLevelTool()` every
// call is synchronous.

// A level file has at most this many bytes (the reader says so of a longer
// one; the page hands it no more than one byte past).
export const MaxLevelBytes = 1 << 20;
// Coordinates of walls and starts lie within ±CoordinateBound, and a level
// has 1 to MaxWalls walls (levels/level.h).
export const CoordinateBound = 11250;
export const MaxWalls = 4096;

let tool = null;  // the Promise of the module

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} could not be loaded`));
    document.head.appendChild(script);
  });
}

export function loadLevelTool() {
  if (!tool) {
    tool = (async () => {
      if (typeof createPillarsLevels !== 'function') await loadScript('pillars-levels.js');
      return new LevelTool(await createPillarsLevels({ printErr: (line) => console.warn(line) }));
    })();
    tool.catch(() => { tool = null; });
  }
  return tool;
}

const encoder = new TextEncoder();

class LevelTool {
  constructor(module) {
    this.module = module;
    this.builtIn = null;
  }

  // Reads `bytes` (a Uint8Array, or a string as UTF-8) as a level file
  // called `fileName`: { walls: [{ x1, y1, x2, y2, u0, u1, texture, line }],
  // start: { x, y, heading } or null } or { error: 'FILE:LINE: what is wrong' }.
  read(bytes, fileName) {
    if (typeof bytes === 'string') bytes = encoder.encode(bytes);
    const m = this.module;
    const at = m._malloc(Math.max(1, bytes.length));
    try {
      m.HEAPU8.set(bytes, at);
      const count = m.ccall('pillars_levels_read', 'number', ['number', 'number', 'string'],
                            [at, bytes.length, fileName]);
      if (count < 0) return { error: m.UTF8ToString(m._pillars_levels_error()) };
      const words = m.HEAP32.subarray(m._pillars_levels_walls() >> 2, (m._pillars_levels_walls() >> 2) + count * 8);
      const walls = [];
      for (let i = 0; i < count * 8; i += 8) {
        walls.push({ x1: words[i], y1: words[i + 1], x2: words[i + 2], y2: words[i + 3], u0: words[i + 4],
                     u1: words[i + 5], texture: words[i + 6], line: words[i + 7] });
      }
      const heading = m._pillars_levels_heading();
      const start = m._pillars_levels_start() >> 2;
      return { walls, start: heading < 0 ? null : { x: m.HEAPF32[start], y: m.HEAPF32[start + 1], heading } };
    } finally {
      m._free(at);
    }
  }

  // The built-in level's text, as pillars-level export writes it.
  builtInText() {
    if (this.builtIn === null) this.builtIn = this.module.UTF8ToString(this.module._pillars_levels_built_in());
    return this.builtIn;
  }

  // The wall lines of a ring (under their comment line), as pillars-level
  // ring prints them: { lines } or { error }. `ustep` null: each wall shows
  // the whole texture.
  ring({ cx, cy, rx, ry, sides, texture, inside, ustep = null, uspan = 0 }) {
    const m = this.module;
    const at = m.ccall('pillars_levels_ring', 'number', Array(9).fill('number'),
                       [cx, cy, rx, ry, sides, texture, inside ? 1 : 0, ustep === null ? -1 : ustep, uspan]);
    if (!at) return { error: m.UTF8ToString(m._pillars_levels_error()) };
    return { lines: m.UTF8ToString(at) };
  }

  // "start X Y HEADING" for a camera at (x, y), as the program holds it.
  startLine(x, y, heading) {
    return this.module.UTF8ToString(
        this.module.ccall('pillars_levels_start_line', 'number', ['number', 'number', 'number'], [x, y, heading]));
  }
}
