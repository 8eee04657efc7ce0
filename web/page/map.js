// The map panel: the overhead map of the frame on show, beside the screen
// in a wide window and below it in a tall one, shown or hidden by its
// button (or F2, as in the desktop window). The program's front end lays
// the map out (frontends/map_picture.h) and hands over its shapes as JSON;
// they are drawn here with canvas 2D, as pillars-snap --map draws them with
// cairo, in the same font: a 640x480 picture, scaled to the panel. Drawn
// small (a phone), its status lines at the top would be too small to read:
// they are then shown in the page's letters above the map, and the map
// below leaves out the band that held them.

export const MapWidth = 640;
export const MapHeight = 480;

const PreferenceKey = 'pillars-map';

// Below this scale the map's status lines, drawn 11 and 12 pixels high,
// would be less than 11 CSS pixels high (but for rounding): they are shown
// in the page's letters instead.
export const SmallScale = 0.99;

// The map's letters: DejaVu Sans from the page's own font files
// (pillars.css's @font-face), as pillars-snap draws them, whatever fonts
// the machine has. The map waits for them before it draws; should they not
// load, its letters are the browser's sans-serif.
const FontFamily = 'Pillars DejaVu Sans';
const MapFont = `"${FontFamily}", sans-serif`;
let fontLoad = null;

// Resolves once both faces are loaded, or have failed to load; fetched only
// when a map is first to be drawn.
function fontLoaded() {
  if (!fontLoad) {
    fontLoad = Promise.all(['', 'bold '].map((weight) => document.fonts.load(`${weight}16px "${FontFamily}"`)))
      .then((faces) => faces.every((found) => found.length > 0), () => false)
      .then((loaded) => {
        if (!loaded) console.warn(`pillars: the map's font did not load: its letters are the browser's sans-serif`);
      });
  }
  return fontLoad;
}

const rgba = ([r, g, b, a]) => `rgba(${r}, ${g}, ${b}, ${a / 255})`;

// Draws one shape as the cairo renderer does: the fill first, the stroke
// over it (round caps and joins, or 4-on-3-off dashes with flat caps);
// text anchored at its left end, middle or right end on its baseline, a
// stroke being a halo under the letters.
function drawShape(context, shape) {
  const p = shape.points;
  if (shape.kind === 'text') {
    if (p.length < 2 || !shape.text) return;
    context.font = `${shape.bold ? 'bold ' : ''}${shape.size}px ${MapFont}`;
    context.textAlign = shape.align === 'centre' ? 'center' : shape.align;
    context.textBaseline = 'alphabetic';
    if (shape.stroke[3] > 0 && shape.width > 0) {
      context.setLineDash([]);
      context.lineWidth = shape.width;
      context.strokeStyle = rgba(shape.stroke);
      context.strokeText(shape.text, p[0], p[1]);
    }
    context.fillStyle = rgba(shape.fill);
    context.fillText(shape.text, p[0], p[1]);
    return;
  }
  if (p.length < 2) return;
  context.beginPath();
  if (shape.kind === 'circle') {
    context.arc(p[0], p[1], shape.radius, 0, 2 * Math.PI);
  } else {
    context.moveTo(p[0], p[1]);
    for (let i = 2; i + 1 < p.length; i += 2) context.lineTo(p[i], p[i + 1]);
    if (shape.closed) context.closePath();
  }
  if (shape.fill[3] > 0) {
    context.fillStyle = rgba(shape.fill);
    context.fill();
  }
  if (shape.stroke[3] > 0 && shape.width > 0) {
    context.setLineDash(shape.dashed ? [4, 3] : []);
    context.lineCap = shape.dashed ? 'butt' : 'round';
    context.lineWidth = shape.width;
    context.strokeStyle = rgba(shape.stroke);
    context.stroke();
  }
}

// The legend band at the foot of the map: the shapes after the panel drawn
// across the map's whole width in its lowest fifth, each text with the
// marks drawn just before it as its symbol. [{ symbol: [shapes], text }]
export function legendOf(picture) {
  const shapes = picture.shapes;
  let start = -1;
  for (let i = 0; i < shapes.length; ++i) {
    const s = shapes[i];
    if (s.kind === 'text' || s.points.length < 6 || s.fill[3] === 0) continue;
    const xs = s.points.filter((_, k) => k % 2 === 0), ys = s.points.filter((_, k) => k % 2 === 1);
    if (Math.min(...xs) <= 0 && Math.max(...xs) >= picture.width && Math.min(...ys) >= picture.height * 0.8) start = i;
  }
  const items = [];
  let symbol = [];
  for (let i = start + 1; start >= 0 && i < shapes.length; ++i) {
    if (shapes[i].kind === 'text') {
      items.push({ symbol, text: shapes[i].text });
      symbol = [];
    } else {
      symbol.push(shapes[i]);
    }
  }
  return items;
}

