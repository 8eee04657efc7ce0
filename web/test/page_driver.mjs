// How the page's browser test reads and drives the page: its canvases, the
// program's state (window.pillars), where things are, axe-core, and the
// ways a person gives it files.
import { AxeScript } from './harness.mjs';

export const Width = 640;
export const Height = 480;
export const WaitMs = 30000;  // the longest any one step may take

export const SnapKeyToBrowser = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight',
                                  esc: 'Escape' };

// A page that notes every script error and every failed request in
// `errors`, but for the requests for the data files named in `absent`.
export async function openPage(context, url, errors, absent = []) {
  const page = await context.newPage();
  page.setDefaultTimeout(WaitMs);
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    const from = message.location().url || '';
    if (message.type() === 'error' && !absent.some((name) => from.endsWith(`/${name}`)))
      errors.push(`console error: ${message.text()} (${from})`);
  });
  await page.goto(url, { timeout: WaitMs });
  return page;
}

// Where two RGBA pictures differ: null, or a description.
export function difference(actual, expected) {
  if (actual.length !== expected.length) return `sizes differ: ${actual.length} and ${expected.length} bytes`;
  let count = 0, first = -1;
  for (let i = 0; i < actual.length; i += 4) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2] ||
        actual[i + 3] !== expected[i + 3]) {
      if (first < 0) first = i;
      ++count;
    }
  }
  if (count === 0) return null;
  const p = first / 4;
  const show = (a) => `(${a[first]}, ${a[first + 1]}, ${a[first + 2]}, ${a[first + 3]})`;
  return `${count} pixels differ; the first at x=${p % Width} y=${Math.floor(p / Width)}: ` +
         `page ${show(actual)}, pillars-snap ${show(expected)}`;
}

// How far two RGBA pictures of any sizes are apart: the largest difference,
// in 8-bit units, between the mean colours of the cells of a grid laid over
// each (the same shapes drawn by another 2D library differ only at their
// edges).
export function regionDistance(a, aWidth, b, bWidth, grid = [8, 6]) {
  const means = (rgba, width) => {
    const height = rgba.length / 4 / width;
    const out = [];
    for (let gy = 0; gy < grid[1]; ++gy) {
      for (let gx = 0; gx < grid[0]; ++gx) {
        const x0 = Math.floor(gx * width / grid[0]), x1 = Math.floor((gx + 1) * width / grid[0]);
        const y0 = Math.floor(gy * height / grid[1]), y1 = Math.floor((gy + 1) * height / grid[1]);
        const sum = [0, 0, 0];
        for (let y = y0; y < y1; ++y)
          for (let x = x0; x < x1; ++x)
            for (let c = 0; c < 3; ++c) sum[c] += rgba[(y * width + x) * 4 + c];
        out.push(sum.map((v) => v / ((x1 - x0) * (y1 - y0))));
      }
    }
    return out;
  };
  const ma = means(a, aWidth), mb = means(b, bWidth);
  let most = 0;
  for (let i = 0; i < ma.length; ++i)
    for (let c = 0; c < 3; ++c) most = Math.max(most, Math.abs(ma[i][c] - mb[i][c]));
  return most;
}

// The page's canvas (or another) as RGBA bytes.
export async function readCanvas(page, id = 'screen') {
  const text = await page.evaluate((which) => {
    const canvas = document.getElementById(which);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 8192) binary += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
    return btoa(binary);
  }, id);
  return Buffer.from(text, 'base64');
}

// The map canvas: its RGBA bytes and width.
export async function readMap(page) {
  const width = await page.evaluate(() => document.getElementById('map').width);
  return { rgba: await readCanvas(page, 'map'), width };
}

// Where an element is on the page.
export async function box(page, id) {
  return page.evaluate((which) => {
    const r = document.getElementById(which).getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  }, id);
}

// The rectangle the 640x480 picture takes on the page, as the page shows it.
export async function pictureRect(page) {
  const shown = await page.evaluate(() => window.pillars.picture());
  const { left, top, width, height } = shown;
  return { left, top, right: left + width, bottom: top + height, width, height };
}

// Whether two rectangles ({ left, top, right, bottom }) share any area.
export function overlaps(a, b) {
  return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
}

// Waits until the program has read `taken` keys and waits for the next one
// with nothing queued: the frame after those keys is then on the canvas.
export async function waitForFrameAfter(page, taken) {
  await page.waitForFunction(
      (n) => window.pillars && window.pillars.state === 'running' && window.pillars.keysTaken === n &&
             window.pillars.waiting,
      taken, { timeout: WaitMs });
}

export async function waitForEnd(page) {
  await page.waitForFunction(() => window.pillars && ['ended', 'failed'].includes(window.pillars.state), null,
                             { timeout: WaitMs });
  return page.evaluate(() => ({
    state: window.pillars.state,
    exitCode: window.pillars.exitCode,
    status: document.getElementById('status').textContent,
    console: window.pillars.consoleText(),
    explained: window.pillars.explained(),
    restartShown: !document.getElementById('restart').hidden,
  }));
}

// Waits until run number `runs` of the page is waiting for its first key,
// or has ended.
export async function waitForRun(page, runs) {
  await page.waitForFunction(
      (n) => window.pillars && window.pillars.runs === n &&
             ((window.pillars.state === 'running' && window.pillars.keysTaken === 0 && window.pillars.waiting) ||
              ['ended', 'failed'].includes(window.pillars.state)),
      runs, { timeout: WaitMs });
  return page.evaluate(() => window.pillars.state);
}

// Presses the keys (pillars-snap's names) one at a time, each after the
// frame of the one before; `taken` keys were read before the first.
export async function pressKeys(page, keys, taken = 0) {
  for (let i = 0; i < keys.length; ++i) {
    await page.keyboard.press(SnapKeyToBrowser[keys[i]]);
    await waitForFrameAfter(page, taken + i + 1);
  }
}

// Keys faster than the program: all queued in one go, before it can read
// any of them.
export async function burst(page, keys) {
  await page.evaluate((names) => {
    for (const key of names) window.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true }));
  }, keys.map((k) => SnapKeyToBrowser[k]));
}

// axe-core's serious and critical findings on the page as it stands, as
// text (empty: none); the lesser ones go to `note(text)`.
export async function accessibilityProblems(page, where, note = (text) => console.log(`# ${text}`)) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: AxeScript });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
                                           targets: v.nodes.map((n) => n.target.join(' ')) }));
  });
  for (const v of violations.filter((v) => !['serious', 'critical'].includes(v.impact)))
    note(`axe-core on ${where}, ${v.impact}: ${v.id} (${v.help}) at ${v.targets.join(', ')}`);
  return violations.filter((v) => ['serious', 'critical'].includes(v.impact))
      .map((v) => `${v.impact}: ${v.id} (${v.help}) at ${v.targets.join(', ')}`).join('\n');
}

// Gives the page files as a person does: through its file input, or by
// dropping them on it (a synthetic drag and drop, with the same File objects).
export const GiveFiles = {
  'the file input': (page, files) =>
    page.setInputFiles('#file-input',
                       files.map(([name, buffer]) => ({ name, mimeType: 'application/octet-stream', buffer }))),
  'a drop': (page, files) => page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    const target = document.getElementById('screen');
    for (const type of ['dragenter', 'dragover', 'drop'])
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map(([name, buffer]) => [name, buffer.toString('base64')])),
};
