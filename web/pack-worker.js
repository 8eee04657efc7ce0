// The packing worker: turns four or five pictures into texlib3.raw and 3.pal
// off the page's main thread. The browser decodes each picture (turned as
// its Exif orientation says); pillars-pack.js, pillars-textures' own
// packing core built to WebAssembly, scales it to a texture, then chooses
// the one palette for all of them and maps each texture onto it. It takes
// the pictures pillars-textures pack takes, PNG, JPEG and WebP, told by
// their first bytes as the tool tells them, and refuses the others (a GIF,
// say, that the browser would decode) in the tool's words.
//
//   postMessage({ files: [File, ...], options: { fit, background, dither } })
//   -> { kind: 'progress', text }  while it works
//   -> { kind: 'done', library, palette, ms }  (Uint8Arrays)
//   -> { kind: 'refused', text }  (a picture that cannot be used; nothing made)
//
// The packing code holds one pack's state: the packs asked for are done one
// after the other, each to its end, in the order asked.
'use strict';

importScripts('pillars-pack.js');

// pillars-textures' limits, checked from the header where it tells the
// size, else after decoding.
const MaxSide = 30000;
const MaxPixels = 100000000;

let packModule = null;
function loadModule() {
  if (!packModule) packModule = createPillarsPack();
  return packModule;
}

function sizeRefused(width, height) {
  const size = `${width}x${height} pixels`;
  if (width === 0 || height === 0) return `zero width or height (${size})`;
  return `too large: ${size} (at most ${MaxSide} pixels a side and ${MaxPixels / 1000000} megapixels)`;
}

const allowed = (width, height) =>
  width > 0 && height > 0 && width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;

// The picture formats pillars-textures pack reads, as it tells them: by
// their first bytes, whatever the file's name or type.
function formatOf(b) {
  const at = (i, text) => [...text].every((c, k) => b[i + k] === c.charCodeAt(0));
  if (b.length >= 8 && b[0] === 0x89 && at(1, 'PNG\r\n\x1a\n')) return 'PNG';
  if (b.length >= 3 && b[0] === 0xFF && b[1] === 0xD8 && b[2] === 0xFF) return 'JPEG';
  if (b.length >= 12 && at(0, 'RIFF') && at(8, 'WEBP')) return 'WebP';
  return null;
}

// The size a PNG or WebP header gives, or null.
function headerSize(b) {
  const at = (i, text) => [...text].every((c, k) => b[i + k] === c.charCodeAt(0));
  const be32 = (i) => ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
  const le16 = (i) => b[i] | (b[i + 1] << 8);
  if (b.length >= 24 && b[0] === 0x89 && at(1, 'PNG') && at(12, 'IHDR')) return [be32(16), be32(20)];
  if (b.length >= 30 && at(0, 'RIFF') && at(8, 'WEBP')) {
    if (at(12, 'VP8X')) return [1 + (b[24] | b[25] << 8 | b[26] << 16), 1 + (b[27] | b[28] << 8 | b[29] << 16)];
    if (at(12, 'VP8L')) {
      const bits = b[21] | b[22] << 8 | b[23] << 16 | b[24] << 24;
      return [1 + (bits & 0x3FFF), 1 + ((bits >>> 14) & 0x3FFF)];
    }
    if (at(12, 'VP8 ')) return [le16(26) & 0x3FFF, le16(28) & 0x3FFF];
    return null;
  }
  return null;
}

// The start of a file that holds any of those headers.
const HeaderBytes = 256 * 1024;

// The size a JPEG's frame header gives, or null. Exif blocks, comments and
// other markers may come before it, as many as there are: they are passed
// over a piece of the file at a time, however far into it the frame header
// is.
async function jpegSize(file) {
  let piece = new Uint8Array(0);
  let pieceAt = 0;
  for (let i = 2; i + 9 < file.size;) {
    if (i < pieceAt || i + 9 >= pieceAt + piece.length) {
      pieceAt = i;
      piece = new Uint8Array(await file.slice(i, i + HeaderBytes).arrayBuffer());
      if (piece.length < 10) return null;
    }
    const b = (k) => piece[i - pieceAt + k];
    if (b(0) !== 0xFF) return null;
    const marker = b(1);
    if (marker === 0xFF) { ++i; continue; }
    if (marker >= 0xC0 && marker <= 0xCF && ![0xC4, 0xC8, 0xCC].includes(marker))
      return [(b(7) << 8) | b(8), (b(5) << 8) | b(6)];
    i += 2 + ((b(2) << 8) | b(3));
  }
  return null;
}

class Refused extends Error {}

