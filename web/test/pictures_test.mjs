// The browser test of "Your pictures": the page packs pictures into
// texlib3.raw and 3.pal in its worker, and must give pillars-textures
// pack's bytes for the same lossless pictures; JPEG and WebP photos work
// and start the walk-through on all four wall textures; bad pictures leave
// everything as it was, refused in the tool's words; packs asked for while
// one runs leave the last one's walls and true lines; the result survives
// a reload and works offline; the slots are readable on a phone; five
// 12-megapixel photos pack in time.
//
//   node web/test/pictures_test.mjs --page BUILD-WEB/web --textures BUILD/pillars-textures
//       --snap BUILD/pillars-snap [--chromium PATH] [--shots DIR] [--timeout SECONDS]
//
// --shots keeps the phone screenshots there. Prints one line per check and
// "N passed, N failed"; exits 1 on any failure.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import {
  AxeScript, Tally, baseUrl, chromiumPath, expect, launchChromium, loadChromium, parseOptions, serve, watchdog,
} from './harness.mjs';
import { decodePng } from './png.mjs';

const WaitMs = 60000;
const PackGoalMs = 3000;  // five 12-megapixel photos, one core

// ------------------------------------------------------------ pictures

const CrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CrcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// A PNG of 8-bit samples: colour type 0 (grey), 2 (RGB), 4 (grey and
// alpha) or 6 (RGBA), `pixel(x, y)` giving the samples. No gamma or colour
// profile chunk: the samples are sRGB, as both decoders take them.
function encodePng(width, height, colourType, pixel) {
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[colourType];
  const raw = Buffer.alloc(height * (width * channels + 1));
  let at = 0;
  for (let y = 0; y < height; ++y) {
    raw[at++] = 0;
    for (let x = 0; x < width; ++x) for (const v of pixel(x, y)) raw[at++] = v;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = colourType;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
                        chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));
function noise(x, y, seed) {
  let h = (x * 374761393 + y * 668265263 + seed * 2654435761) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177) >>> 0;
  return ((h ^ (h >>> 16)) & 0xFF) / 255;
}
// Smooth colour fields with grain, like a photo.
const photo = (seed) => (x, y) => {
  const a = Math.sin(x / (23 + seed * 3) + seed) + Math.cos(y / (31 + seed) - seed * 0.7);
  const b = Math.sin((x + y) / (41 + seed * 5));
  const g = noise(x, y, seed) * 24 - 12;
  return [clamp(128 + 60 * a + g), clamp(110 + 70 * b + g), clamp(90 + 50 * (a - b) + g)];
};
const flat = (rgb) => () => rgb;
const grey = (seed) => (x, y) => [clamp(128 + 100 * Math.sin(x / 9 + seed) * Math.cos(y / 13) + 20 * noise(x, y, seed))];
const withAlpha = (seed) => (x, y) => {
  const [r, g, b] = photo(seed)(x, y);
  return [r, g, b, clamp(255 * (0.5 + 0.5 * Math.sin(x / 17 + y / 29)))];
};
const greyAlpha = (x, y) => [clamp(x * 2), clamp(255 - y * 3)];

// The round-trip table: each row four or five lossless pictures and the
// pack options, given to pillars-textures and to the page alike.
const RoundTrips = [
  { what: 'five photo-like pictures, cropped', options: {}, pictures: [
    ['room.png', encodePng(640, 480, 2, photo(1))], ['pillar1.png', encodePng(480, 640, 2, photo(2))],
    ['pillar2.png', encodePng(300, 300, 2, photo(3))], ['pillar3.png', encodePng(800, 450, 2, photo(4))],
    ['unused.png', encodePng(200, 150, 2, photo(5))]] },
  { what: 'flat colours and grey, four (4 copies 0)', options: {}, pictures: [
    ['flat-red.png', encodePng(64, 64, 2, flat([200, 30, 40]))], ['grey.png', encodePng(256, 200, 0, grey(1))],
    ['flat-blue.png', encodePng(90, 120, 2, flat([20, 60, 210]))], ['grey-alpha.png', encodePng(100, 80, 4, greyAlpha)]] },
  { what: 'with alpha over a given background, stretched', options: { fit: 'stretch', background: '#336699' },
    pictures: [
      ['alpha1.png', encodePng(300, 200, 6, withAlpha(1))], ['alpha2.png', encodePng(128, 128, 6, withAlpha(2))],
      ['photo.png', encodePng(500, 400, 2, photo(7))], ['alpha3.png', encodePng(60, 90, 6, withAlpha(3))]] },
  { what: 'tall, wide and small (grown), no dithering', options: { dither: false }, pictures: [
    ['tall.png', encodePng(90, 900, 2, photo(8))], ['wide.png', encodePng(1200, 70, 2, photo(9))],
    ['small.png', encodePng(40, 30, 2, photo(10))], ['tall-stretch.png', encodePng(33, 400, 2, photo(11))],
    ['wide2.png', encodePng(700, 120, 2, photo(12))]] },
];