// The status band at the top of the map: the shape drawn across the map's
// whole width at its very top, within its first fifth, and the texts drawn
// right after it. { bottom, shapes: Set of the band's shapes, lines: [{
// text, colour, align, y }] }, or null.
export function headerOf(picture) {
  const shapes = picture.shapes;
  const at = shapes.findIndex((s) => {
    if (s.kind === 'text' || s.points.length < 6 || s.fill[3] === 0) return false;
    const xs = s.points.filter((_, k) => k % 2 === 0), ys = s.points.filter((_, k) => k % 2 === 1);
    return Math.min(...xs) <= 0 && Math.max(...xs) >= picture.width && Math.min(...ys) <= 0 &&
           Math.max(...ys) <= picture.height * 0.2;
  });
  if (at < 0) return null;
  const band = shapes[at];
  const header = { bottom: Math.max(...band.points.filter((_, k) => k % 2 === 1)), background: band.fill,
                   shapes: new Set([band]), lines: [] };
  for (let i = at + 1; i < shapes.length && shapes[i].kind === 'text'; ++i) {
    header.shapes.add(shapes[i]);
    header.lines.push({ text: shapes[i].text, colour: shapes[i].fill, align: shapes[i].align, y: shapes[i].points[1] });
  }
  return header;
}

// A legend symbol drawn by itself, `scale` times its size on the map.
function symbolCanvas(shapes, scale) {
  const canvas = document.createElement('canvas');
  canvas.setAttribute('aria-hidden', 'true');
  let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
  for (const s of shapes) {
    const pad = (s.radius || 0) + (s.width || 0);
    for (let k = 0; k + 1 < s.points.length; k += 2) {
      left = Math.min(left, s.points[k] - pad);
      right = Math.max(right, s.points[k] + pad);
      top = Math.min(top, s.points[k + 1] - pad);
      bottom = Math.max(bottom, s.points[k + 1] + pad);
    }
  }
  const w = 28, h = 16;  // CSS pixels
  const ratio = window.devicePixelRatio || 1;
  canvas.width = w * ratio;
  canvas.height = h * ratio;
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
  if (shapes.length === 0) return canvas;
  const context = canvas.getContext('2d');
  const fit = Math.min(scale, w / Math.max(1, right - left), h / Math.max(1, bottom - top)) * ratio;
  context.setTransform(fit, 0, 0, fit, (w * ratio - (right - left) * fit) / 2 - left * fit,
                       (h * ratio - (bottom - top) * fit) / 2 - top * fit);
  context.lineJoin = 'round';
  for (const s of shapes) drawShape(context, s);
  return canvas;
}

