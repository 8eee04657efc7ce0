// The map's Edit mode: the level drawn from above, to change with the mouse
// or by touch. Tools: Select (tap a wall to select it, drag an endpoint to
// move it, drag a selected wall to move the selection, drag elsewhere to
// look around), Wall (drag to draw one, seen from the right of the way it
// is drawn), Room and Pillar (press at the centre and drag out the radius:
// a ring of as many sides as asked, seen from inside or from outside).
// Endpoints snap to other endpoints near them, else to the grid. The
// selection can be flipped (seen from the other side), given one of the
// five textures, extended to its whole ring, or deleted; every step can be
// undone and redone. Two fingers (or the wheel) zoom and pan.
//
// The model is the level file's text (page/level-model.js): each step
// gives a new text, read by the level reader before it is taken; the
// program then walks on in it, its view drawn again from where the camera
// stands. "Start here" makes the camera's place the level's start (a new
// walk from there); "Save level" saves the .level file; "Copy link" copies
// the level's link.
import { LevelModel, ringOf } from './level-model.js';
import { CoordinateBound, loadLevelTool } from './level-tool.js';
import { EditorView } from './level-editor-view.js';
import { MadeFileName, levelName } from './level.js';
import { copyLink, levelLink } from './level-ui.js';

const Tools = ['select', 'wall', 'room', 'pillar'];
// How near (in CSS pixels) a pointer must come to an endpoint or a wall
// to take it: farther for a finger than for a mouse.
const Reach = { mouse: 9, pen: 12, touch: 18 };
// A press that moves less than this far is a tap.
const TapPixels = 5;

const clamp = (v) => Math.max(-CoordinateBound, Math.min(CoordinateBound, Math.round(v)));