function packNatively(textures, dir, pictures, options) {
  fs.mkdirSync(dir, { recursive: true });
  const paths = pictures.map(([name, bytes]) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    return file;
  });
  const args = ['pack', '-o', dir];
  if (options.fit) args.push('--fit', options.fit);
  if (options.background) args.push('--background', options.background);
  if (options.dither === false) args.push('--no-dither');
  const run = spawnSync(textures, [...args, ...paths], { encoding: 'utf8', timeout: WaitMs });
  if (run.status !== 0) throw new Error(`pillars-textures pack: ${run.stderr}`);
  return { 'texlib3.raw': fs.readFileSync(path.join(dir, 'texlib3.raw')), '3.pal': fs.readFileSync(path.join(dir, '3.pal')) };
}

// What pillars-textures pack says on standard error when it refuses
// `pictures` (it must refuse them).
function refusedNatively(textures, dir, pictures) {
  fs.mkdirSync(dir, { recursive: true });
  const paths = pictures.map(([name, bytes]) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    return file;
  });
  const run = spawnSync(textures, ['pack', '-o', dir, ...paths], { encoding: 'utf8', timeout: WaitMs });
  if (run.status === 0) throw new Error('pillars-textures pack took them');
  return run.stderr;
}

// ---------------------------------------------------------------- page

async function openPage(context, url, errors) {
  const page = await context.newPage();
  page.setDefaultTimeout(WaitMs);
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (m) => m.type() === 'error' && errors.push(`console error: ${m.text()}`));
  await page.goto(url);
  await waitForRun(page, 1);
  return page;
}

async function waitForRun(page, runs) {
  await page.waitForFunction((n) => window.pillars && window.pillars.runs >= n &&
      window.pillars.state === 'running' && window.pillars.waiting, runs, { timeout: WaitMs });
}

// Sets the pack options on the page as a person does.
async function setOptions(page, { fit = 'crop', background = '#101428', dither = true }) {
  await page.evaluate(({ fit, background, dither }) => {
    document.getElementById('picture-fit').value = fit;
    document.getElementById('picture-background').value = background;
    document.getElementById('picture-dither').checked = dither;
  }, { fit, background, dither });
}

// The pictures as the file chooser hands them over.
const chosen = (pictures) => pictures.map(([name, buffer, mimeType]) =>
  ({ name, buffer, mimeType: mimeType || (name.endsWith('.png') ? 'image/png' : 'application/octet-stream') }));

// Chooses pictures as a person does: "Your pictures" opens the section
// (if it is closed), "Choose pictures…" the file chooser.
async function choosePictures(page, pictures) {
  const section = await page.evaluate(() => ({ hidden: document.getElementById('pictures').hidden,
                                               empty: window.pillars.pictures.slots().every((name) => !name) }));
  if (section.hidden && section.empty) {
    // While no slot has a picture, opening the section opens the chooser too.
    const opened = page.waitForEvent('filechooser');
    await page.click('#choose-pictures');
    await (await opened).setFiles(chosen(pictures));
    return;
  }
  if (section.hidden) await page.click('#choose-pictures');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#pick-pictures');
  await (await chooser).setFiles(chosen(pictures));
}

// Gives the pictures through "Your pictures"; resolves when the packing
// has ended: { packed, line, runs }.
async function givePictures(page, pictures) {
  const before = await page.evaluate(() => ({ packs: window.pillars.pictures.packs, runs: window.pillars.runs }));
  await page.evaluate(() => { document.getElementById('pack-progress').textContent = ''; });
  await choosePictures(page, pictures);
  await page.waitForFunction((b) => {
    const p = window.pillars;
    const line = document.getElementById('pack-progress').textContent;
    return (p.pictures.packs > b.packs && p.runs > b.runs && p.state === 'running' && p.waiting) ||
           /as they were/.test(line);
  }, before, { timeout: WaitMs });
  return page.evaluate((b) => ({ packed: window.pillars.pictures.packs > b.packs,
                                 line: document.getElementById('pack-progress').textContent,
                                 runs: window.pillars.runs, ms: window.pillars.pictures.lastMs }), before);
}

