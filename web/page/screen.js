// The PC's screen in the page's canvas, and the picture of its current frame.

export const Width = 640;
export const Height = 480;

export class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.pixels = null;  // the frame on show, as frame() got it
    this.number = null;  // its number; null in text mode
    this.listeners = [];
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
    this.changed();
  }

  // Text mode, or no program: a black screen with nothing to save.
  blank() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, Width, Height);
    this.setBorder(0);
    this.pixels = null;
    this.number = null;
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
    this.canvas.style.backgroundColor = '#' + rgb.toString(16).padStart(6, '0');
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