// Straight RGBA from WebCodecs, for a picture with transparent parts (a
// canvas keeps premultiplied colours and loses some of them).
async function straightRgba(file, width, height) {
  if (typeof ImageDecoder !== 'function' || !file.type || !(await ImageDecoder.isTypeSupported(file.type)))
    return null;
  const decoder = new ImageDecoder({ data: await file.arrayBuffer(), type: file.type, premultiplyAlpha: 'none',
                                     colorSpaceConversion: 'none', preferAnimation: false });
  try {
    const { image } = await decoder.decode({ frameIndex: 0 });
    try {
      if (image.displayWidth !== width || image.displayHeight !== height) return null;
      // Copied as decoded: a conversion on the way premultiplies the colours.
      if (!['RGBA', 'RGBX', 'BGRA', 'BGRX'].includes(image.format) || image.allocationSize() !== width * height * 4)
        return null;
      const rgba = new Uint8ClampedArray(width * height * 4);
      await image.copyTo(rgba);
      if (image.format.startsWith('BGR')) {
        for (let i = 0; i < rgba.length; i += 4) {
          const blue = rgba[i];
          rgba[i] = rgba[i + 2];
          rgba[i + 2] = blue;
        }
      }
      if (image.format.endsWith('X')) for (let i = 3; i < rgba.length; i += 4) rgba[i] = 255;
      return rgba;
    } finally {
      image.close();
    }
  } finally {
    decoder.close();
  }
}

// A picture's pixels: { width, height, rgba } as the browser shows it.
async function decode(file) {
  const head = new Uint8Array(await file.slice(0, HeaderBytes).arrayBuffer());
  const format = formatOf(head);
  if (!format) throw new Refused(file.size === 0 ? 'an empty file, not a picture' : 'not a PNG, JPEG or WebP picture');
  const size = format === 'JPEG' ? await jpegSize(file) : headerSize(head);
  if (size && !allowed(size[0], size[1])) throw new Refused(sizeRefused(size[0], size[1]));
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image', premultiplyAlpha: 'none',
                                             colorSpaceConversion: 'none' });
  } catch (error) {
    throw new Refused(`damaged or truncated ${format}: the browser cannot decode it`);
  }
  const { width, height } = bitmap;
  if (!allowed(width, height)) {
    bitmap.close();
    throw new Refused(sizeRefused(width, height));
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  let rgba = context.getImageData(0, 0, width, height).data;
  canvas.width = canvas.height = 0;
  let opaque = true;
  for (let i = 3; i < rgba.length; i += 4) {
    if (rgba[i] !== 255) {
      opaque = false;
      break;
    }
  }
  if (!opaque) rgba = (await straightRgba(file, width, height)) || rgba;
  return { width, height, rgba };
}

const Fits = { crop: 0, stretch: 1 };

async function pack({ files, options }) {
  const started = performance.now();
  const progress = (text) => postMessage({ kind: 'progress', text });
  progress('Loading the packing code…');
  const m = await loadModule();
  const background = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(options.background || '#101428');
  m._pillars_pack_begin(Fits[options.fit] || 0, parseInt(background[1], 16), parseInt(background[2], 16),
                        parseInt(background[3], 16), options.dither === false ? 0 : 1);
  for (let i = 0; i < files.length; ++i) {
    const file = files[i];
    progress(`Picture ${i + 1} of ${files.length}: decoding ${file.name}…`);
    let picture;
    try {
      picture = await decode(file);
    } catch (error) {
      if (error instanceof Refused) return { kind: 'refused', text: `${file.name}: ${error.message}` };
      throw error;
    }
    progress(`Picture ${i + 1} of ${files.length}: scaling ${file.name}…`);
    const at = m._pillars_pack_pixels(picture.width, picture.height);
    if (!at) return { kind: 'refused', text: `${file.name}: out of memory for its ${picture.width}x${picture.height} pixels` };
    m.HEAPU8.set(picture.rgba, at);
    picture = null;
    m._pillars_pack_add(1);  // the browser has turned it already
  }
  progress('Choosing the palette and mapping the textures…');
  if (!m._pillars_pack_finish()) return { kind: 'refused', text: m.UTF8ToString(m._pillars_pack_error()) };
  const library = m.HEAPU8.slice(m._pillars_pack_library(), m._pillars_pack_library() + m._pillars_pack_library_size());
  const palette = new TextEncoder().encode(m.UTF8ToString(m._pillars_pack_palette()));
  return { kind: 'done', library, palette, ms: performance.now() - started };
}

async function answer(request) {
  try {
    const result = await pack(request);
    postMessage(result, result.kind === 'done' ? [result.library.buffer, result.palette.buffer] : []);
  } catch (error) {
    postMessage({ kind: 'refused', text: `The pictures could not be packed: ${error.message || error}` });
  }
}

// Each pack waits for the one before it to end: two never share the
// packing code's state.
let queue = Promise.resolve();
onmessage = (event) => {
  queue = queue.then(() => answer(event.data));
};