// The data files the page keeps (IndexedDB), as Buffers by name.
async function keptFiles(page) {
  const kept = await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('pillars', 1);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction('data-files').objectStore('data-files').getAll();
      all.onsuccess = () => {
        const out = {};
        for (const { name, from, bytes } of all.result) {
          let binary = '';
          const b = new Uint8Array(bytes);
          for (let i = 0; i < b.length; i += 8192) binary += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
          out[name] = { from, base64: btoa(binary) };
        }
        open.result.close();
        resolve(out);
      };
    };
  }));
  return Object.fromEntries(Object.entries(kept).map(([name, { from, base64 }]) =>
    [name, { from, bytes: Buffer.from(base64, 'base64') }]));
}

function firstDifference(a, b) {
  if (a.length !== b.length) return `${a.length} bytes against ${b.length}`;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return `byte ${i}: ${a[i]} against ${b[i]}`;
  return null;
}

// 3.pal's 256 colours.
const paletteOf = (text) => text.toString('latin1').split('\r\n').slice(3, 259).map((l) => l.split(' ').map(Number));

// How far the page's texels are from the tool's: the mean distance of the
// colours they show (0 to 441), and the share of texels with the same colour.
function closeness(page, native) {
  const pp = paletteOf(page['3.pal']), np = paletteOf(native['3.pal']);
  let sum = 0, same = 0;
  const n = 4 * 16384;
  for (let i = 0; i < n; ++i) {
    const a = pp[page['texlib3.raw'][i]], b = np[native['texlib3.raw'][i]];
    const d = Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    sum += d;
    if (d === 0) ++same;
  }
  return { mean: sum / n, same: same / n };
}

// Photos drawn by the browser and encoded as JPEG or WebP, as [name, bytes, type].
async function browserPhotos(page, count, width, height, type, quality, hues) {
  const list = await page.evaluate(async ({ count, width, height, type, quality, hues }) => {
    const out = [];
    for (let i = 0; i < count; ++i) {
      const canvas = new OffscreenCanvas(width, height);
      const g = canvas.getContext('2d');
      // With hues given, each picture keeps to its own hue.
      const hue = hues ? hues[i] : i * 72;
      const spread = hues ? 0 : 1;
      const sky = g.createLinearGradient(0, 0, width * 0.3, height);
      sky.addColorStop(0, `hsl(${hue} 70% 70%)`);
      sky.addColorStop(1, `hsl(${hue + 40 * spread} 60% 30%)`);
      g.fillStyle = sky;
      g.fillRect(0, 0, width, height);
      for (let k = 0; k < 40; ++k) {
        g.fillStyle = `hsl(${hue + k * 9 * spread} ${40 + k % 5 * 10}% ${30 + k % 7 * 8}% / 0.6)`;
        g.beginPath();
        g.arc((k * 97 % 100) / 100 * width, (k * 61 % 100) / 100 * height, (5 + k % 9) / 60 * Math.min(width, height),
              0, 2 * Math.PI);
        g.fill();
      }
      g.fillStyle = hues ? `hsl(${hue} 90% 85%)` : '#fff';
      g.font = `${Math.round(height / 5)}px sans-serif`;
      g.fillText(String(i), width * 0.4, height * 0.6);
      const blob = await canvas.convertToBlob({ type, quality });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let binary = '';
      for (let j = 0; j < bytes.length; j += 8192) binary += String.fromCharCode.apply(null, bytes.subarray(j, j + 8192));
      out.push(btoa(binary));
    }
    return out;
  }, { count, width, height, type, quality, hues });
  const ext = type === 'image/jpeg' ? 'jpg' : 'webp';
  return list.map((b64, i) => [`photo-${i}.${ext}`, Buffer.from(b64, 'base64'), type]);
}

// A JPEG whose frame header says width x height and comes after blocks of
// comments that fill more than the first 256 KB of the file.
function jpegWithSizeFarIn(jpeg, width, height) {
  let frame = 2;
  while (jpeg[frame] === 0xFF && !(jpeg[frame + 1] >= 0xC0 && jpeg[frame + 1] <= 0xC2))
    frame += 2 + jpeg.readUInt16BE(frame + 2);
  const comments = [];
  for (let k = 0; k < 5; ++k) {
    const block = Buffer.alloc(2 + 65535, 'x');
    block.writeUInt16BE(0xFFFE, 0);
    block.writeUInt16BE(65535, 2);
    comments.push(block);
  }
  const rest = Buffer.from(jpeg.subarray(frame));
  rest.writeUInt16BE(height, 5);
  rest.writeUInt16BE(width, 7);
  return Buffer.concat([jpeg.subarray(0, frame), ...comments, rest]);
}