export class MapPanel {
  // `canvas` shows the map in `box`, `toggle` shows and hides it; the
  // legend (`legend`, its list `legendItems`) is shown over the map in
  // letters of the page's size by `legendToggle`. `request()` asks the
  // running program for the map of the frame on show.
  constructor({ box, canvas, header, toggle, legend, legendItems, legendToggle, request }) {
    this.box = box;
    this.canvas = canvas;
    this.header = header;  // the status lines in the page's letters
    this.small = false;    // drawn small: the status lines are in `header`
    this.toggle = toggle;
    this.legend = legend;
    this.legendItems = legendItems;
    this.legendToggle = legendToggle;
    legendToggle.addEventListener('click', () => {
      legend.hidden = !legend.hidden;
      legendToggle.setAttribute('aria-expanded', String(!legend.hidden));
    });
    this.request = request;
    this.context = canvas.getContext('2d', { alpha: false });
    this.picture = null;   // the map on show, as parsed from the program's JSON
    this.wanted = false;   // the program is to send the map of the frame on show
    this.number = null;    // the frame the map is of
    this.listeners = [];
    this.fontReady = false;  // the map's font is loaded (or failed to load)

    toggle.addEventListener('click', () => this.show(!this.shown, true));
    window.addEventListener('keydown', (event) => {
      if (event.key !== 'F2' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      event.preventDefault();
      this.show(!this.shown, true);
    });
    // The canvas holds as many pixels as the panel shows, so that lines and
    // letters stay sharp at every size.
    new ResizeObserver(() => this.fit()).observe(box);
    let saved = null;
    try {
      saved = localStorage.getItem(PreferenceKey);
    } catch {}
    this.show(saved === 'on', false);
  }

  get shown() {
    return !this.canvas.hidden;
  }

  onChange(listener) {
    this.listeners.push(listener);
  }

  show(on, remember) {
    this.canvas.hidden = !on;
    this.box.hidden = !on;
    this.legendToggle.hidden = !on;
    document.body.classList.toggle('map-on', on);
    this.toggle.setAttribute('aria-expanded', String(on));
    if (remember) {
      try {
        localStorage.setItem(PreferenceKey, on ? 'on' : 'off');
      } catch {}
    }
    if (on) {
      this.wanted = true;
      this.fit();
      this.whenFont(() => this.paint());
      this.request();
    } else {
      this.wanted = false;
    }
    this.changed();
  }

  // The map of frame `number`, as the program laid it out, and the line
  // that says where the eye is.
  draw(json, where, number) {
    this.wanted = false;
    this.picture = JSON.parse(json);
    this.number = number;
    this.canvas.setAttribute('aria-label', `Overhead map of the walk-through: ${where}`);
    this.fillHeader();
    this.fit();  // the band above the map may have come or gone
    this.fillLegend();
    this.whenFont(() => {
      this.paint();
      this.changed();
    });
  }

  // No frame on show (text mode, no program).
  clear() {
    this.picture = null;
    this.number = null;
    this.canvas.setAttribute('aria-label', 'Overhead map of the walk-through: no frame on show');
    this.fillHeader();
    this.fit();
    this.whenFont(() => {
      this.paint();
      this.changed();
    });
  }

  // Runs `then` once the map's font is in: at once, or when it comes. A
  // hidden map paints nothing, and needs no font yet.
  whenFont(then) {
    if (this.fontReady || this.canvas.hidden) {
      then();
      return;
    }
    fontLoaded().then(() => {
      this.fontReady = true;
      then();
    });
  }

  // The status lines in the page's letters, in their own colours: the
  // lines of one height side by side (the one drawn at the right end to
  // the right), each lower one under them.
  fillHeader() {
    const found = this.small && this.picture ? headerOf(this.picture) : null;
    this.header.hidden = !found;
    if (!found) {
      this.header.replaceChildren();
      return;
    }
    this.header.style.background = rgba(found.background);
    const top = Math.min(...found.lines.map((line) => line.y));
    this.header.replaceChildren(...found.lines.map(({ text, colour, y }) => {
      const p = document.createElement('p');
      p.textContent = text;
      p.style.color = rgba(colour);
      if (y > top) p.className = 'below';
      return p;
    }));
  }

  // The legend's entries, each its symbol and its words, as the map has them.
  fillLegend() {
    const items = this.picture ? legendOf(this.picture) : [];
    const text = items.map((item) => item.text).join('\n');
    if (text === this.legendText) return;
    this.legendText = text;
    this.legendItems.replaceChildren(...items.map(({ symbol, text }) => {
      const li = document.createElement('li');
      if (symbol.length > 0) li.append(symbolCanvas(symbol, 1.2));
      else li.classList.add('note');
      li.append(text);
      return li;
    }));
  }

  // The height of the map drawn, in its own pixels: without the status
  // band when that is shown above it.
  shownHeight() {
    const header = this.small && this.picture ? headerOf(this.picture) : null;
    return header ? MapHeight - header.bottom : MapHeight;
  }

  // Sizes the map to the panel: as large as fits with its shape under the
  // status lines (when they are shown in the page's letters, across the
  // panel), the two together in the middle of the panel; the canvas holds
  // as many pixels as it shows.
  fit() {
    if (this.canvas.hidden) return;
    const whole = this.box.getBoundingClientRect();
    const small = Math.min(whole.width / MapWidth, whole.height / MapHeight) < SmallScale;
    if (small !== this.small) {
      this.small = small;
      this.fillHeader();
    }
    const height = this.shownHeight();
    // The lines above span the panel's width; the map takes what they leave.
    const above = this.header.hidden ? 0 : this.header.getBoundingClientRect().height;
    const width = Math.max(1, Math.floor(Math.min(whole.width, (whole.height - above) * MapWidth / height)));
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${width * height / MapWidth}px`;
    const scale = window.devicePixelRatio || 1;
    const pixels = Math.max(MapWidth / 4, Math.round(width * scale));
    const rows = Math.round(pixels * height / MapWidth);
    if (pixels === this.canvas.width && rows === this.canvas.height) return;
    this.canvas.width = pixels;
    this.canvas.height = rows;
    this.paint();
  }

  paint() {
    if (this.canvas.hidden || !this.fontReady) return;
    const context = this.context;
    const scale = this.canvas.width / MapWidth;
    const picture = this.picture;
    const header = this.small && picture ? headerOf(picture) : null;
    const top = header ? header.bottom : 0;
    context.setTransform(scale, 0, 0, scale, 0, -top * scale);
    context.lineJoin = 'round';
    context.fillStyle = picture ? rgba(picture.background) : '#10141c';
    context.fillRect(0, 0, MapWidth, MapHeight);
    if (!picture) {
      context.fillStyle = '#969eae';
      context.font = `16px ${MapFont}`;
      context.textAlign = 'center';
      context.fillText('No frame on show', MapWidth / 2, MapHeight / 2);
      return;
    }
    for (const shape of picture.shapes) if (!header || !header.shapes.has(shape)) drawShape(context, shape);
  }

  changed() {
    for (const listener of this.listeners) listener(this);
  }
}
