// The PC's screen in the page's canvas, and the picture of its current frame.
//
// The screen canvas holds the frame's 640x480 pixels as they are. What a
// person sees is the view canvas laid over it, drawn at the display's own
// pixels: the frame scaled up by a whole number with every pixel a sharp
// block, then smoothly down to the size that fills the window with its 4:3
// shape (sharp bilinear). Every frame pixel then spans the same width, give
// or take one blended device pixel at its edges, at any size; a plain
// nearest-neighbour scale to 1.4 times makes every other column twice as
// wide as its neighbours. With whole numbers only, the picture is the
// largest whole multiple of 640x480 that fits.

export const Width = 640;
export const Height = 480;

const WholePreferenceKey = 'pillars-whole-pixels';

// Where the picture goes in a view of `width` x `height` device pixels:
// { x, y, width, height, step }, `step` being the whole-number scale drawn
// first (the picture is that step's copy, smoothly scaled to its size).
export function placePicture(width, height, whole) {
  const fits = Math.min(width / Width, height / Height);
  let w, h, step;
  if (whole && fits >= 1) {
    step = Math.floor(fits + 1e-9);
    w = Width * step;
    h = Height * step;
  } else {
    w = Math.max(1, Math.floor(Math.min(width, height * Width / Height) + 1e-9));
    h = Math.max(1, Math.round(w * Height / Width));
    if (h > height) {
      h = height;
      w = Math.round(h * Width / Height);
    }
    // The smallest whole step at least as large: the smooth scale after it
    // only ever shrinks, blending at most one device pixel at each edge.
    step = Math.max(1, Math.ceil(w / Width - 1e-9));
  }
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h, step };
}

export class Screen {
  // `canvas` holds the frame; `view` shows it.
  constructor(canvas, view) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.view = view;
    this.viewContext = view.getContext('2d', { alpha: false });
    this.steps = null;   // the canvas of the whole-number step
    this.placed = null;  // where the picture is in the view, as placePicture gives it
    this.border = '#000000';
    this.whole = false;  // whole numbers only
    try {
      this.whole = localStorage.getItem(WholePreferenceKey) === 'on';
    } catch {}
    this.pixels = null;  // the frame on show, as frame() got it
    this.number = null;  // its number; null in text mode
    this.listeners = [];
    // The view holds as many pixels as it takes on the display.
    new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const size = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      const scale = window.devicePixelRatio || 1;
      const width = size ? size.inlineSize : Math.round(entry.contentRect.width * scale);
      const height = size ? size.blockSize : Math.round(entry.contentRect.height * scale);
      if (width === this.view.width && height === this.view.height) return;
      this.view.width = Math.max(1, width);
      this.view.height = Math.max(1, height);
      this.show();
    }).observe(view);
  }

  setWholeNumbers(on) {
    this.whole = on;
    try {
      localStorage.setItem(WholePreferenceKey, on ? 'on' : 'off');
    } catch {}
    this.show();
  }

  // Where the picture is on the page, in CSS pixels, and how it is scaled.
  get shown() {
    if (!this.placed) return null;
    const box = this.view.getBoundingClientRect();
    const toCss = box.width / this.view.width;
    const p = this.placed;
    return { left: box.left + p.x * toCss, top: box.top + p.y * toCss, width: p.width * toCss,
             height: p.height * toCss, devicePixels: [p.width, p.height], step: p.step, whole: this.whole };
  }

  // Draws the view from the screen canvas: the border colour around the
  // picture, the picture scaled as placePicture says.
  show() {
    const view = this.view, context = this.viewContext;
    const placed = placePicture(view.width, view.height, this.whole);
    this.placed = placed;
    context.imageSmoothingEnabled = false;
    context.fillStyle = this.border;
    context.fillRect(0, 0, view.width, view.height);
    let source = this.canvas;
    if (placed.step > 1) {
      const w = Width * placed.step, h = Height * placed.step;
      if (!this.steps) this.steps = document.createElement('canvas');
      if (this.steps.width !== w || this.steps.height !== h) {
        this.steps.width = w;
        this.steps.height = h;
      }
      const steps = this.steps.getContext('2d', { alpha: false });
      steps.imageSmoothingEnabled = false;
      steps.drawImage(this.canvas, 0, 0, w, h);
      source = this.steps;
    } else {
      this.steps = null;
    }
    const exact = placed.width === source.width && placed.height === source.height;
    context.imageSmoothingEnabled = !exact;
    // Bilinear while the picture shrinks to no less than half; below that
    // the browser's better filter, which averages more than two pixels.
    context.imageSmoothingQuality = placed.width * 2 >= source.width ? 'low' : 'high';
    context.drawImage(source, placed.x, placed.y, placed.width, placed.height);
  }

  // Called whenever a frame appears or the screen goes blank.
  onChange(listener) {
    this.listeners.push(listener);
  }

  // A presented frame: `pixels()` gives a view of its 640x480 RGBA bytes
  // (in the program's memory, valid until its next frame), `number` is its
  // number in the run and `border` the colour around it (palette colour 0,
  // as 0xRRGGBB).
  frame(pixels, number, border) {
    this.pixels = pixels;
    this.context.putImageData(imageData(pixels()), 0, 0);
    this.setBorder(border);
    this.number = number;
    this.show();
    this.changed();
  }

  // The run has ended: its last frame stays on show, and can be saved, as
  // long as the page shows it (its pixels are copied out of the program's
  // memory, which the next run does not share).
  keep() {
    if (!this.pixels) return;
    const copy = this.pixels().slice();
    this.pixels = () => copy;
  }

  // No program, or one that never showed a frame: a black screen with
  // nothing to save.
  blank() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, Width, Height);
    this.setBorder(0);
    this.pixels = null;
    this.number = null;
    this.show();
    this.changed();
  }

  get hasFrame() {
    return this.number !== null;
  }

  // The frame on show as a PNG file of its 640x480 pixels, named as
  // pillars-snap names the same frame: { name, blob }, or null.
  async picture() {
    if (!this.hasFrame) return null;
    const number = this.number;
    const offscreen = typeof OffscreenCanvas === 'function';
    const canvas = offscreen ? new OffscreenCanvas(Width, Height) : document.createElement('canvas');
    canvas.width = Width;
    canvas.height = Height;
    canvas.getContext('2d', { alpha: false }).putImageData(imageData(this.pixels()), 0, 0);
    const blob = offscreen ? await canvas.convertToBlob({ type: 'image/png' })
                           : await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('the browser made no PNG file');
    return { name: `pillars-${String(number).padStart(4, '0')}.png`, blob };
  }

  setBorder(rgb) {
    this.border = '#' + rgb.toString(16).padStart(6, '0');
    this.canvas.style.backgroundColor = this.border;
  }

  changed() {
    for (const listener of this.listeners) listener(this);
  }
}

function imageData(rgba) {
  return new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), Width, Height);
}

// Hands a file to the browser to save, as a download.
export function saveFile(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