// The screen canvas's pixels as RGBA.
async function screenPixels(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let binary = '';
    for (let i = 0; i < d.length; i += 8192) binary += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return btoa(binary);
  });
  return Buffer.from(b64, 'base64');
}

// ----------------------------------------------------------------- run

// The round-trip table: the page's files are pillars-textures pack's.
async function roundTripChecks({ check, textures, work }, page) {
  for (const [i, row] of RoundTrips.entries()) {
    await check(`${row.what}: the page's texlib3.raw and 3.pal are pillars-textures pack's, byte for byte`,
                async () => {
      const native = packNatively(textures, path.join(work, `round-${i}`), row.pictures, row.options);
      await setOptions(page, row.options);
      const result = await givePictures(page, row.pictures);
      expect(result.packed, `the page did not pack: "${result.line}"`);
      const kept = await keptFiles(page);
      for (const name of ['texlib3.raw', '3.pal']) {
        expect(kept[name] && kept[name].from === 'your pictures', `${name} is not kept as made from pictures`);
        const why = firstDifference(kept[name].bytes, native[name]);
        expect(why === null, `${name} differs from pillars-textures': ${why}`);
      }
    });
  }
  await setOptions(page, {});
}

// JPEG and WebP photos on the walls: four clearly different hues, so that
// the first frame shows whether each wall texture is on it.
async function photoChecks({ check, textures, work, snap }, page) {
  const hues = [0, 120, 220, 50];
  for (const [type, quality] of [['image/jpeg', 0.9], ['image/webp', 0.9]]) {
    await check(`${type} photos are packed, and the program's first frame, pillars-snap's on them, shows the room's and pillars' textures`,
                async () => {
      const photos = await browserPhotos(page, 4, 1200, 900, type, quality, hues);
      const result = await givePictures(page, photos);
      expect(result.packed, `the page did not pack: "${result.line}"`);
      const kept = await keptFiles(page);
      const native = packNatively(textures, path.join(work, type.replace('/', '-')), photos, {});
      const near = closeness({ 'texlib3.raw': kept['texlib3.raw'].bytes, '3.pal': kept['3.pal'].bytes }, native);
      console.log(`# ${type}: page against pillars-textures: mean colour distance ${near.mean.toFixed(2)} ` +
                  `(of 441), ${(near.same * 100).toFixed(1)}% of texels the same colour`);
      expect(near.mean < 12, `the page's texels are ${near.mean.toFixed(1)} from the tool's on average`);
      // The program takes them: its first frame is pillars-snap's on the
      // same files, and shows the room's and the first pillars' textures
      // (the others come into view as one turns).
      const dir = path.join(work, `snap-${type.replace('/', '-')}`);
      fs.mkdirSync(dir, { recursive: true });
      for (const name of ['texlib3.raw', '3.pal']) fs.writeFileSync(path.join(dir, name), kept[name].bytes);
      const snapRun = spawnSync(snap, ['--keys', 'esc', '--png', path.join(dir, 'frames')], { cwd: dir, timeout: WaitMs });
      expect(snapRun.status === 0, `pillars-snap: ${snapRun.stderr}`);
      const expected = decodePng(fs.readFileSync(path.join(dir, 'frames', 'frame-0000.png'))).rgba;
      const frame = await screenPixels(page);
      expect(firstDifference(frame, expected) === null, 'the first frame is not pillars-snap\'s on the same files');
      const pal = paletteOf(kept['3.pal'].bytes);
      const lib = kept['texlib3.raw'].bytes;
      const usedBy = Array.from({ length: 256 }, () => new Set());
      for (let t = 0; t < 4; ++t) for (let k = 0; k < 16384; ++k) usedBy[lib[t * 16384 + k]].add(t);
      const shown = new Set();
      const key = (r, g, b) => `${r},${g},${b}`;
      for (let k = 0; k < frame.length; k += 4) shown.add(key(frame[k], frame[k + 1], frame[k + 2]));
      for (let t = 0; t < 2; ++t) {
        const own = pal.filter((_, e) => e > 0 && usedBy[e].size === 1 && usedBy[e].has(t));
        const seen = own.filter(([r, g, b]) => shown.has(key(r, g, b))).length;
        expect(own.length >= 8 && seen >= 8, `texture ${t}: ${seen} of its ${own.length} own colours are on show`);
      }
    });
  }
}

