// The map editor's picture of the level: the walls from above in their
// textures' colours, each with a tick on the side it is seen from, their
// endpoints, the grid the editor snaps to, the bound coordinates keep
// within, and the camera and the eye with the view's edges. World x runs
// to the right (east), y up (north), as on the map.
import { CoordinateBound } from './level-tool.js';

export const EyeOffset = 554;  // the eye stands this far south of the camera
// The view's half-width at unit depth: 320 columns at the focal length 554.
const ConeSlope = 320 / 554;
// The grid steps the editor offers, in world units: the finest whose lines
// stand at least MinGridPixels apart is shown and snapped to.
export const GridSteps = [10, 25, 50, 100, 250, 500, 1000, 2500];
const MinGridPixels = 14;

// Colours for the five textures before the program has shown them.
const FallbackColours = ['#b59a6a', '#e0e0e0', '#3f9a6a', '#c8a040', '#d070c0'];

export class EditorView {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.scale = 0.1;    // CSS pixels per world unit
    this.centreX = 0;    // the world point at the canvas's centre
    this.centreY = 0;
    this.width = 1;      // the canvas's size in CSS pixels
    this.height = 1;
    this.colours = FallbackColours.slice();
  }

  resize(width, height) {
    const ratio = window.devicePixelRatio || 1;
    this.width = Math.max(1, width);
    this.height = Math.max(1, height);
    this.canvas.width = Math.max(1, Math.round(this.width * ratio));
    this.canvas.height = Math.max(1, Math.round(this.height * ratio));
  }

  // World point to the canvas's CSS pixels, and back.
  toCanvas(x, y) {
    return { x: this.width / 2 + (x - this.centreX) * this.scale, y: this.height / 2 - (y - this.centreY) * this.scale };
  }

  toWorld(px, py) {
    return { x: this.centreX + (px - this.width / 2) / this.scale, y: this.centreY - (py - this.height / 2) / this.scale };
  }

  // The walls (and the camera, if given) in sight, with a margin.
  fit(walls, camera) {
    let left = Infinity, right = -Infinity, bottom = Infinity, top = -Infinity;
    const take = (x, y) => {
      left = Math.min(left, x);
      right = Math.max(right, x);
      bottom = Math.min(bottom, y);
      top = Math.max(top, y);
    };
    for (const w of walls) {
      take(w.x1, w.y1);
      take(w.x2, w.y2);
    }
    if (camera) {
      take(camera.x, camera.y);
      take(camera.x, camera.y - EyeOffset);
    }
    if (!Number.isFinite(left)) take(0, 0);
    const spanX = Math.max(200, right - left), spanY = Math.max(200, top - bottom);
    this.scale = Math.min(this.width / spanX, this.height / spanY) * 0.9;
    this.centreX = (left + right) / 2;
    this.centreY = (top + bottom) / 2;
  }

  // Zooms by `factor` about the canvas point (px, py).
  zoom(factor, px = this.width / 2, py = this.height / 2) {
    const before = this.toWorld(px, py);
    this.scale = Math.min(50, Math.max(this.width / (8 * CoordinateBound), this.scale * factor));
    const after = this.toWorld(px, py);
    this.centreX += before.x - after.x;
    this.centreY += before.y - after.y;
  }

  pan(dx, dy) {
    this.centreX -= dx / this.scale;
    this.centreY += dy / this.scale;
  }

  get grid() {
    return GridSteps.find((step) => step * this.scale >= MinGridPixels) ?? GridSteps[GridSteps.length - 1];
  }

  // The textures' colours: each texture's average, from the five 128x128
  // RGBA pictures one after another.
  setTextures(rgba) {
    const size = 128 * 128 * 4;
    this.colours = FallbackColours.map((fallback, t) => {
      if (rgba.length < (t + 1) * size) return fallback;
      const sum = [0, 0, 0];
      for (let i = t * size; i < (t + 1) * size; i += 4) for (let c = 0; c < 3; ++c) sum[c] += rgba[i + c];
      // Lightened where it would not stand out on the dark ground.
      const mean = sum.map((v) => v / (128 * 128));
      const light = 0.2126 * mean[0] + 0.7152 * mean[1] + 0.0722 * mean[2];
      const lift = light < 110 ? (110 - light) / 255 : 0;
      return `rgb(${mean.map((v) => Math.round(v + (255 - v) * lift)).join(', ')})`;
    });
  }

  // Draws the level: `walls` as read, `selected` a Set of their indices,
  // `preview` { walls: [...], points: [...] } drawn dashed over them,
  // `camera` { x, y, heading } or null, `points` whether to mark endpoints.
  draw({ walls, selected, preview, camera, points }) {
    const c = this.context;
    const ratio = this.canvas.width / this.width;
    c.setTransform(ratio, 0, 0, ratio, 0, 0);
    c.fillStyle = '#10141c';
    c.fillRect(0, 0, this.width, this.height);
    this.drawGrid();
    this.drawBound();
    c.lineCap = 'round';
    walls.forEach((w, i) => {
      if (selected.has(i)) this.drawWall(w, '#ffffff', 6, 0.35);
    });
    walls.forEach((w, i) => this.drawWall(w, this.colours[w.texture] || '#ffffff', selected.has(i) ? 3 : 2));
    if (points) this.drawPoints(walls, selected);
    if (camera) this.drawCamera(camera);
    if (preview) {
      c.setLineDash([5, 4]);
      for (const w of preview.walls) this.drawWall(w, '#ffffff', 2);
      c.setLineDash([]);
      for (const p of preview.points || []) this.drawDot(p.x, p.y, 4, '#ffffff');
    }
  }

  drawGrid() {
    const c = this.context, step = this.grid;
    const from = this.toWorld(0, this.height), to = this.toWorld(this.width, 0);
    c.lineWidth = 1;
    for (let major = 0; major < 2; ++major) {
      const every = major ? step * 10 : step;
      c.strokeStyle = major ? 'rgba(150, 160, 180, 0.28)' : 'rgba(150, 160, 180, 0.12)';
      c.beginPath();
      for (let x = Math.ceil(from.x / every) * every; x <= to.x; x += every) {
        const p = Math.round(this.toCanvas(x, 0).x) + 0.5;
        c.moveTo(p, 0);
        c.lineTo(p, this.height);
      }
      for (let y = Math.ceil(from.y / every) * every; y <= to.y; y += every) {
        const p = Math.round(this.toCanvas(0, y).y) + 0.5;
        c.moveTo(0, p);
        c.lineTo(this.width, p);
      }
      c.stroke();
    }
  }

  drawBound() {
    const c = this.context;
    const a = this.toCanvas(-CoordinateBound, CoordinateBound), b = this.toCanvas(CoordinateBound, -CoordinateBound);
    c.setLineDash([6, 4]);
    c.strokeStyle = 'rgba(230, 120, 90, 0.7)';
    c.lineWidth = 1;
    c.strokeRect(a.x, a.y, b.x - a.x, b.y - a.y);
    c.setLineDash([]);
  }

  // A wall, and the tick on the side it is seen from: the right-hand side
  // of the way from its first endpoint to its second.
  drawWall(w, colour, width, alpha = 1) {
    const c = this.context;
    const a = this.toCanvas(w.x1, w.y1), b = this.toCanvas(w.x2, w.y2);
    c.globalAlpha = alpha;
    c.strokeStyle = colour;
    c.lineWidth = width;
    c.beginPath();
    c.moveTo(a.x, a.y);
    c.lineTo(b.x, b.y);
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    if (length > 12 && alpha === 1) {
      // On the canvas y runs down: the right-hand side of (dx, dy) is (-dy, dx).
      const mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
      const tick = Math.min(8, length / 3);
      c.moveTo(mx, my);
      c.lineTo(mx - (b.y - a.y) / length * tick, my + (b.x - a.x) / length * tick);
    }
    c.stroke();
    c.globalAlpha = 1;
  }

  // The endpoints, where they stand apart on the canvas (a ring drawn small
  // would be all dots); those of the selected walls always, larger.
  drawPoints(walls, selected) {
    walls.forEach((w, i) => {
      const a = this.toCanvas(w.x1, w.y1), b = this.toCanvas(w.x2, w.y2);
      if (selected.has(i)) {
        this.drawDot(w.x1, w.y1, 3.5, '#ffffff');
        this.drawDot(w.x2, w.y2, 3.5, '#ffffff');
      } else if (Math.hypot(b.x - a.x, b.y - a.y) >= 10) {
        this.drawDot(w.x1, w.y1, 2, 'rgba(232, 236, 244, 0.75)');
        this.drawDot(w.x2, w.y2, 2, 'rgba(232, 236, 244, 0.75)');
      }
    });
  }

  drawDot(x, y, radius, colour) {
    const c = this.context, p = this.toCanvas(x, y);
    c.fillStyle = colour;
    c.beginPath();
    c.arc(p.x, p.y, radius, 0, 2 * Math.PI);
    c.fill();
  }

  // The camera, the eye 554 units south of it, and the view's edges from
  // the eye along the heading.
  drawCamera({ x, y, heading }) {
    const c = this.context;
    const angle = 2 * Math.PI * heading / 2048;
    const fx = Math.sin(angle), fy = Math.cos(angle);
    const eye = this.toCanvas(x, y - EyeOffset);
    const reach = 60;  // CSS pixels
    c.strokeStyle = 'rgba(255, 214, 90, 0.85)';
    c.lineWidth = 1.5;
    c.beginPath();
    for (const side of [-1, 1]) {
      const dx = fx + side * ConeSlope * fy, dy = fy - side * ConeSlope * fx;
      const n = Math.hypot(dx, dy);
      c.moveTo(eye.x, eye.y);
      c.lineTo(eye.x + dx / n * reach, eye.y - dy / n * reach);
    }
    c.stroke();
    this.drawDot(x, y - EyeOffset, 4, '#ffd65a');
    this.drawDot(x, y, 3, '#5ad0ff');
    c.font = '11px sans-serif';
    c.textBaseline = 'middle';
    c.fillStyle = '#ffd65a';
    c.fillText('eye', eye.x + 7, eye.y);
    const camera = this.toCanvas(x, y);
    c.fillStyle = '#5ad0ff';
    c.fillText('camera', camera.x + 6, camera.y);
  }
}