// The distance from (px, py) to the segment from a to b.
function segmentDistance(px, py, a, b) {
  const dx = b.x - a.x, dy = b.y - a.y;
  const t = dx === 0 && dy === 0 ? 0 : Math.max(0, Math.min(1, ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - a.x - t * dx, py - a.y - t * dy);
}

export class LevelEditor {
  // `levels` (page/level.js), `camera()` where the camera stands ({ x, y,
  // heading } or null), `show(on)` shows or hides the panel the editor
  // is in, `saveFile(name, blob)` hands a file to the browser.
  constructor({ levels, elements, camera, show, saveFile }) {
    this.levels = levels;
    this.el = elements;
    this.camera = camera;
    this.showPanel = show;
    this.saveFile = saveFile;
    this.view = new EditorView(elements.canvas);
    this.model = null;
    this.tool = 'select';
    this.texture = 0;
    this.selected = new Set();
    this.gesture = null;   // what the pointer on the canvas is doing
    this.pointers = new Map();
    this.preview = null;
    this.message = '';
    this.shown = false;
    this.fitted = false;   // the view fits the level, until the person zooms or pans
    this.listeners = [];
    this.wire();
    levels.onChange(() => this.levelChanged());
  }

  onChange(listener) {
    this.listeners.push(listener);
  }

  changed() {
    for (const listener of this.listeners) listener(this);
  }

  // For scripts (window.pillars.editor).
  get state() {
    const editor = this;
    return {
      get shown() { return editor.shown; },
      get tool() { return editor.tool; },
      get texture() { return editor.texture; },
      get selected() { return [...editor.selected].sort((a, b) => a - b); },
      get grid() { return editor.view.grid; },
      get text() { return editor.model ? editor.model.text : null; },
      get message() { return editor.message; },
      get canUndo() { return !!editor.model && editor.model.undone.length > 0; },
      get canRedo() { return !!editor.model && editor.model.redone.length > 0; },
      // Where world point (x, y) is on the page, in CSS pixels.
      toPage(x, y) {
        const box = editor.el.canvas.getBoundingClientRect(), p = editor.view.toCanvas(x, y);
        return { x: box.left + p.x, y: box.top + p.y };
      },
    };
  }

  // ---------------------------------------------------------- showing

  async toggle(on = !this.shown) {
    if (on === this.shown) return;
    this.shown = on;
    this.el.toggle.setAttribute('aria-pressed', String(on));
    this.el.box.hidden = !on;
    document.body.classList.toggle('editing', on);
    if (on) {
      this.showPanel(true);
      await this.loadModel();
      this.resize();
      this.el.canvas.focus({ preventScroll: true });
    }
    this.changed();
  }

  fileName() {
    return this.levels.current ? this.levels.current.fileName : MadeFileName;
  }

  // The model from the level walked, unless it holds that level already.
  async loadModel() {
    const tool = await loadLevelTool();
    const text = await this.levels.fullText();
    if (this.model && this.model.text === text) return;
    this.model = new LevelModel((t) => tool.read(t, this.fileName()), text);
    this.levelTool = tool;
    this.selected.clear();
    this.fitted = false;
    this.say('');
    this.paint();
  }

  levelChanged() {
    if (!this.model) return;
    if (this.levels.text !== null && this.levels.text === this.model.text) return;
    // Another level came (opened, a link, the built-in one): edited anew.
    this.model = null;
    if (this.shown) this.loadModel().then(() => this.resize());
  }

  resize() {
    if (!this.shown) return;
    const box = this.el.canvas.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    this.view.resize(box.width, box.height);
    if (this.fitted !== 'moved' && this.model) {
      this.view.fit(this.model.walls, this.camera());
      this.fitted = true;
    }
    this.paint();
  }

  setTextures(rgba) {
    this.view.setTextures(rgba);
    const size = 128 * 128 * 4;
    this.el.textureButtons.forEach((button, t) => {
      const canvas = button.querySelector('canvas');
      if (!canvas || rgba.length < (t + 1) * size) return;
      canvas.width = 128;
      canvas.height = 128;
      canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.slice(t * size, (t + 1) * size)),
                                                         128, 128), 0, 0);
    });
    this.paint();
  }

  paint() {
    if (!this.shown || !this.model) return;
    this.view.draw({ walls: this.model.walls, selected: this.selected, preview: this.preview,
                     camera: this.camera(), points: this.tool === 'select' });
    this.update();
  }

  // The buttons as the selection and the history allow.
  update() {
    const none = this.selected.size === 0;
    this.el.flip.disabled = none;
    this.el.remove.disabled = none;
    this.el.ring.disabled = this.selected.size !== 1;
    this.el.undo.disabled = !this.model || this.model.undone.length === 0;
    this.el.redo.disabled = !this.model || this.model.redone.length === 0;
    this.el.start.disabled = !this.camera();
    for (const button of this.el.toolButtons) button.setAttribute('aria-pressed', String(button.dataset.tool === this.tool));
    this.el.textureButtons.forEach((button, t) => button.setAttribute('aria-pressed', String(t === this.texture)));
    this.el.sides.closest('label').hidden = this.tool !== 'room' && this.tool !== 'pillar';
  }

  say(text) {
    this.message = text;
    this.el.said.textContent = text;
    this.changed();
  }

  // ------------------------------------------------------------- steps

  // Takes the step's text: the program walks on in it, or the step is
  // refused with the reader's message.
  take(text, what) {
    const result = this.model.apply(text);
    if (result.error) {
      this.say(`${what} is not made: ${result.error}`);
      this.paint();
      return false;
    }
    if (!result.same) this.levels.fromEditor(this.model.text, this.model.parsed);
    this.say('');
    this.paint();
    return true;
  }

  undo() {
    if (!this.model || !this.model.undo()) return;
    this.selected.clear();
    this.levels.fromEditor(this.model.text, this.model.parsed);
    this.say('');
    this.paint();
  }

  redo() {
    if (!this.model || !this.model.redo()) return;
    this.selected.clear();
    this.levels.fromEditor(this.model.text, this.model.parsed);
    this.say('');
    this.paint();
  }

  flip() {
    if (this.selected.size === 0) return;
    this.take(this.model.withFlipped([...this.selected]), 'The flip');
  }

  remove() {
    if (this.selected.size === 0) return;
    const indices = [...this.selected];
    if (indices.length >= this.model.walls.length) {
      this.say('A level keeps at least one wall: draw another before this one goes.');
      return;
    }
    if (this.take(this.model.withoutWalls(indices), 'The deletion')) this.selected.clear();
    this.paint();
  }

  wholeRing() {
    if (this.selected.size !== 1) return;
    const ring = ringOf(this.model.walls, [...this.selected][0]);
    if (ring.length === 1) this.say('The wall is in no closed ring.');
    this.selected = new Set(ring);
    this.paint();
  }

  chooseTexture(t) {
    this.texture = t;
    if (this.selected.size > 0) this.take(this.model.withTexture([...this.selected], t), 'The texture');
    else this.paint();
  }

  startHere() {
    const camera = this.camera();
    if (!camera || !this.model) return;
    const text = this.model.withStart(this.levelTool.startLine(camera.x, camera.y, camera.heading));
    const result = this.model.apply(text);
    if (result.error) {
      this.say(`The start is not set: ${result.error}`);
      return;
    }
    this.say('The level starts here now: the walk begins again from here.');
    this.levels.fromEditor(this.model.text, this.model.parsed, 'start');
  }

  save() {
    if (!this.model) return;
    const name = `${this.levels.current ? levelName(this.levels.current.fileName) : levelName(MadeFileName)}.level`;
    this.saveFile(name, new Blob([new TextEncoder().encode(this.model.text)], { type: 'text/plain' }));
    this.say(`Saved ${name}.`);
  }

  async copy() {
    if (!this.model) return;
    const made = await levelLink(this.model.text);
    if (made.error) {
      this.say(made.error);
      return;
    }
    this.el.linkMade(made.link);
    this.say(await copyLink(made.link, this.el.linkField));
  }

  // ----------------------------------------------------------- snapping

  // The point a pointer at canvas (px, py) gives: the nearest endpoint in
  // reach (but those at `not`), else the nearest grid point; within the bound.
  snap(px, py, reach, not = null) {
    let best = null, bestDistance = reach;
    for (const w of this.model.walls) {
      for (const [x, y] of [[w.x1, w.y1], [w.x2, w.y2]]) {
        if (not && x === not.x && y === not.y) continue;
        const p = this.view.toCanvas(x, y), d = Math.hypot(p.x - px, p.y - py);
        if (d < bestDistance) {
          best = { x, y, snapped: 'point' };
          bestDistance = d;
        }
      }
    }
    if (best) return best;
    const world = this.view.toWorld(px, py), grid = this.view.grid;
    return { x: clamp(Math.round(world.x / grid) * grid), y: clamp(Math.round(world.y / grid) * grid), snapped: 'grid' };
  }

  // The endpoint in reach of (px, py), or null.
  pointAt(px, py, reach) {
    let best = null, bestDistance = reach;
    for (const w of this.model.walls) {
      for (const [x, y] of [[w.x1, w.y1], [w.x2, w.y2]]) {
        const p = this.view.toCanvas(x, y), d = Math.hypot(p.x - px, p.y - py);
        if (d < bestDistance) {
          best = { x, y };
          bestDistance = d;
        }
      }
    }
    return best;
  }

  // The wall in reach of (px, py) (the nearest; of two as near, the later,
  // drawn on top), or -1.
  wallAt(px, py, reach) {
    let best = -1, bestDistance = reach;
    this.model.walls.forEach((w, i) => {
      const d = segmentDistance(px, py, this.view.toCanvas(w.x1, w.y1), this.view.toCanvas(w.x2, w.y2));
      if (d <= bestDistance) {
        best = i;
        bestDistance = d;
      }
    });
    return best;
  }

  // ----------------------------------------------------------- gestures

  canvasPoint(event) {
    const box = this.el.canvas.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  pointerDown(event) {
    if (!this.model || (event.pointerType === 'mouse' && event.button !== 0)) return;
    event.preventDefault();
    this.el.canvas.setPointerCapture(event.pointerId);
    const p = this.canvasPoint(event);
    this.pointers.set(event.pointerId, p);
    if (this.pointers.size === 2) {
      // Two fingers: zoom and pan; what one finger began is dropped.
      this.gesture = { kind: 'pinch', last: [...this.pointers.values()] };
      this.preview = null;
      this.paint();
      return;
    }
    if (this.pointers.size > 2) return;
    const reach = Reach[event.pointerType] || Reach.mouse;
    this.gesture = this.beginGesture(p, reach, event.shiftKey || event.ctrlKey || event.metaKey);
    this.paint();
  }

  beginGesture(p, reach, adding) {
    const base = { from: p, moved: false, reach };
    if (this.tool === 'wall') return { ...base, kind: 'wall', a: this.snap(p.x, p.y, reach) };
    if (this.tool === 'room' || this.tool === 'pillar') return { ...base, kind: 'ring', centre: this.snap(p.x, p.y, reach) };
    const point = this.pointAt(p.x, p.y, reach);
    if (point) return { ...base, kind: 'point', point };
    const wall = this.wallAt(p.x, p.y, reach);
    if (wall >= 0) {
      if (adding) {
        if (this.selected.has(wall)) this.selected.delete(wall);
        else this.selected.add(wall);
      } else if (!this.selected.has(wall)) {
        this.selected = new Set([wall]);
      }
      return { ...base, kind: 'move', start: this.view.toWorld(p.x, p.y), tapped: wall, adding };
    }
    return { ...base, kind: 'pan', last: p, adding };
  }

  pointerMove(event) {
    if (!this.pointers.has(event.pointerId)) return;
    event.preventDefault();
    const p = this.canvasPoint(event);
    this.pointers.set(event.pointerId, p);
    const g = this.gesture;
    if (!g) return;
    if (g.kind === 'pinch') {
      this.pinch(g);
      return;
    }
    if (Math.hypot(p.x - g.from.x, p.y - g.from.y) >= TapPixels) g.moved = true;
    if (g.kind === 'pan') {
      this.view.pan(p.x - g.last.x, p.y - g.last.y);
      this.fitted = 'moved';
      g.last = p;
    } else {
      this.preview = this.previewOf(g, p);
    }
    this.paint();
  }

  pinch(g) {
    const now = [...this.pointers.values()];
    if (now.length < 2) return;
    const mid = (ps) => ({ x: (ps[0].x + ps[1].x) / 2, y: (ps[0].y + ps[1].y) / 2 });
    const span = (ps) => Math.max(1, Math.hypot(ps[0].x - ps[1].x, ps[0].y - ps[1].y));
    const a = mid(g.last), b = mid(now);
    this.view.pan(b.x - a.x, b.y - a.y);
    this.view.zoom(span(now) / span(g.last), b.x, b.y);
    this.fitted = 'moved';
    g.last = now;
    this.paint();
  }

  // What a gesture would make were it let go at p: { walls, points, make() }.
  previewOf(g, p) {
    const m = this.model;
    if (g.kind === 'wall') {
      const b = this.snap(p.x, p.y, g.reach);
      return { walls: [{ x1: g.a.x, y1: g.a.y, x2: b.x, y2: b.y, texture: this.texture }], points: [g.a, b],
               make: () => (b.x === g.a.x && b.y === g.a.y ? null
                                                           : [m.withNewWall(g.a.x, g.a.y, b.x, b.y, this.texture), 'The wall']) };
    }
    if (g.kind === 'ring') return this.ringPreview(g, p);
    if (g.kind === 'point') {
      const to = this.snap(p.x, p.y, g.reach, g.point);
      const text = m.withPointMoved(g.point.x, g.point.y, to.x, to.y);
      const moved = m.walls.filter((w) => (w.x1 === g.point.x && w.y1 === g.point.y) || (w.x2 === g.point.x && w.y2 === g.point.y))
        .map((w) => ({ ...w, ...(w.x1 === g.point.x && w.y1 === g.point.y ? { x1: to.x, y1: to.y } : {}),
                       ...(w.x2 === g.point.x && w.y2 === g.point.y ? { x2: to.x, y2: to.y } : {}) }));
      return { walls: moved, points: [to], make: () => [text, 'The move'] };
    }
    // Moving the selection: by whole grid steps.
    const at = this.view.toWorld(p.x, p.y), grid = this.view.grid;
    const dx = Math.round((at.x - g.start.x) / grid) * grid, dy = Math.round((at.y - g.start.y) / grid) * grid;
    const indices = [...this.selected];
    return { walls: indices.map((i) => {
               const w = m.walls[i];
               return { ...w, x1: w.x1 + dx, y1: w.y1 + dy, x2: w.x2 + dx, y2: w.y2 + dy };
             }),
             make: () => (dx === 0 && dy === 0 ? null : [m.withMoved(indices, dx, dy), 'The move']) };
  }

  ringPreview(g, p) {
    const world = this.view.toWorld(p.x, p.y), grid = this.view.grid;
    const radius = Math.max(grid, Math.round(Math.hypot(world.x - g.centre.x, world.y - g.centre.y) / grid) * grid);
    const sides = Math.max(3, Math.min(128, Math.round(Number(this.el.sides.value)) || 16));
    const inside = this.tool === 'room';
    // A pillar's texture runs once round it (as the built-in pillars'
    // does); a room's walls each show the whole texture.
    const step = Math.floor(128 / sides);
    const shape = { cx: g.centre.x, cy: g.centre.y, rx: radius, ry: radius, sides, texture: this.texture, inside,
                    ustep: inside || step < 1 ? null : step, uspan: step - 1 };
    const made = this.levelTool.ring(shape);
    const walls = [];
    if (made.lines) {
      for (const line of made.lines.split('\n')) {
        const f = line.split(' ');
        if (f[0] === 'wall') walls.push({ x1: +f[1], y1: +f[2], x2: +f[3], y2: +f[4], texture: +f[7] });
      }
    }
    const what = inside ? 'The room' : 'The pillar';
    return { walls, points: [g.centre],
             make: () => (made.error ? { error: `${what} is not made: ${made.error}` }
                                     : [this.model.withLines(made.lines), what]) };
  }

  pointerUp(event) {
    if (!this.pointers.has(event.pointerId)) return;
    this.pointers.delete(event.pointerId);
    const g = this.gesture;
    if (!g) return;
    if (g.kind === 'pinch') {
      if (this.pointers.size === 0) this.gesture = null;
      return;
    }
    this.gesture = null;
    const preview = event.type === 'pointerup' && g.moved ? this.previewOf(g, this.canvasPoint(event)) : null;
    this.preview = null;
    if (!g.moved) this.tap(g);
    else if (preview && g.kind !== 'pan') this.commit(preview.make());
    this.paint();
  }

  tap(g) {
    if (g.kind === 'pan' && !g.adding) this.selected.clear();
    if (g.kind === 'point') {
      // A tap on an endpoint selects the walls that end there.
      const walls = this.model.walls;
      this.selected = new Set(walls.map((w, i) => i).filter((i) => {
        const w = walls[i];
        return (w.x1 === g.point.x && w.y1 === g.point.y) || (w.x2 === g.point.x && w.y2 === g.point.y);
      }));
    }
    if (g.kind === 'move' && !g.adding) this.selected = new Set([g.tapped]);
  }

  commit(made) {
    if (!made) return;
    if (made.error) {
      this.say(made.error);
      return;
    }
    const [text, what] = made;
    const walls = this.model.walls.length;
    if (this.take(text, what) && this.model.walls.length > walls) {
      // What was made is the selection.
      this.selected = new Set(this.model.walls.map((_, i) => i).slice(walls));
    }
  }

  // ----------------------------------------------------------- wiring

  wire() {
    const el = this.el;
    el.toggle.addEventListener('click', () => this.toggle());
    for (const button of el.toolButtons) {
      button.addEventListener('click', () => {
        this.tool = button.dataset.tool;
        this.paint();
        this.changed();
      });
    }
    el.textureButtons.forEach((button, t) => button.addEventListener('click', () => this.chooseTexture(t)));
    el.flip.addEventListener('click', () => this.flip());
    el.ring.addEventListener('click', () => this.wholeRing());
    el.remove.addEventListener('click', () => this.remove());
    el.undo.addEventListener('click', () => this.undo());
    el.redo.addEventListener('click', () => this.redo());
    el.start.addEventListener('click', () => this.startHere());
    el.fit.addEventListener('click', () => {
      if (this.model) this.view.fit(this.model.walls, this.camera());
      this.fitted = true;
      this.paint();
    });
    const zoom = (factor) => {
      this.view.zoom(factor);
      this.fitted = 'moved';
      this.paint();
    };
    el.zoomIn.addEventListener('click', () => zoom(1.5));
    el.zoomOut.addEventListener('click', () => zoom(1 / 1.5));
    el.save.addEventListener('click', () => this.save());
    el.copy.addEventListener('click', () => this.copy());
    const canvas = el.canvas;
    canvas.addEventListener('pointerdown', (e) => this.pointerDown(e));
    canvas.addEventListener('pointermove', (e) => this.pointerMove(e));
    canvas.addEventListener('pointerup', (e) => this.pointerUp(e));
    canvas.addEventListener('pointercancel', (e) => this.pointerUp(e));
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      const p = this.canvasPoint(e);
      this.view.zoom(Math.exp(-e.deltaY / 500), p.x, p.y);
      this.fitted = 'moved';
      this.paint();
    }, { passive: false });
    new ResizeObserver(() => this.resize()).observe(canvas);
    // The tools on one line that scrolls sideways (a small editor): the
    // wheel scrolls it too.
    el.tools.addEventListener('wheel', (e) => {
      if (el.tools.scrollWidth <= el.tools.clientWidth || Math.abs(e.deltaX) >= Math.abs(e.deltaY)) return;
      e.preventDefault();
      el.tools.scrollLeft += e.deltaY;
    }, { passive: false });
    this.wireKeys();
  }

  // Delete (or Backspace) deletes the selection and Escape clears it while
  // the editor has the focus (the program does not get them then); Ctrl+Z
  // undoes and Ctrl+Shift+Z or Ctrl+Y redoes while the editor is shown.
  wireKeys() {
    this.el.box.addEventListener('keydown', (event) => {
      if (event.target instanceof Element && event.target.closest('input, select, textarea')) return;
      if (event.key === 'Delete' || event.key === 'Backspace') {
        event.preventDefault();
        event.stopPropagation();
        this.remove();
      } else if (event.key === 'Escape' && (this.selected.size > 0 || this.gesture)) {
        event.preventDefault();
        event.stopPropagation();
        this.selected.clear();
        this.gesture = null;
        this.preview = null;
        this.paint();
      }
    });
    window.addEventListener('keydown', (event) => {
      if (!this.shown || !(event.ctrlKey || event.metaKey) || event.altKey) return;
      if (event.target instanceof Element && event.target.closest('input, select, textarea')) return;
      const key = event.key.toLowerCase();
      if (key === 'z' && !event.shiftKey) this.undo();
      else if ((key === 'z' && event.shiftKey) || key === 'y') this.redo();
      else return;
      event.preventDefault();
    });
  }
}