// Bad pictures; then the files kept across a reload, saved, made offline
// and by the build without SIMD.
// Bad pictures: a line naming the file and what is wrong; the walls stay.
// The page takes the formats pillars-textures pack takes, and refuses the
// others in its words (`tool`: the same words in the tool's own line for
// the same files), a GIF or a BMP too, which the browser would decode.
async function badPictureChecks({ check, textures, work }, page) {
  const good = RoundTrips[0].pictures.slice(0, 4);
  const tooLarge = Buffer.from(encodePng(1, 1, 2, flat([1, 2, 3])));
  tooLarge.writeUInt32BE(40000, 16);  // the header says 40000 wide: refused before decoding
  const [[, smallJpeg]] = await browserPhotos(page, 1, 64, 48, 'image/jpeg', 0.9);
  const hugeJpeg = jpegWithSizeFarIn(smallJpeg, 30000, 30000);
  const gif = Buffer.from('R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=', 'base64');  // 1x1, white
  const bmp = Buffer.alloc(58);  // 1x1, 24-bit
  bmp.write('BM', 0, 'latin1');
  for (const [at, value] of [[2, 58], [10, 54], [14, 40], [18, 1], [22, 1], [34, 4]]) bmp.writeUInt32LE(value, at);
  bmp.writeUInt16LE(1, 26);
  bmp.writeUInt16LE(24, 28);
  bmp.set([40, 80, 160], 54);
  const bad = [
    { what: 'a file that is no picture', pictures: [good[0], good[1], ['notes.jpg', Buffer.from('not a picture'),
                                                                           'image/jpeg'], good[3]],
      line: /notes\.jpg: not a PNG, JPEG or WebP picture/, tool: 'notes.jpg: not a PNG, JPEG or WebP picture' },
    { what: 'a GIF', pictures: [good[0], ['still.gif', gif, 'image/gif'], good[2], good[3]],
      line: /still\.gif: not a PNG, JPEG or WebP picture/, tool: 'still.gif: not a PNG, JPEG or WebP picture' },
    { what: 'a BMP', pictures: [good[0], good[1], good[2], ['flat.bmp', bmp, 'image/bmp']],
      line: /flat\.bmp: not a PNG, JPEG or WebP picture/, tool: 'flat.bmp: not a PNG, JPEG or WebP picture' },
    { what: 'an empty file', pictures: [['empty.png', Buffer.alloc(0)], good[1], good[2], good[3]],
      line: /empty\.png: an empty file, not a picture/, tool: 'empty.png: an empty file, not a picture' },
    { what: 'a picture over the size limits', pictures: [good[0], ['huge.png', tooLarge], good[2], good[3]],
      line: /huge\.png: too large: 40000x1 pixels \(at most 30000 pixels a side and 100 megapixels\)/ },
    { what: 'a JPEG whose size comes after 320 KB of comments',
      pictures: [good[0], good[1], good[2], ['far.jpg', hugeJpeg, 'image/jpeg']],
      line: /far\.jpg: too large: 30000x30000 pixels \(at most 30000 pixels a side and 100 megapixels\)/,
      tool: 'far.jpg: too large: 30000x30000 pixels (at most 30000 pixels a side and 100 megapixels)' },
    { what: 'a truncated PNG', pictures: [good[0], good[1], good[2], ['cut.png', good[3][1].subarray(0, 200)]],
      line: /cut\.png: damaged or truncated PNG: /, tool: 'cut.png: damaged or truncated PNG: ' },
    { what: 'three pictures', pictures: good.slice(0, 3), line: /3 pictures chosen: four or five are needed/ },
    { what: 'six pictures', pictures: [...good, ...good.slice(0, 2)], line: /6 pictures chosen/ },
  ];
  for (const [i, row] of bad.entries()) {
    await check(`bad pictures, ${row.what}: "${row.line.source}", nothing replaced` +
                (row.tool ? ', as pillars-textures pack says' : ''), async () => {
      const before = await keptFiles(page);
      const runs = await page.evaluate(() => window.pillars.runs);
      const result = await givePictures(page, row.pictures);
      expect(!result.packed, 'the page packed them');
      expect(row.line.test(result.line), `the line says "${result.line}"`);
      expect(result.runs === runs, 'the program was started again');
      if (row.tool) {
        const said = refusedNatively(textures, path.join(work, `bad-${i}`), row.pictures);
        expect(said.includes(row.tool), `pillars-textures says "${said.trim()}"`);
      }
      const after = await keptFiles(page);
      for (const name of ['texlib3.raw', '3.pal'])
        expect(firstDifference(after[name].bytes, before[name].bytes) === null, `${name} changed`);
    });
  }
}

// Packs asked for while one runs: one pack at a time, and the last one
// asked for wins. The first set is large photos, so that the next ask comes
// while they pack; the last is lossless where it can be, to hold the walls
// made against the tool's. Every line the page shows on the way is noted:
// one "Packed" line, for the last set, and no refusal.
async function packRaceChecks({ check, textures, work }, page) {
  const slow = await browserPhotos(page, 4, 3000, 2250, 'image/jpeg', 0.92);
  const slowToo = (await browserPhotos(page, 5, 3000, 2250, 'image/jpeg', 0.92, [30, 150, 250, 80, 330]))
      .map(([name, bytes, type]) => [name.replace('photo', 'other'), bytes, type]);
  const Races = [
    { what: 'four photos, then five other pictures while they pack', asks: [slow, RoundTrips[0].pictures] },
    { what: 'three choices in a row', asks: [slow, slowToo, RoundTrips[1].pictures] },
    { what: 'four photos, then "Put them on the walls" again at once', asks: [slow, 'again'], last: slow },
    { what: 'four photos, then five others, then those packed again', asks: [slow, slowToo, 'again'],
      last: slowToo },
  ];
  for (const [i, race] of Races.entries()) {
    await check(`packing twice, ${race.what}: the last asked wins, and every line is true`, async () => {
      const last = race.last || [...race.asks].reverse().find((ask) => ask !== 'again');
      const lossless = last.every(([name]) => name.endsWith('.png'));
      const before = await page.evaluate(() => {
        const progress = document.getElementById('pack-progress');
        if (!window.packLines) {
          new MutationObserver(() => window.packLines.push(progress.textContent))
              .observe(progress, { childList: true, characterData: true, subtree: true });
        }
        window.packLines = [];
        return { runs: window.pillars.runs, packs: window.pillars.pictures.packs };
      });
      // Each choice as the file chooser hands it over, one right after
      // the other.
      for (const ask of race.asks) {
        if (ask === 'again') await page.click('#pack-pictures');
        else await page.setInputFiles('#picture-input', chosen(ask));
      }
      await page.waitForFunction((b) => window.pillars.pictures.packs > b.packs && window.pillars.runs > b.runs &&
                                        !window.pillars.pictures.packing() && window.pillars.state === 'running' &&
                                        window.pillars.waiting, before, { timeout: WaitMs });
      await page.waitForTimeout(500);  // nothing more comes
      const after = await page.evaluate(() => ({ lines: window.packLines, runs: window.pillars.runs,
                                                 packs: window.pillars.pictures.packs,
                                                 slots: window.pillars.pictures.slots() }));
      const packed = after.lines.filter((line) => line.startsWith('Packed'));
      expect(packed.length === 1 && packed[0].startsWith(`Packed ${last.length} pictures`),
             `the page said ${JSON.stringify(after.lines)}`);
      expect(!after.lines.some((line) => /as they were|needed|could not/.test(line)),
             `the page said ${JSON.stringify(after.lines)}`);
      expect(after.packs === before.packs + 1 && after.runs === before.runs + 1,
             `${after.packs - before.packs} packs used and ${after.runs - before.runs} runs started`);
      expect(after.slots.slice(0, last.length).join() === last.map(([name]) => name).join(),
             `the slots hold ${after.slots.join(', ')}`);
      const kept = await keptFiles(page);
      const native = packNatively(textures, path.join(work, `race-${i}`), last, {});
      if (lossless) {
        for (const name of ['texlib3.raw', '3.pal']) {
          const why = firstDifference(kept[name].bytes, native[name]);
          expect(why === null, `${name} is not pillars-textures pack's of the last set: ${why}`);
        }
      } else {
        const near = closeness({ 'texlib3.raw': kept['texlib3.raw'].bytes, '3.pal': kept['3.pal'].bytes }, native);
        expect(near.mean < 12, `the walls are ${near.mean.toFixed(1)} from the tool's of the last set`);
      }
    });
  }
}

// Bad pictures and packs asked for twice, then what the page keeps.
async function keptFileChecks(env, context, page) {
  const { check, textures, work, errors, base } = env;
  await badPictureChecks(env, page);
  await packRaceChecks(env, page);
  await check('a reload keeps the packed files, and "Use the built-in files" drops them', async () => {
    const before = await keptFiles(page);
    await page.reload();
    await waitForRun(page, 1);
    const files = await page.evaluate(() => window.pillars.dataFiles());
    expect(files.length === 2 && files.every((f) => f.from === 'your pictures'), `after reload: ${JSON.stringify(files)}`);
    expect(await page.isVisible('#pictures'), 'the pictures section is not shown');
    const after = await keptFiles(page);
    expect(firstDifference(after['texlib3.raw'].bytes, before['texlib3.raw'].bytes) === null, 'texlib3.raw changed');
    await page.click('#use-built-in');
    await page.waitForFunction(() => window.pillars.dataFiles().length === 0);
  });

  await check('"Save data files" downloads texlib3.raw and 3.pal', async () => {
    const downloads = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    await page.click('#save-data');
    await page.waitForFunction(() => true);
    for (let k = 0; k < 50 && downloads.length < 2; ++k) await page.waitForTimeout(100);
    expect(downloads.sort().join(' ') === '3.pal texlib3.raw', `downloads: ${downloads.join(', ')}`);
  });

  await check('offline: the page and its packing code come from the service worker\'s cache', async () => {
    await page.waitForFunction(async () => Boolean(await navigator.serviceWorker.ready), null);
    await page.reload();
    await waitForRun(page, 1);
    await context.setOffline(true);
    await page.reload();
    await waitForRun(page, 1);
    const result = await givePictures(page, RoundTrips[1].pictures);
    await context.setOffline(false);
    expect(result.packed, `offline, the page did not pack: "${result.line}"`);
    await page.click('#use-built-in');
  });

  await check('the build without SIMD (?build=plain) packs the same bytes', async () => {
    const plain = await openPage(context, `${base}?build=plain`, errors);
    const row = RoundTrips[0];
    const native = packNatively(textures, path.join(work, 'plain'), row.pictures, row.options);
    const result = await givePictures(plain, row.pictures);
    expect(result.packed, `the page did not pack: "${result.line}"`);
    const kept = await keptFiles(plain);
    expect(firstDifference(kept['texlib3.raw'].bytes, native['texlib3.raw']) === null, 'texlib3.raw differs');
    await plain.click('#use-built-in');
    await plain.close();
  });
}

// "Your pictures" on a phone.
async function phoneChecks({ check, errors, base, axeScript, shots, browser }) {
  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true,
                                           deviceScaleFactor: 2 });
  const p = await openPage(phone, base, errors);
  await check('on a phone (390x844) the five slots are readable and nothing overlaps', async () => {
    const photos = await browserPhotos(p, 5, 1600, 1200, 'image/jpeg', 0.9);
    const result = await givePictures(p, photos);
    expect(result.packed, `the page did not pack: "${result.line}"`);
    await p.locator('#pictures').scrollIntoViewIfNeeded();
    const boxes = await p.evaluate(() => {
      const rect = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right,
                                                                             bottom: r.bottom, width: r.width }; };
      return {
        slots: [...document.querySelectorAll('#picture-slots .slot')].map((s) => ({
          box: rect(s), label: s.querySelector('.slot-label').textContent,
          labelBox: rect(s.querySelector('.slot-label')),
          font: parseFloat(getComputedStyle(s.querySelector('.slot-label')).fontSize),
          moves: [...s.querySelectorAll('.slot-move')].map(rect) })),
        controls: [...document.querySelectorAll('#picture-options label, #picture-actions button:not([hidden])')].map(rect),
        width: document.documentElement.clientWidth,
        scrollWidth: document.documentElement.scrollWidth,
      };
    });
    expect(boxes.slots.length === 5, `${boxes.slots.length} slots`);
    expect(boxes.scrollWidth <= boxes.width, `the page is ${boxes.scrollWidth} wide in ${boxes.width}`);
    const over = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const all = [...boxes.slots.map((s) => s.box), ...boxes.controls];
    for (let a = 0; a < all.length; ++a)
      for (let b = a + 1; b < all.length; ++b) expect(!over(all[a], all[b]), `boxes ${a} and ${b} overlap`);
    for (const s of boxes.slots) {
      expect(s.font >= 12, `"${s.label}" is ${s.font}px`);
      expect(s.box.width >= 44 && s.box.right <= boxes.width, `slot "${s.label}" is ${JSON.stringify(s.box)}`);
      expect(s.labelBox.right <= s.box.right + 0.5, `"${s.label}" runs out of its slot`);
      for (const m of s.moves) expect(m.width >= 32 && m.right <= s.box.right + 0.5, `a move button of "${s.label}" is ${m.width}px wide`);
    }
    if (shots) await p.locator('#pictures').screenshot({ path: path.join(shots, 'phone-slots.png') });
  });
  await check('axe-core finds nothing serious with the pictures shown (phone)', async () => {
    await p.addScriptTag({ path: axeScript });
    const found = await p.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] }))
        .violations.filter((v) => ['serious', 'critical'].includes(v.impact))
        .map((v) => `${v.id} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
    expect(found.length === 0, found.join('\n'));
  });
  await check('the walk-through on a phone with the photos on the walls', async () => {
    await p.evaluate(() => document.getElementById('screen').focus({ preventScroll: true }));
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowUp', 'ArrowUp'])
      await p.keyboard.press(key);
    await p.waitForFunction(() => window.pillars.keysTaken >= 6 && window.pillars.waiting);
    if (shots) {
      await p.evaluate(() => document.getElementById('display').scrollIntoView());
      await p.screenshot({ path: path.join(shots, 'phone-walls.png') });
    }
    await p.evaluate(() => document.getElementById('use-built-in').click());
  });
  await phone.close();
}

// Packing five 12-megapixel photos, timed, in a browser held to one core.
async function packTimeCheck({ check, work, errors, base, browser, browserPath, launch }) {
  const pinned = path.join(work, 'chromium-one-core');
  fs.writeFileSync(pinned, `#!/bin/sh\nexec taskset -c ${os.cpus().length - 1} "${browserPath}" "$@"\n`, { mode: 0o755 });
  const oneCore = spawnSync('taskset', ['--version']).status === 0 ? await launch(pinned) : null;
  if (!oneCore) console.log('# no taskset: timing on all cores');
  try {
    const timed = await (oneCore || browser).newContext({ viewport: { width: 1000, height: 800 } });
    const t = await openPage(timed, base, errors);
    await check(`five 12-megapixel JPEG photos pack within ${PackGoalMs / 1000} s on one core`, async () => {
      const photos = await browserPhotos(t, 5, 4000, 3000, 'image/jpeg', 0.92);
      const times = [];
      for (let k = 0; k < 3; ++k) {
        const result = await givePictures(t, photos);
        expect(result.packed, `the page did not pack: "${result.line}"`);
        times.push(result.ms);
      }
      times.sort((a, b) => a - b);
      console.log(`# five 4000x3000 JPEGs packed in the page: ${(times[1] / 1000).toFixed(2)} s ` +
                  `(median of 3, fastest ${(times[0] / 1000).toFixed(2)} s)${oneCore ? ', one core' : ''}`);
      expect(times[1] <= PackGoalMs, `it took ${times[1].toFixed(0)} ms`);
      // The page answers while it packs.
      await choosePictures(t, photos);
      const gaps = await t.evaluate(() => new Promise((resolve) => {
        let last = performance.now(), worst = 0;
        const tick = () => {
          const now = performance.now();
          worst = Math.max(worst, now - last);
          last = now;
          if (/Packed|as they were/.test(document.getElementById('pack-progress').textContent)) resolve(worst);
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }));
      console.log(`# the longest the page did not draw while packing: ${gaps.toFixed(0)} ms`);
      expect(gaps < 250, `the page stood still for ${gaps.toFixed(0)} ms`);
    });
    await timed.close();
  } finally {
    if (oneCore) await oneCore.close();
  }
}

async function main() {
  const options = parseOptions(process.argv.slice(2), {
    program: 'pictures_test',
    defaults: { page: null, textures: null, snap: null, chromium: null, shots: null, timeout: 300 },
    required: ['page', 'textures', 'snap'],
    usage: '--page DIR --textures PATH --snap PATH [--chromium PATH] [--shots DIR] [--timeout SECONDS]',
  });
  const timer = watchdog(Number(options.timeout),
                        () => console.log(`FAILED - the test did not finish within ${options.timeout} s`));
  const tally = new Tally();
  const check = (name, body) => tally.check(name, body);
  const chromium = await loadChromium();
  const textures = path.resolve(options.textures);
  const snap = path.resolve(options.snap);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pillars-pictures-test-'));
  const shots = options.shots ? path.resolve(options.shots) : null;
  if (shots) fs.mkdirSync(shots, { recursive: true });
  const server = await serve(path.resolve(options.page));
  const base = `${baseUrl(server)}/`;
  const browserPath = chromiumPath(options.chromium);
  const launch = (executablePath) => launchChromium(chromium, executablePath, { timeout: WaitMs });
  const browser = await launch(browserPath);
  const errors = [];
  const env = { check, textures, work, snap, errors, base, axeScript: AxeScript, shots, browser, browserPath, launch };
  try {
    const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
    const page = await openPage(context, base, errors);
    await roundTripChecks(env, page);
    await photoChecks(env, page);
    await keptFileChecks(env, context, page);
    await page.close();
    await context.close();
    await phoneChecks(env);
    await packTimeCheck(env);

    await check('no script errors on the way', () => {
      expect(errors.length === 0, errors.join('\n'));
    });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
    clearTimeout(timer);
  }
  process.exit(tally.finish());
}

main().catch((error) => {
  console.log(`FAILED - ${error.stack || error}`);
  process.exit(1);
});
