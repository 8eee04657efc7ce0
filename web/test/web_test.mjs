// The browser test of the web page: runs the page in headless Chromium and
// holds what it shows against pillars-snap, the native headless front end,
// run on the same data files with the same keys.
//
//   node web/test/web_test.mjs --page BUILD-WEB/web --snap BUILD/pillars-snap
//
// --page is the built page (index.html, pillars.js, pillars.wasm and, if it
// has them, texlib3.raw and 3.pal; without them the test draws its own).
// The browser is --chromium PATH, else $PILLARS_CHROMIUM, else chromium on
// PATH. Prints one line per check and "N passed, N failed"; exits 1 on any
// failure, and gives up (exit 1) after --timeout seconds (default 240).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumPath } from './browser.mjs';

import { describeLatency, measureKeyToFrame } from './latency.mjs';
import { decodePng } from './png.mjs';

const Width = 640;
const Height = 480;
const WaitMs = 30000;  // the longest any one step may take
const LatencyKeys = 300;  // keys timed from keydown to frame

// ---------------------------------------------------------------- options

function parseArguments(argv) {
  const options = { page: null, snap: null, chromium: process.env.PILLARS_CHROMIUM || null, timeout: 240 };
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in options) || i + 1 >= argv.length) {
      console.error(`usage: node web_test.mjs --page DIR --snap PATH [--chromium PATH] [--timeout SECONDS]`);
      process.exit(2);
    }
    options[name] = argv[++i];
  }
  if (!options.page || !options.snap) {
    console.error('web_test: --page and --snap are needed');
    process.exit(2);
  }
  options.timeout = Number(options.timeout);
  return options;
}

// -------------------------------------------------------------- the data

// Stand-in data files for a page built without any: a texture library of
// 81920 bytes and a 256-colour JASC palette, both with enough variety that
// every wall column shows.
function makeStandInData() {
  const library = Buffer.alloc(81920);
  let seed = 12345;
  for (let i = 0; i < library.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    library[i] = (seed >>> 16) & 0xFF;
  }
  const lines = ['JASC-PAL', '0100', '256'];
  for (let i = 0; i < 256; ++i) lines.push(`${i} ${(i * 7) & 255} ${255 - i}`);
  return { 'texlib3.raw': library, '3.pal': Buffer.from(lines.join('\r\n') + '\r\n', 'latin1') };
}

function writeFiles(dir, files) {
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
}

// ----------------------------------------------------------- pillars-snap

function runSnap(snap, dir, keys, pngDir, more = []) {
  const args = ['--keys', keys, ...more];
  if (pngDir) args.push('--png', pngDir);
  const result = spawnSync(snap, args, { cwd: dir, encoding: 'latin1', timeout: WaitMs * 2 });
  if (result.error) throw new Error(`pillars-snap: ${result.error.message}`);
  if (result.status === null) throw new Error(`pillars-snap ended on signal ${result.signal}`);
  return { code: result.status, stdout: result.stdout.replace(/\r\n?/g, '\n') };
}

function snapFrame(pngDir, n, kind = 'frame') {
  const png = decodePng(fs.readFileSync(path.join(pngDir, `${kind}-${String(n).padStart(4, '0')}.png`)));
  if (png.width !== Width || png.height !== Height) throw new Error(`${kind} ${n} is ${png.width}x${png.height}`);
  return png.rgba;
}

// How far two RGBA pictures of any sizes are apart: the largest difference,
// in 8-bit units, between the mean colours of the cells of a grid laid over
// each (the same shapes drawn by another 2D library differ only at their
// edges).
function regionDistance(a, aWidth, b, bWidth, grid = [8, 6]) {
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

// ----------------------------------------------------------- the server

const ContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
};

function serve(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      const type = ContentTypes[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Content-Length': data.length }).end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// ------------------------------------------------------------ the checks

let passed = 0;
let failed = 0;

async function check(name, body) {
  try {
    await body();
    ++passed;
    console.log(`ok - ${name}`);
  } catch (error) {
    ++failed;
    console.log(`FAILED - ${name}\n    ${String(error && error.stack || error).split('\n').join('\n    ')}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// Where two RGBA pictures differ: null, or a description.
function difference(actual, expected) {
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

// The page's canvas (or another) as RGBA bytes.
async function readCanvas(page, id = 'screen') {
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
async function readMap(page) {
  const width = await page.evaluate(() => document.getElementById('map').width);
  return { rgba: await readCanvas(page, 'map'), width };
}

// Where an element is on the page.
async function box(page, id) {
  return page.evaluate((which) => {
    const r = document.getElementById(which).getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  }, id);
}

// Waits until the program has read `taken` keys and waits for the next one
// with nothing queued: the frame after those keys is then on the canvas.
async function waitForFrameAfter(page, taken) {
  await page.waitForFunction(
      (n) => window.pillars && window.pillars.state === 'running' && window.pillars.keysTaken === n &&
             window.pillars.waiting,
      taken, { timeout: WaitMs });
}

async function waitForEnd(page) {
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
async function waitForRun(page, runs) {
  await page.waitForFunction(
      (n) => window.pillars && window.pillars.runs === n &&
             ((window.pillars.state === 'running' && window.pillars.keysTaken === 0 && window.pillars.waiting) ||
              ['ended', 'failed'].includes(window.pillars.state)),
      runs, { timeout: WaitMs });
  return page.evaluate(() => window.pillars.state);
}

// axe-core's serious and critical findings on the page as it stands, as
// text (empty: none); the lesser ones are printed.
async function accessibilityProblems(page, axeScript, where) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: axeScript });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
                                           targets: v.nodes.map((n) => n.target.join(' ')) }));
  });
  for (const v of violations.filter((v) => !['serious', 'critical'].includes(v.impact)))
    console.log(`# axe-core on ${where}, ${v.impact}: ${v.id} (${v.help}) at ${v.targets.join(', ')}`);
  return violations.filter((v) => ['serious', 'critical'].includes(v.impact))
      .map((v) => `${v.impact}: ${v.id} (${v.help}) at ${v.targets.join(', ')}`).join('\n');
}

// The rectangle the 640x480 picture takes on the page, as the page shows it.
async function pictureRect(page) {
  const shown = await page.evaluate(() => window.pillars.picture());
  const { left, top, width, height } = shown;
  return { left, top, right: left + width, bottom: top + height, width, height };
}

// Whether two rectangles ({ left, top, right, bottom }) share any area.
function overlaps(a, b) {
  return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
}

// Gives the page files as a person does: through its file input, or by
// dropping them on it (a synthetic drag and drop, with the same File objects).
const GiveFiles = {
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

// A page that notes every script error and every failed request, but for
// the requests for the data files named in `absent`.
async function openPage(context, url, errors, absent = []) {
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

// --------------------------------------------------------------- the run

const SnapKeyToBrowser = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight', esc: 'Escape' };

let work = null;  // the test's scratch folder

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const watchdog = setTimeout(() => {
    console.log(`FAILED - the test did not finish within ${options.timeout} s`);
    if (work) fs.rmSync(work, { recursive: true, force: true });
    process.exit(1);  // the browser goes with this process
  }, options.timeout * 1000);  // kept referenced: a step that never settles still ends here

  const here = path.dirname(fileURLToPath(import.meta.url));
  const { chromium } = await import(path.join(here, '..', 'node_modules', 'playwright-core', 'index.mjs'));
  const browserPath = chromiumPath(options.chromium);
  const snap = path.resolve(options.snap);
  const axeScript = path.join(here, '..', 'node_modules', 'axe-core', 'axe.min.js');
  const pageDir = path.resolve(options.page);

  work = fs.mkdtempSync(path.join(os.tmpdir(), 'pillars-web-test-'));
  let server = null, browser = null;
  try {
    // The data, as the page has it or drawn here.
    let data = {};
    for (const name of ['texlib3.raw', '3.pal']) {
      const file = path.join(pageDir, name);
      if (fs.existsSync(file)) data[name] = fs.readFileSync(file);
    }
    if (Object.keys(data).length !== 2) {
      console.log('# the page has no data files of its own: using stand-in data');
      data = makeStandInData();
    }

    // The site: the page once with all its data and once for each way the
    // data can be wrong.
    const site = path.join(work, 'site');
    const variants = {
      full: data,
      'no-texlib': { '3.pal': data['3.pal'] },
      'no-pal': { 'texlib3.raw': data['texlib3.raw'] },
      'short-texlib': { 'texlib3.raw': data['texlib3.raw'].subarray(0, 50000), '3.pal': data['3.pal'] },
    };
    const dataNames = ['texlib3.raw', '3.pal'];
    for (const [name, files] of Object.entries(variants)) {
      fs.cpSync(pageDir, path.join(site, name),
                { recursive: true, filter: (from) => !dataNames.includes(path.basename(from)) });
      writeFiles(path.join(work, 'snap', name), files);
      writeFiles(path.join(site, name), files);
    }

    // What pillars-snap shows for the same keys.
    const stepKeys = ['up', 'up', 'up', 'left', 'left', 'up', 'right', 'right', 'right', 'down', 'up'];
    const burstKeys = ['right', 'right', 'up', 'up', 'up', 'up', 'left', 'up', 'up', 'down'];
    const overflowKeys = Array(20).fill('left');
    const snapDir = (name) => path.join(work, 'snap', name);
    const stepPng = path.join(work, 'png', 'steps');
    const burstPng = path.join(work, 'png', 'burst');
    const overflowPng = path.join(work, 'png', 'overflow');
    const stepRun = runSnap(snap, snapDir('full'), [...stepKeys, 'esc'].join(' '), stepPng);
    expect(stepRun.code === 0, `pillars-snap ended with ${stepRun.code}: ${stepRun.stdout}`);
    runSnap(snap, snapDir('full'), [...burstKeys, 'esc'].join(' '), burstPng);
    runSnap(snap, snapDir('full'), 'left*15 esc', overflowPng);
    const expectedSteps = stepKeys.map((_, i) => snapFrame(stepPng, i + 1));
    expectedSteps.unshift(snapFrame(stepPng, 0));

    server = await serve(site);
    const base = `http://127.0.0.1:${server.address().port}`;
    const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
    const browserArgs = ['--headless', '--disable-gpu', '--disable-quic', '--disable-background-networking',
                         '--disable-component-update', '--disable-sync', '--no-first-run'];
    browser = await chromium.launch({
      executablePath: browserPath,
      headless: true,
      chromiumSandbox: !isRoot,  // Chromium will not start as root with its sandbox
      timeout: WaitMs,
      args: browserArgs,
    });
    const context = await browser.newContext({ viewport: { width: 1000, height: 760 } });

    await check('pillars-snap frames differ from key to key (the keys move the view)', () => {
      for (let i = 1; i < expectedSteps.length; ++i)
        expect(difference(expectedSteps[i], expectedSteps[i - 1]) !== null, `frames ${i - 1} and ${i} are the same`);
    });

    // One page for the run with keys, Escape and the new start.
    const errors = [];
    const page = await openPage(context, `${base}/full/`, errors);
    await page.evaluate(() => {
      window.seenKeys = [];
      window.addEventListener('keydown', (e) => window.seenKeys.push([e.key, e.defaultPrevented]));
    });

    await check('the first frame is pillars-snap\'s first frame', async () => {
      await waitForFrameAfter(page, 0);
      const why = difference(await readCanvas(page), expectedSteps[0]);
      expect(why === null, why);
    });

    await check('the screen has the keyboard focus and a text alternative', async () => {
      const screen = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        return { focused: document.activeElement === canvas, label: canvas.getAttribute('aria-label') || '' };
      });
      expect(screen.focused, 'the canvas does not have the focus');
      expect(screen.label.length > 0, 'the canvas has no text alternative');
    });

    await check('axe-core finds nothing serious or critical on the running page', async () => {
      const problems = await accessibilityProblems(page, axeScript, 'the running page');
      expect(problems === '', problems);
    });

    await check('the canvas is 640x480, scaled to fit with nearest-neighbour pixels', async () => {
      const look = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const style = getComputedStyle(canvas);
        const box = canvas.getBoundingClientRect();
        return { width: canvas.width, height: canvas.height, rendering: style.imageRendering, fit: style.objectFit,
                 boxWidth: box.width, boxHeight: box.height, right: box.right, bottom: box.bottom,
                 viewWidth: innerWidth, viewHeight: innerHeight };
      });
      expect(look.width === Width && look.height === Height, `the canvas is ${look.width}x${look.height}`);
      expect(look.rendering === 'pixelated', `image-rendering is ${look.rendering}`);
      expect(look.fit === 'contain', `object-fit is ${look.fit}`);
      expect(look.right <= look.viewWidth && look.bottom <= look.viewHeight, 'the canvas reaches past the window');
      expect(look.boxWidth > Width || look.boxHeight > Height, 'the screen is not scaled up to the window');
    });

    for (let i = 0; i < stepKeys.length; ++i) {
      await check(`frame ${i + 1}, after "${stepKeys.slice(0, i + 1).join(' ')}", is pillars-snap's`, async () => {
        await page.keyboard.press(SnapKeyToBrowser[stepKeys[i]]);
        await waitForFrameAfter(page, i + 1);
        const why = difference(await readCanvas(page), expectedSteps[i + 1]);
        expect(why === null, why);
      });
    }

    await check('the picture button saves the frame on show as pillars-NNNN.png, pillars-snap\'s pixels', async () => {
      const n = stepKeys.length;
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-picture')]);
      const name = download.suggestedFilename();
      expect(name === `pillars-${String(n).padStart(4, '0')}.png`, `the picture is called ${name}`);
      const png = decodePng(fs.readFileSync(await download.path()));
      expect(png.width === Width && png.height === Height, `the picture is ${png.width}x${png.height}`);
      const why = difference(png.rgba, snapFrame(stepPng, n));
      expect(why === null, why);
      await page.focus('#screen');  // the keys that follow go to the program, not to the button
    });

    await check('"Save picture" says "Saved pillars-NNNN.png" beside the picture, outside it, for two seconds',
                async () => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-picture')]);
      const started = Date.now();
      const said = await page.evaluate(() => document.getElementById('saved').textContent);
      expect(said === `Saved ${download.suggestedFilename()}`, `the page says "${said}"`);
      const saved = await box(page, 'saved'), picture = await pictureRect(page);
      expect(saved.width > 0 && saved.bottom <= page.viewportSize().height, 'the notice is not shown');
      expect(!overlaps(saved, picture), `the notice (${JSON.stringify(saved)}) covers the picture`);
      await page.waitForTimeout(Math.max(0, 1500 - (Date.now() - started)));
      const still = await page.evaluate(() => document.getElementById('saved').textContent);
      expect(still !== '' || Date.now() - started > 1900, 'the notice went before 1.5 s');
      await page.waitForTimeout(Math.max(0, 2400 - (Date.now() - started)));
      const gone = await page.evaluate(() => document.getElementById('saved').textContent);
      expect(gone === '', `after 2.4 s the page still says "${gone}"`);
      await page.focus('#screen');
    });

    await check('other keys reach the program as the desktop program sends them', async () => {
      // Each is one key press for the program, with the codes pillars-snap's
      // token gives; the view after them is pillars-snap's.
      // (W, A, S and D are the arrows: see the controls below.)
      const keys = [['q', 'q'], ['Enter', 'enter'], ['Home', 'ext:71'], [' ', 'space'], ['Shift+Tab', 'ext:15'],
                    ['PageDown', 'ext:81'], ['Z', 'Z'], ['ArrowLeft', 'left']];
      const before = stepKeys.length;
      for (const [key] of keys) await page.keyboard.press(key);
      await waitForFrameAfter(page, before + keys.length);
      const png = path.join(work, 'png', 'other');
      runSnap(snap, snapDir('full'), [...stepKeys, ...keys.map(([, token]) => token), 'esc'].join(' '), png);
      const why = difference(await readCanvas(page), snapFrame(png, before + keys.length));
      expect(why === null, why);
    });

    await check('the arrow keys do not reach the page (no scrolling)', async () => {
      const seen = await page.evaluate(() => window.seenKeys);
      const arrows = seen.filter(([key]) => key.startsWith('Arrow'));
      expect(arrows.length === stepKeys.length + 1, `the page saw ${arrows.length} arrow keys`);
      expect(arrows.every(([, prevented]) => prevented), 'an arrow key kept its default action');
    });

    await check('Escape ends the program; the page says so and offers a new start', async () => {
      await page.keyboard.press('Escape');
      const end = await waitForEnd(page);
      expect(end.state === 'ended' && end.exitCode === 0, `state ${end.state}, exit code ${end.exitCode}`);
      expect(/exit code 0\b/.test(end.status), `the status says "${end.status}"`);
      expect(end.restartShown, 'there is no button to start again');
      const screen = await readCanvas(page);
      let lit = 0;
      for (let i = 0; i < screen.length; i += 4) if (screen[i] || screen[i + 1] || screen[i + 2]) ++lit;
      expect(lit === 0, `the text-mode screen has ${lit} lit pixels`);
    });

    await check('axe-core finds nothing serious or critical on the ended page', async () => {
      const problems = await accessibilityProblems(page, axeScript, 'the ended page');
      expect(problems === '', problems);
      const disabled = await page.evaluate(() => document.getElementById('save-picture').disabled);
      expect(disabled, 'the picture button is offered with no frame on show');
    });

    await check('starting again gives a fresh program and its first frame', async () => {
      await page.click('#restart');
      await waitForFrameAfter(page, 0);
      const runs = await page.evaluate(() => window.pillars.runs);
      expect(runs === 2, `${runs} runs`);
      let why = difference(await readCanvas(page), expectedSteps[0]);
      expect(why === null, why);
      await page.keyboard.press('ArrowUp');
      await waitForFrameAfter(page, 1);
      why = difference(await readCanvas(page), expectedSteps[1]);
      expect(why === null, `after up: ${why}`);
    });

    // Keys faster than the program: all queued in one go, before it can
    // read any of them.
    const burst = async (keys) => {
      await page.evaluate((names) => {
        for (const key of names) window.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true }));
      }, keys.map((k) => SnapKeyToBrowser[k]));
    };

    await check('a burst of keys is queued, none lost', async () => {
      await page.keyboard.press('Escape');
      await waitForEnd(page);
      await page.click('#restart');
      await waitForFrameAfter(page, 0);
      await burst(burstKeys);
      await waitForFrameAfter(page, burstKeys.length);
      const why = difference(await readCanvas(page), snapFrame(burstPng, burstKeys.length));
      expect(why === null, why);
    });

    await check('the queue holds 15 keys, as the BIOS keyboard buffer does', async () => {
      await page.keyboard.press('Escape');
      await waitForEnd(page);
      await page.click('#restart');
      await waitForFrameAfter(page, 0);
      await burst(overflowKeys);
      await waitForFrameAfter(page, 15);
      await page.waitForTimeout(200);  // nothing more comes
      const taken = await page.evaluate(() => window.pillars.keysTaken);
      expect(taken === 15, `the program read ${taken} keys`);
      const why = difference(await readCanvas(page), snapFrame(overflowPng, 15));
      expect(why === null, why);
    });

    await check('no script errors on the page', () => expect(errors.length === 0, errors.join('\n')));
    await check('the page runs the SIMD build where the browser has WebAssembly SIMD', async () => {
      const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
      expect(loaded.some((name) => name.endsWith('/pillars.wasm')) &&
             !loaded.some((name) => name.includes('pillars-plain')), `the page loaded ${loaded.join(', ')}`);
    });
    await page.close();

    // The build for browsers without WebAssembly SIMD draws the same frames.
    const plainErrors = [];
    const plain = await openPage(context, `${base}/full/?build=plain`, plainErrors);
    await check('the build without SIMD (?build=plain) draws pillars-snap\'s frames', async () => {
      await waitForFrameAfter(plain, 0);
      let why = difference(await readCanvas(plain), expectedSteps[0]);
      for (let i = 0; i < stepKeys.length && why === null; ++i) {
        await plain.keyboard.press(SnapKeyToBrowser[stepKeys[i]]);
        await waitForFrameAfter(plain, i + 1);
        why = difference(await readCanvas(plain), expectedSteps[i + 1]);
        if (why !== null) why = `frame ${i + 1}: ${why}`;
      }
      expect(why === null, why);
      const loaded = await plain.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
      expect(loaded.some((name) => name.endsWith('/pillars-plain.wasm')) &&
             !loaded.some((name) => name.endsWith('/pillars.wasm')), `the page loaded ${loaded.join(', ')}`);
      expect(plainErrors.length === 0, plainErrors.join('\n'));
    });
    await plain.close();

    // A missing data file: the program's own report, as pillars-snap prints it.
    const ReportLine = /^Runtime error (\d+) at 0x([0-9A-F]{8})$/;
    const addresses = {};
    for (const name of ['no-texlib', 'no-pal']) {
      await check(`${name}: the page shows the program's runtime error and its exit code`, async () => {
        const native = runSnap(snap, snapDir(name), 'esc');
        const nativeFirst = native.stdout.split('\n')[0];
        expect(ReportLine.test(nativeFirst), `pillars-snap printed "${native.stdout}"`);
        const pageErrors = [];
        const p = await openPage(context, `${base}/${name}/`, pageErrors, [name === 'no-pal' ? '3.pal' : 'texlib3.raw']);
        const end = await waitForEnd(p);
        await p.close();
        expect(end.state === 'ended' && end.exitCode === native.code,
               `state ${end.state}, exit code ${end.exitCode}; pillars-snap's is ${native.code}`);
        expect(new RegExp(`exit code ${native.code}\\b`).test(end.status), `the status says "${end.status}"`);
        const lines = end.console.split('\n');
        const match = ReportLine.exec(lines[0]);
        expect(match, `the console shows "${end.console}"`);
        expect(match[1] === ReportLine.exec(nativeFirst)[1],
               `runtime error ${match[1]}; pillars-snap reports "${nativeFirst}"`);
        expect(Number.parseInt(match[2], 16) !== 0, 'the report names no code address');
        expect(end.restartShown, 'there is no button to start again');
        const missing = name === 'no-pal' ? '3.pal is missing' : 'texlib3.raw is missing';
        expect(end.explained === "that was the program's report of a refused file operation (error 2: file not " +
                                 `found)\n${missing}`, `under the console the page says "${end.explained}"`);
        expect(pageErrors.length === 0, pageErrors.join('\n'));
        addresses[name] = match[2];
      });
    }
    await check('the two reports name two different places in the code', () => {
      expect(addresses['no-texlib'] && addresses['no-pal'], 'a report is missing');
      expect(addresses['no-texlib'] !== addresses['no-pal'], `both name 0x${addresses['no-pal']}`);
    });

    await check('short-texlib: the page shows the program\'s own lines, exactly as pillars-snap prints them',
                async () => {
      const native = runSnap(snap, snapDir('short-texlib'), 'esc');
      expect(native.code !== 0 && native.stdout.length > 0, `pillars-snap: ${native.code}, "${native.stdout}"`);
      const p = await openPage(context, `${base}/short-texlib/`, []);
      const end = await waitForEnd(p);
      await p.close();
      expect(end.exitCode === native.code, `exit code ${end.exitCode}; pillars-snap's is ${native.code}`);
      expect(end.console === native.stdout, `the console shows\n${end.console}\npillars-snap printed\n${native.stdout}`);
    });

    // ------------------------------------------------------------ touch

    // The pad on a phone, upright and on its side: the arrows it taps give
    // the frames the keys give; a held arrow repeats.
    const padTaps = [['Walk forward', 'up'], ['Turn left', 'left'], ['Walk back', 'down'], ['Turn right', 'right'],
                     ['Turn right', 'right']];
    const padPng = path.join(work, 'png', 'pad');
    runSnap(snap, snapDir('full'), [...padTaps.map(([, key]) => key), 'esc'].join(' '), padPng);
    const padNames = ['Walk forward', 'Walk back', 'Turn left', 'Turn right', 'Escape'];
    const phones = [['portrait', { width: 390, height: 844 }], ['landscape', { width: 844, height: 390 }]];
    for (const [shape, viewport] of phones) {
      const phone = await browser.newContext({ viewport, hasTouch: true, isMobile: true });
      const touchErrors = [];
      const p = await openPage(phone, `${base}/full/`, touchErrors);
      const button = (name) => p.getByRole('button', { name, exact: true });
      await waitForFrameAfter(p, 0);

      await check(`${shape} ${viewport.width}x${viewport.height}: the pad shows by itself on a touch screen, ` +
                  'its buttons named for what they do', async () => {
        for (const name of padNames) {
          expect(await button(name).count() === 1, `there is no one button "${name}"`);
          const box = await button(name).boundingBox();
          expect(box && await button(name).isVisible(), `"${name}" is not shown`);
          expect(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width &&
                 box.y + box.height <= viewport.height, `"${name}" reaches out of the window`);
          expect(box.width >= 44 && box.height >= 44, `"${name}" is ${box.width}x${box.height}, too small for a thumb`);
        }
      });

      await check(`${shape}: the pad leaves the picture's centre in sight`, async () => {
        const picture = await pictureRect(p);
        const x = (picture.left + picture.right) / 2, y = (picture.top + picture.bottom) / 2;
        expect(picture.width >= viewport.width * 0.45, `the picture is only ${picture.width} pixels wide`);
        for (const name of padNames) {
          const box = await button(name).boundingBox();
          expect(!(x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height),
                 `"${name}" covers the picture's centre`);
        }
        const top = await p.evaluate(([cx, cy]) => document.elementFromPoint(cx, cy).id, [x, y]);
        expect(top === 'screen', `the picture's centre shows #${top}`);
      });

      await check(`${shape}: tapping each arrow gives the frame its key gives`, async () => {
        for (let i = 0; i < padTaps.length; ++i) {
          await button(padTaps[i][0]).tap();
          await waitForFrameAfter(p, i + 1);
          const why = difference(await readCanvas(p), snapFrame(padPng, i + 1));
          expect(why === null, `after tapping "${padTaps.slice(0, i + 1).map(([name]) => name).join(', ')}": ${why}`);
        }
      });

      await check(`${shape}: holding an arrow repeats it, after a first delay, until it is let go`, async () => {
        const [firstDelay, rate] = await p.evaluate(() =>
          import('./page/touchpad.js').then((pad) => [pad.FirstRepeatMs, pad.RepeatMs]));
        const box = await button('Walk forward').boundingBox();
        const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        const cdp = await phone.newCDPSession(p);
        const hold = async (ms) => {
          const before = await p.evaluate(() => window.pillars.keysTaken);
          const started = Date.now();
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
          await p.waitForTimeout(ms);
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
          const held = Date.now() - started;  // at least as long as the page saw it held
          await p.waitForTimeout(firstDelay + 2 * rate);  // nothing more comes once it is let go
          const taken = await p.evaluate(() => window.pillars.keysTaken);
          await waitForFrameAfter(p, taken);
          // One key at once, one after the first delay, then one every `rate` ms.
          const most = held < firstDelay ? 1 : 2 + Math.floor((held - firstDelay) / rate);
          return { taken: taken - before, held, most };
        };
        const short = await hold(firstDelay / 3);
        expect(short.taken >= 1 && short.taken <= short.most,
               `a hold of ${short.held} ms gave ${short.taken} keys, not 1 to ${short.most}`);
        const long = await hold(firstDelay + 20 * rate);
        expect(long.taken >= 3 && long.taken <= long.most,
               `a hold of ${long.held} ms gave ${long.taken} keys (first delay ${firstDelay} ms, then one every ` +
               `${rate} ms: from 3 to ${long.most})`);
        await cdp.detach();
        const taken = padTaps.length + short.taken + long.taken;
        const png = path.join(work, 'png', `hold-${shape}`);
        const walked = [...padTaps.map(([, key]) => key), `up*${short.taken + long.taken}`, 'esc'];
        runSnap(snap, snapDir('full'), walked.join(' '), png);
        const why = difference(await readCanvas(p), snapFrame(png, taken));
        expect(why === null, `after ${short.taken + long.taken} walks forward: ${why}`);
      });

      await check(`${shape}: the page fits the window, the pad takes no browser gestures, ` +
                  'a swipe on it scrolls nothing', async () => {
        // A pinch or a pan that starts on the pad is not the browser's to zoom or scroll with.
        for (const name of padNames) {
          const gestures = await button(name).evaluate((b) => getComputedStyle(b).touchAction);
          expect(gestures === 'none', `"${name}" has touch-action ${gestures}`);
        }
        const box = await button('Walk back').boundingBox();
        const cdp = await phone.newCDPSession(p);
        await cdp.send('Input.synthesizeScrollGesture', { x: box.x + box.width / 2, y: box.y + box.height / 2,
                                                           yDistance: -200, gestureSourceType: 'touch' });
        await cdp.detach();
        const view = await p.evaluate(() => ({ x: scrollX, y: scrollY, scale: visualViewport.scale,
                                               height: document.documentElement.scrollHeight, window: innerHeight }));
        expect(view.x === 0 && view.y === 0, `the page scrolled to ${view.x}, ${view.y}`);
        expect(view.scale === 1, `the page is zoomed to ${view.scale}`);
        expect(view.height <= view.window, `the page is ${view.height} pixels high in a window of ${view.window}`);
      });

      if (shape === 'portrait') {
        await check('axe-core finds nothing serious or critical on the phone', async () => {
          const problems = await accessibilityProblems(p, axeScript, 'the phone');
          expect(problems === '', problems);
        });
      }

      await check(`${shape}: Escape on the pad ends the program`, async () => {
        await button('Escape').tap();
        const end = await waitForEnd(p);
        expect(end.state === 'ended' && end.exitCode === 0, `state ${end.state}, exit code ${end.exitCode}`);
      });
      await check(`${shape}: no script errors`, () => expect(touchErrors.length === 0, touchErrors.join('\n')));
      await phone.close();
    }

    // ------------------------------------------------------- your own files

    // Our own stand-in pair, a short library and a palette without its
    // header line, as pillars-snap shows them.
    const own = makeStandInData();
    const shortLibrary = own['texlib3.raw'].subarray(0, 50000);
    const headless = Buffer.from(own['3.pal'].toString('latin1').split('\r\n').slice(1).join('\r\n'), 'latin1');
    writeFiles(snapDir('own'), own);
    writeFiles(snapDir('own-short'), { 'texlib3.raw': shortLibrary, '3.pal': data['3.pal'] });
    writeFiles(snapDir('own-headless'), { 'texlib3.raw': data['texlib3.raw'], '3.pal': headless });
    const ownKeys = ['up', 'right', 'right'];
    const ownPng = path.join(work, 'png', 'own');
    runSnap(snap, snapDir('own'), [...ownKeys, 'esc'].join(' '), ownPng);
    expect(difference(snapFrame(ownPng, 0), expectedSteps[0]) !== null, 'the stand-in pair looks like ours');
    const fileCases = [
      { what: 'a good pair', files: [['TEXLIB3.RAW', own['texlib3.raw']], ['3.pal', own['3.pal']]] },
      { what: 'a short library', files: [['texlib3.raw', shortLibrary]], snap: 'own-short',
        explained: 'texlib3.raw is too short: 50000 bytes, where the program reads 81920 (five textures of 128 by ' +
                   '128 palette indices)' },
      { what: 'a palette without its header', files: [['3.Pal', headless]], snap: 'own-headless',
        explained: '3.pal is not a JASC palette: its first line is "0100", where the program wants exactly ' +
                   '"JASC-PAL"' },
      { what: 'a wrongly named file', files: [['texlib.raw', own['texlib3.raw']]], refused: true },
    ];

    const filesContext = await browser.newContext({ viewport: { width: 1000, height: 760 } });
    const fileErrors = [];
    const fp = await openPage(filesContext, `${base}/full/`, fileErrors);
    await waitForRun(fp, 1);
    const runsNow = () => fp.evaluate(() => window.pillars.runs);
    const builtIn = async () => {
      if (await fp.evaluate(() => document.getElementById('use-built-in').disabled)) return;
      const runs = await runsNow();
      await fp.click('#use-built-in');
      await waitForRun(fp, runs + 1);
    };
    const walkAndCompare = async (page, keys, pngDir) => {
      let why = difference(await readCanvas(page), snapFrame(pngDir, 0));
      expect(why === null, `the first frame: ${why}`);
      for (let i = 0; i < keys.length; ++i) await page.keyboard.press(SnapKeyToBrowser[keys[i]]);
      await waitForFrameAfter(page, keys.length);
      why = difference(await readCanvas(page), snapFrame(pngDir, keys.length));
      expect(why === null, `after "${keys.join(' ')}": ${why}`);
    };

    for (const [route, give] of Object.entries(GiveFiles)) {
      for (const { what, files, snap: snapName, refused, explained } of fileCases) {
        await check(`your own files through ${route}: ${what}`, async () => {
          await builtIn();
          const runs = await runsNow();
          await give(fp, files);
          if (refused) {
            await fp.waitForFunction(() => window.pillars.notice() !== '', null, { timeout: WaitMs });
            const notice = await fp.evaluate(() => window.pillars.notice());
            expect(notice.includes(files[0][0]) && notice.includes('texlib3.raw') && notice.includes('3.pal'),
                   `the page says "${notice}"`);
            await fp.waitForTimeout(200);
            expect(await runsNow() === runs, 'the program started again');
            expect((await fp.evaluate(() => window.pillars.dataFiles())).length === 0, 'the page took the file');
            return;
          }
          const state = await waitForRun(fp, runs + 1);
          const kept = await fp.evaluate(() => window.pillars.dataFiles());
          expect(kept.length === files.length && kept.every((f, i) => f.from === files[i][0] &&
                                                                      f.size === files[i][1].length),
                 `the page keeps ${JSON.stringify(kept)}`);
          if (!snapName) {
            expect(state === 'running', `the program is ${state}`);
            await walkAndCompare(fp, ownKeys, ownPng);
            return;
          }
          const native = runSnap(snap, snapDir(snapName), 'esc');
          const end = await waitForEnd(fp);
          expect(end.exitCode === native.code, `exit code ${end.exitCode}; pillars-snap's is ${native.code}`);
          expect(end.console === native.stdout,
                 `the console shows\n${end.console}\npillars-snap printed\n${native.stdout}`);
          expect(new RegExp(`exit code ${native.code}\\b`).test(end.status), `the status says "${end.status}"`);
          // Under the program's lines, what was wrong with the file, as pillars says it.
          expect(end.explained === explained, `under the console the page says "${end.explained}"`);
        });
      }
    }

    await check('your own files are kept across a reload, until the built-in files are chosen again', async () => {
      await builtIn();
      let runs = await runsNow();
      await GiveFiles['a drop'](fp, fileCases[0].files);
      await waitForRun(fp, runs + 1);
      await fp.reload();
      await waitForRun(fp, 1);
      const kept = await fp.evaluate(() => window.pillars.dataFiles().map((f) => f.name));
      expect(kept.join() === 'texlib3.raw,3.pal', `after the reload the page keeps ${kept.join()}`);
      await walkAndCompare(fp, ownKeys, ownPng);
      runs = await runsNow();
      await fp.click('#use-built-in');
      await waitForRun(fp, runs + 1);
      let why = difference(await readCanvas(fp), expectedSteps[0]);
      expect(why === null, `with the built-in files again: ${why}`);
      await fp.reload();
      await waitForRun(fp, 1);
      expect((await fp.evaluate(() => window.pillars.dataFiles())).length === 0, 'the reload brought the files back');
      why = difference(await readCanvas(fp), expectedSteps[0]);
      expect(why === null, `after the reload: ${why}`);
    });
    await check('no script errors with your own files', () => expect(fileErrors.length === 0, fileErrors.join('\n')));
    await filesContext.close();


    // ------------------------------------------------ the map and the walk

    // A map drawn with canvas 2D against pillars-snap's, drawn with cairo,
    // cell by cell of a 16x12 grid. Measured: at most 3.4 apart for the
    // frames below. The maps of one frame and the next are 1.2 to 20 apart
    // (a step moves little), so each map must also have changed with its
    // frame.
    const MapTolerance = 6;
    const walkKeys = ['up', 'up', 'right', 'right', 'up', 'left', 'down', 'down'];
    const walkPng = path.join(work, 'png', 'walk');
    runSnap(snap, snapDir('full'), [...walkKeys, 'esc'].join(' '), walkPng, ['--map', walkPng]);
    const WalkHeader = '# A walk through pillars, one key per line (*N: N times).\n' +
                       '# Replay it: pillars-snap --keys-file FILE\n';

    const mapContext = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    const mapErrors = [];
    const mp = await openPage(mapContext, `${base}/full/`, mapErrors);
    await waitForFrameAfter(mp, 0);
    const shownFrames = [await readCanvas(mp)];
    const mapState = () => mp.evaluate(() => ({ shown: window.pillars.mapShown, frame: window.pillars.mapFrame,
                                                 drawn: window.pillars.mapsDrawn, keys: window.pillars.keysTaken,
                                                 hidden: document.getElementById('map').hidden }));
    const mapFor = async (n) => {
      await mp.waitForFunction((k) => window.pillars.mapFrame === k, n, { timeout: WaitMs });
      const { rgba, width } = await readMap(mp);
      return regionDistance(rgba, width, snapFrame(walkPng, n, 'map'), Width, [16, 12]);
    };

    await check('the map panel is hidden at first, and no map is made for it', async () => {
      const state = await mapState();
      expect(!state.shown && state.hidden && state.drawn === 0, `the map: ${JSON.stringify(state)}`);
    });

    // The map's letters are the page's own DejaVu Sans (fonts/), as
    // pillars-snap's are, whatever fonts the machine has.
    const MapFontFiles = ['fonts/DejaVuSans.ttf', 'fonts/DejaVuSans-Bold.ttf'];
    const fontsFetched = () => mp.evaluate((files) => performance.getEntriesByType('resource')
      .map((e) => new URL(e.name).pathname).filter((name) => files.some((file) => name.endsWith(`/${file}`))),
                                           MapFontFiles);
    await check('the map\'s font is not fetched while the map is hidden', async () => {
      const fetched = await fontsFetched();
      expect(fetched.length === 0, `the page fetched ${fetched.join(', ')}`);
    });

    await check('"Map" shows the map of the frame on show beside the picture (1280x800), as pillars-snap draws it',
                async () => {
      await mp.click('#map-toggle');
      const pressed = await mp.evaluate(() => document.getElementById('map-toggle').getAttribute('aria-pressed'));
      expect(pressed === 'true', `the button says aria-pressed=${pressed}`);
      const distance = await mapFor(0);
      expect(distance <= MapTolerance,
             `the map is ${distance.toFixed(1)} from pillars-snap's (tolerance ${MapTolerance})`);
      const screenBox = await pictureRect(mp), mapBox = await box(mp, 'map');
      expect(mapBox.left >= screenBox.right - 1,
             `the map (x ${mapBox.left}) is not right of the picture (to ${screenBox.right})`);
      expect(mapBox.top < screenBox.bottom && mapBox.bottom > screenBox.top, 'the map is not beside the picture');
      expect(mapBox.right <= 1280 && mapBox.bottom <= 800, 'the map reaches past the window');
      expect(screenBox.width >= 600, `the picture is only ${screenBox.width} pixels wide beside the map`);
      console.log(`# map against pillars-snap's at the start: ${distance.toFixed(1)}`);
      await mp.focus('#screen');
    });

    await check('the map is drawn in the page\'s own DejaVu Sans, both faces loaded from fonts/', async () => {
      const faces = await mp.evaluate(() => [...document.fonts]
        .filter((face) => face.family.replace(/"/g, '') === 'Pillars DejaVu Sans')
        .map((face) => `${face.weight} ${face.status}`).sort());
      expect(faces.join(', ') === '400 loaded, 700 loaded', `the map's faces: ${faces.join(', ')}`);
      const fetched = await fontsFetched();
      expect(MapFontFiles.every((file) => fetched.some((name) => name.endsWith(`/${file}`))),
             `the page fetched ${fetched.join(', ')}`);
    });

    await check('the map follows every frame', async () => {
      let most = 0;
      let last = (await readMap(mp)).rgba;
      for (let i = 0; i < walkKeys.length; ++i) {
        await mp.keyboard.press(SnapKeyToBrowser[walkKeys[i]]);
        await waitForFrameAfter(mp, i + 1);
        shownFrames.push(await readCanvas(mp));
        const why = difference(shownFrames[i + 1], snapFrame(walkPng, i + 1));
        expect(why === null, `frame ${i + 1}: ${why}`);
        const distance = await mapFor(i + 1);
        most = Math.max(most, distance);
        expect(distance <= MapTolerance, `map ${i + 1} is ${distance.toFixed(1)} from pillars-snap's`);
        const map = (await readMap(mp)).rgba;
        expect(!map.equals(last), `the map did not change with frame ${i + 1}`);
        last = map;
      }
      const state = await mapState();
      expect(state.drawn === walkKeys.length + 1, `${state.drawn} maps made for ${walkKeys.length + 1} frames`);
      console.log(`# maps against pillars-snap's: at most ${most.toFixed(1)}`);
    });

    await check('axe-core finds nothing serious or critical with the map panel shown', async () => {
      const problems = await accessibilityProblems(mp, axeScript, 'the page with its map');
      expect(problems === '', problems);
      const label = await mp.evaluate(() => document.getElementById('map').getAttribute('aria-label'));
      expect(/in the room/.test(label), `the map's text alternative is "${label}"`);
    });

    await check('hidden again, no map is made; F2 shows it with the map of the frame on show, and is no key',
                async () => {
      await mp.click('#map-toggle');
      await mp.focus('#screen');
      const before = await mapState();
      expect(!before.shown && before.hidden, 'the map is still shown');
      for (const [i, key] of ['ArrowLeft', 'ArrowRight'].entries()) {
        await mp.keyboard.press(key);
        await waitForFrameAfter(mp, walkKeys.length + 1 + i);
        shownFrames.push(await readCanvas(mp));
      }
      let state = await mapState();
      expect(state.drawn === before.drawn, `${state.drawn - before.drawn} maps made while hidden`);
      await mp.keyboard.press('F2');
      await mp.waitForFunction((n) => window.pillars.mapFrame === n, walkKeys.length + 2, { timeout: WaitMs });
      state = await mapState();
      expect(state.shown && state.keys === walkKeys.length + 2, `after F2: ${JSON.stringify(state)}`);
      await mp.keyboard.press('F2');
      state = await mapState();
      expect(!state.shown && state.keys === walkKeys.length + 2, `after F2 again: ${JSON.stringify(state)}`);
    });

    const taken = [...walkKeys, 'left', 'right'];
    await check('"Save walk" saves the walk as pillars --record writes it; pillars-snap --keys-file gives every '
                + 'frame the page showed', async () => {
      const [download] = await Promise.all([mp.waitForEvent('download'), mp.click('#save-walk')]);
      expect(download.suggestedFilename() === 'pillars-walk.txt', `the walk is called ${download.suggestedFilename()}`);
      const text = fs.readFileSync(await download.path(), 'latin1');
      const expected = WalkHeader + 'up*2\nright*2\nup\nleft\ndown*2\nleft\nright\n';
      expect(text === expected, `the walk file holds ${JSON.stringify(text)}`);
      const saved = path.join(work, 'saved-walk.txt');
      fs.writeFileSync(saved, text, 'latin1');
      const replayPng = path.join(work, 'png', 'replay');
      const replayArgs = ['--keys-file', saved, '--png', replayPng, '--sums', path.join(work, 'replay.sums')];
      const replay = spawnSync(snap, replayArgs, { cwd: snapDir('full'), encoding: 'latin1', timeout: WaitMs });
      expect(replay.status === 0, `pillars-snap --keys-file: ${replay.stderr}`);
      const sums = fs.readFileSync(path.join(work, 'replay.sums'), 'latin1').trim().split('\n');
      expect(sums.length === taken.length + 1, `pillars-snap drew ${sums.length} frames for ${taken.length} keys`);
      expect(shownFrames.length === taken.length + 1, `${shownFrames.length} frames read`);
      for (let n = 0; n < shownFrames.length; ++n) {
        const why = difference(shownFrames[n], snapFrame(replayPng, n));
        expect(why === null, `frame ${n}: ${why}`);
      }
      await mp.focus('#screen');
    });

    await check('"Save clip" saves the walk so far as pillars-snap --keys-file --gif makes it, byte for byte',
                async () => {
      const [download] = await Promise.all([mp.waitForEvent('download', { timeout: WaitMs }), mp.click('#save-clip')]);
      expect(download.suggestedFilename() === 'pillars-walk.gif', `the clip is called ${download.suggestedFilename()}`);
      const clip = fs.readFileSync(await download.path());
      const walk = path.join(work, 'clip-walk.txt');
      fs.writeFileSync(walk, await mp.evaluate(() => window.pillars.walkText()), 'latin1');
      const gifPath = path.join(work, 'snap-clip.gif');
      const made = spawnSync(snap, ['--keys-file', walk, '--gif', gifPath], { cwd: snapDir('full'), timeout: WaitMs });
      expect(made.status === 0, `pillars-snap --gif: ${made.stderr}`);
      const expected = fs.readFileSync(gifPath);
      expect(clip.length > 0 && clip.equals(expected),
             `the page's clip (${clip.length} bytes) is not pillars-snap's (${expected.length} bytes)`);
      const said = await mp.evaluate(() => [window.pillars.clip, document.getElementById('saved').textContent]);
      expect(said[0] === 'saved' && said[1] === 'Saved pillars-walk.gif', `after the clip: ${JSON.stringify(said)}`);
      await mp.focus('#screen');
    });

    await check('after Escape the walk ends with it, and can still be saved; a new start begins a new walk',
                async () => {
      await mp.keyboard.press('Escape');
      await waitForEnd(mp);
      const [download] = await Promise.all([mp.waitForEvent('download'), mp.click('#save-walk')]);
      const text = fs.readFileSync(await download.path(), 'latin1');
      expect(text.endsWith('left\nright\nesc\n'), `the walk ends ${JSON.stringify(text.slice(-20))}`);
      await mp.click('#restart');
      await waitForFrameAfter(mp, 0);
      const now = await mp.evaluate(() => window.pillars.walkText());
      expect(now === WalkHeader, `the new walk holds ${JSON.stringify(now)}`);
    });
    await check('no script errors with the map and the walk',
                () => expect(mapErrors.length === 0, mapErrors.join('\n')));
    await mapContext.close();

    // A phone: the map below the picture, with the touch pad too.
    const narrow = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const narrowErrors = [];
    const np = await openPage(narrow, `${base}/full/`, narrowErrors);
    await waitForFrameAfter(np, 0);
    await check('390x844 with the pad: the map below the picture, everything in the window, axe-core finds nothing',
                async () => {
      await np.getByRole('button', { name: 'Map', exact: true }).tap();
      await np.waitForFunction(() => window.pillars.mapFrame === 0, null, { timeout: WaitMs });
      await np.getByRole('button', { name: 'Walk forward', exact: true }).tap();
      await np.waitForFunction(() => window.pillars.mapFrame === 1, null, { timeout: WaitMs });
      const screenBox = await pictureRect(np), mapBox = await box(np, 'map'), pad = await box(np, 'pad-escape');
      expect(mapBox.top >= screenBox.bottom - 1,
             `the map (y ${mapBox.top}) is not below the picture (to ${screenBox.bottom})`);
      expect(mapBox.height >= 150, `the map is only ${mapBox.height} pixels high`);
      const view = await np.evaluate(() => ({ height: document.documentElement.scrollHeight, window: innerHeight }));
      expect(view.height <= view.window, `the page is ${view.height} pixels high in a window of ${view.window}`);
      expect(pad.bottom <= view.window, 'the pad reaches past the window');
      const problems = await accessibilityProblems(np, axeScript, 'the phone with its map');
      expect(problems === '', problems);
    });
    await check('no script errors on the phone with the map',
                () => expect(narrowErrors.length === 0, narrowErrors.join('\n')));
    await narrow.close();

    // A phone whose browser shares files: "Share" hands the clip to the
    // share sheet (stood in for by the test), the same bytes as "Save clip".
    const sharing = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    await sharing.addInitScript(() => {
      navigator.canShare = (data) => !!data && Array.isArray(data.files);
      navigator.share = async (data) => {
        const file = data.files[0];
        window.sharedClip = { name: file.name, type: file.type, bytes: [...new Uint8Array(await file.arrayBuffer())] };
      };
    });
    const sharingErrors = [];
    const clipPage = await openPage(sharing, `${base}/full/`, sharingErrors);
    await waitForFrameAfter(clipPage, 0);
    await check('on a phone that shares files, "Share" offers the walk\'s clip, the same as pillars-snap\'s',
                async () => {
      await clipPage.getByRole('button', { name: 'Turn left', exact: true }).tap();
      await waitForFrameAfter(clipPage, 1);
      await clipPage.getByRole('button', { name: 'Share', exact: true }).tap();
      await clipPage.waitForFunction(() => window.sharedClip, null, { timeout: WaitMs });
      const shared = await clipPage.evaluate(() => window.sharedClip);
      expect(shared.name === 'pillars-walk.gif' && shared.type === 'image/gif', `shared ${shared.name} (${shared.type})`);
      const walk = path.join(work, 'shared-walk.txt');
      fs.writeFileSync(walk, await clipPage.evaluate(() => window.pillars.walkText()), 'latin1');
      const gifPath = path.join(work, 'shared-snap.gif');
      const made = spawnSync(snap, ['--keys-file', walk, '--gif', gifPath], { cwd: snapDir('full'), timeout: WaitMs });
      expect(made.status === 0, `pillars-snap --gif: ${made.stderr}`);
      expect(Buffer.from(shared.bytes).equals(fs.readFileSync(gifPath)), 'the shared clip is not pillars-snap\'s');
    });
    await check('no script errors while sharing', () => expect(sharingErrors.length === 0, sharingErrors.join('\n')));
    await sharing.close();

    // ------------------------------------------- more ways to walk

    // A stand-in for the Gamepad API: one standard gamepad whose buttons
    // and axes the test sets (window.testPad).
    const gamepadStandIn = () => {
      const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                    axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      window.testPad = {
        pad,
        button(i, on) { pad.buttons[i] = { pressed: on, value: on ? 1 : 0 }; },
        stick(x, y) { pad.axes[0] = x; pad.axes[1] = y; },
      };
      navigator.getGamepads = () => [pad, null, null, null];
      addEventListener('load', () => dispatchEvent(new Event('gamepadconnected')));
    };
    const wayContext = await browser.newContext({ viewport: { width: 1000, height: 760 } });
    await wayContext.addInitScript(gamepadStandIn);
    const wayErrors = [];
    const wp = await openPage(wayContext, `${base}/full/`, wayErrors);
    const keysTaken = () => wp.evaluate(() => window.pillars.keysTaken);
    await waitForRun(wp, 1);
    const restart = async () => {
      for (let i = 0; i < 3 && await wp.evaluate(() => window.pillars.mouseTurn !== 'off'); ++i)
        await wp.keyboard.press('Escape');  // lets the mouse go first
      if (await wp.evaluate(() => window.pillars.state === 'running')) {
        await wp.focus('#screen');
        await wp.keyboard.press('Escape');
        await waitForEnd(wp);
      }
      const runs = await wp.evaluate(() => window.pillars.runs);
      await wp.click('#restart');
      await waitForRun(wp, runs + 1);
      await wp.focus('#screen');
    };
    // Holds something down (a gamepad's button or stick) until the program
    // has taken one more key, and lets it go: a tap, well within the first
    // repeat's delay.
    const tapUntilTaken = async (down, up) => {
      const before = await keysTaken();
      await wp.evaluate(down);
      await wp.waitForFunction((n) => window.pillars.keysTaken > n, before, { timeout: WaitMs });
      await wp.evaluate(up);
      await waitForFrameAfter(wp, before + 1);
    };
    const GamepadButtons = { up: 12, down: 13, left: 14, right: 15 };
    const StickAt = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };
    const WalkCodes = { up: 'KeyW', left: 'KeyA', down: 'KeyS', right: 'KeyD' };
    const KeypadKeys = { up: 'Numpad8', left: 'Numpad4', down: 'Numpad2', right: 'Numpad6' };
    const waysToWalk = [
      { way: 'W, A, S and D', keys: ['up', 'left', 'down', 'right', 'up'],
        step: (k) => wp.keyboard.press(WalkCodes[k]) },
      { way: 'Shift+W, A, S and D (caps)', keys: ['up', 'right'],
        step: (k) => wp.keyboard.press(`Shift+${WalkCodes[k]}`) },
      { way: 'the keypad with Num Lock on (8, 4, 2, 6)', keys: ['up', 'left', 'down', 'right'],
        step: (k) => wp.keyboard.press(KeypadKeys[k]) },
      { way: 'the keypad with Num Lock off (its arrows)', keys: ['up', 'left', 'right'],
        step: (k) => wp.evaluate(([key, code]) => {
          const target = document.getElementById('screen');
          target.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true }));
          target.dispatchEvent(new KeyboardEvent('keyup', { key, code, bubbles: true, cancelable: true }));
        }, [SnapKeyToBrowser[k], KeypadKeys[k]]) },
      { way: 'a gamepad\'s d-pad', keys: ['up', 'left', 'down', 'right', 'up'],
        step: (k) => tapUntilTaken(`window.testPad.button(${GamepadButtons[k]}, true)`,
                                   `window.testPad.button(${GamepadButtons[k]}, false)`), counted: true },
      { way: 'a gamepad\'s left stick', keys: ['up', 'left', 'down', 'right', 'up'],
        step: (k) => tapUntilTaken(`window.testPad.stick(${StickAt[k].join(', ')})`, 'window.testPad.stick(0, 0)'),
        counted: true },
      { way: 'the mouse, moved sideways over the picture (synthetic movementX)',
        keys: ['right', 'right', 'left', 'right'], before: () => wp.click('#screen'),
        step: (k) => wp.evaluate((dx) => {
          document.getElementById('screen').dispatchEvent(
              new MouseEvent('mousemove', { movementX: dx, bubbles: true }));
        }, k === 'right' ? 12 : -12) },
    ];
    for (const { way, keys, step, before, counted } of waysToWalk) {
      await check(`${way}: the frames the arrow keys give; the walk records the arrows`, async () => {
        await restart();
        if (before) await before();
        const png = path.join(work, 'png', `way-${keys.join('-')}`);
        runSnap(snap, snapDir('full'), [...keys, 'esc'].join(' '), png);
        for (let i = 0; i < keys.length; ++i) {
          await step(keys[i]);
          if (!counted) await waitForFrameAfter(wp, i + 1);
          const why = difference(await readCanvas(wp), snapFrame(png, i + 1));
          expect(why === null, `after ${keys.slice(0, i + 1).join(' ')}: ${why}`);
        }
        expect(await keysTaken() === keys.length, `the program took ${await keysTaken()} keys for ${keys.length}`);
        const walk = await wp.evaluate(() => window.pillars.walkText());
        const lines = walk.split('\n').filter((line) => line && !line.startsWith('#'));
        const expected = [];
        for (const k of keys) {
          const last = expected[expected.length - 1];
          if (last && last.key === k) ++last.n;
          else expected.push({ key: k, n: 1 });
        }
        const want = expected.map(({ key, n }) => (n > 1 ? `${key}*${n}` : key));
        expect(lines.join() === want.join(), `the walk says ${lines.join(' ')}, not ${want.join(' ')}`);
      });
    }

    await check('the mouse: a click on the picture turns it on, Escape lets it go and is not the program\'s', async () => {
      await restart();
      await wp.click('#screen');
      const on = await wp.evaluate(() => window.pillars.mouseTurn);
      expect(on === 'locked' || on === 'unlocked', `after a click the mouse turning is ${on}`);
      console.log(`# the pointer lock in this browser: ${on === 'locked' ? 'granted' : 'refused'}`);
      // Less than a step turns nothing; it adds up with the next move.
      const move = (dx) => wp.evaluate((x) => document.getElementById('screen').dispatchEvent(
          new MouseEvent('mousemove', { movementX: x, bubbles: true })), dx);
      await move(7);
      await wp.waitForTimeout(100);
      expect(await keysTaken() === 0, 'a move of 7 pixels turned');
      await move(7);
      await waitForFrameAfter(wp, 1);
      await move(36);  // three steps at once
      await waitForFrameAfter(wp, 4);
      await wp.keyboard.press('Escape');
      await wp.waitForTimeout(200);
      const after = await wp.evaluate(() => ({ turn: window.pillars.mouseTurn, state: window.pillars.state }));
      expect(after.turn === 'off' && after.state === 'running', `after Escape: ${JSON.stringify(after)}`);
      await move(60);
      await wp.waitForTimeout(150);
      expect(await keysTaken() === 4, 'the mouse still turns after Escape');
      await wp.click('#screen');
      expect(await wp.evaluate(() => window.pillars.mouseTurn) !== 'off', 'a second click does not turn it on');
      await wp.evaluate(() => document.getElementById('save-walk').focus());  // the focus leaves the picture
      expect(await wp.evaluate(() => window.pillars.mouseTurn) === 'off', 'the mouse still turns without the focus');
      const png = path.join(work, 'png', 'mouse');
      runSnap(snap, snapDir('full'), 'right*4 esc', png);
      const why = difference(await readCanvas(wp), snapFrame(png, 4));
      expect(why === null, why);
    });

    // Holding for a second: how many keys each way of holding gives.
    const holdFor = async (down, up, ms = 1000) => {
      const before = await keysTaken();
      await wp.evaluate(down);
      await wp.waitForTimeout(ms);
      await wp.evaluate(up);
      await wp.waitForTimeout(200);
      const n = await keysTaken();
      await waitForFrameAfter(wp, n);
      return n - before;
    };
    await check('held, a gamepad walks like a held key, slower with the stick part of the way, three times as fast '
                + 'with a shoulder button; Shift does the same for a held arrow', async () => {
      await restart();
      const counts = {
        'd-pad': await holdFor('window.testPad.button(12, true)', 'window.testPad.button(12, false)'),
        'stick all the way': await holdFor('window.testPad.stick(0, -1)', 'window.testPad.stick(0, 0)'),
        'stick at 0.5': await holdFor('window.testPad.stick(0, -0.5)', 'window.testPad.stick(0, 0)'),
        'd-pad and a shoulder': await holdFor('window.testPad.button(5, true); window.testPad.button(12, true)',
                                              'window.testPad.button(12, false); window.testPad.button(5, false)'),
      };
      await wp.focus('#screen');
      const before = await keysTaken();
      await wp.keyboard.down('ArrowUp');
      await wp.waitForTimeout(1000);
      await wp.keyboard.up('ArrowUp');
      await wp.keyboard.down('Shift');
      await wp.keyboard.down('ArrowUp');
      await wp.waitForTimeout(1000);
      await wp.keyboard.up('ArrowUp');
      await wp.keyboard.up('Shift');
      await wp.waitForTimeout(200);
      const arrows = await keysTaken() - before;
      console.log(`# keys in a second's hold: ${JSON.stringify(counts)}; an arrow, then Shift+arrow: ${arrows} in all`);
      // First delay 400 ms, then one every 40 ms: about 17 in a second.
      expect(counts['d-pad'] >= 10 && counts['d-pad'] <= 18, `the d-pad gave ${counts['d-pad']} keys`);
      expect(Math.abs(counts['stick all the way'] - counts['d-pad']) <= 3, 'the stick all the way is not a held key');
      expect(counts['stick at 0.5'] >= 2 && counts['stick at 0.5'] < counts['d-pad'] * 0.6,
             `the stick half way gave ${counts['stick at 0.5']} keys`);
      expect(counts['d-pad and a shoulder'] >= 2.2 * counts['d-pad'],
             `with a shoulder button ${counts['d-pad and a shoulder']} keys`);
      expect(arrows >= 3.2 * counts['d-pad'] * 0.8, `a held arrow and Shift+arrow gave ${arrows} keys`);
      const png = path.join(work, 'png', 'held');
      runSnap(snap, snapDir('full'), `up*${await keysTaken()} esc`, png);
      const why = difference(await readCanvas(wp), snapFrame(png, await keysTaken()));
      expect(why === null, why);
    });

    await check('a gamepad\'s Back ends the program; its face buttons give no key', async () => {
      await restart();
      for (const b of [0, 1, 2, 3]) await holdFor(`window.testPad.button(${b}, true)`,
                                                  `window.testPad.button(${b}, false)`, 150);
      expect(await keysTaken() === 0, `the face buttons gave ${await keysTaken()} keys`);
      await wp.evaluate(() => window.testPad.button(8, true));
      const end = await waitForEnd(wp);
      await wp.evaluate(() => window.testPad.button(8, false));
      expect(end.state === 'ended' && end.exitCode === 0, `state ${end.state}, exit code ${end.exitCode}`);
    });
    await check('no script errors with the keypad, the gamepad and the mouse',
                () => expect(wayErrors.length === 0, wayErrors.join('\n')));
    await wayContext.close();

    // ----------------------------------------------------- the sizing

    // The picture as the screen shows it: the window's pixels there.
    const shownPixels = async (p) => {
      await p.evaluate(() => document.activeElement && document.activeElement.blur());  // no focus ring over it
      const r = await pictureRect(p);
      const png = decodePng(await p.screenshot({ clip: { x: r.left, y: r.top, width: r.width, height: r.height } }));
      return png;
    };
    // A test picture in the screen canvas, shown anew (the view is redrawn
    // when its size changes): in the top half a lit column every 4th, in
    // the bottom half a lit row every 4th.
    const showStripes = async (p, viewport) => {
      await p.evaluate(() => {
        const canvas = document.getElementById('screen');
        const image = new ImageData(640, 480);
        for (let y = 0; y < 480; ++y)
          for (let x = 0; x < 640; ++x) {
            const lit = y < 240 ? x % 4 === 0 : y % 4 === 0;
            image.data.set(lit ? [255, 255, 255, 255] : [0, 0, 0, 255], (y * 640 + x) * 4);
          }
        canvas.getContext('2d').putImageData(image, 0, 0);
      });
      await p.setViewportSize({ width: viewport.width, height: viewport.height + 1 });
      await p.waitForTimeout(100);
      await p.setViewportSize(viewport);
      await p.waitForTimeout(100);
    };
    // How wide each lit stripe is along a line of the shown picture: the
    // sum of its pixels' light (a pixel half lit counts a half), and how
    // many pixels it touches.
    const stripes = (png, horizontal, at, from, to) => {
      const out = [];
      let run = null;
      for (let i = from; i < to; ++i) {
        const x = horizontal ? i : at, y = horizontal ? at : i;
        const v = png.rgba[(y * png.width + x) * 4 + 1] / 255;
        if (v > 0.03) {
          if (!run) run = { width: 0, pixels: 0 };
          run.width += v;
          run.pixels++;
        } else if (run) {
          out.push(run);
          run = null;
        }
      }
      return out.slice(1, -1);  // whole stripes only
    };

    const sizes = [
      { viewport: { width: 1280, height: 1200 }, scale: 2 },  // first: the program's own frame
      { viewport: { width: 896, height: 900 }, scale: 1.4 },
      { viewport: { width: 800, height: 600 } },
      { viewport: { width: 1266, height: 740 } },
      { viewport: { width: 390, height: 844 }, phone: true },
      { viewport: { width: 700, height: 1000 }, scale: 700 / 640 },
    ];
    const sizeContext = await browser.newContext({ viewport: sizes[0].viewport });
    const sizeErrors = [];
    const sp = await openPage(sizeContext, `${base}/full/`, sizeErrors);
    await waitForFrameAfter(sp, 0);
    for (const { viewport, scale } of sizes) {
      await check(`${viewport.width}x${viewport.height}: the picture fills the window with its 4:3 shape, ` +
                  'drawn at a whole-number step and smoothly scaled' +
                  (scale ? `; at ${scale.toFixed(2)}x every frame pixel is as wide as every other` : ''), async () => {
        await sp.setViewportSize(viewport);
        await sp.waitForTimeout(100);
        const shown = await sp.evaluate(() => window.pillars.picture());
        const screenBox = await box(sp, 'screen');
        const [w, h] = shown.devicePixels;
        expect(Math.abs(w * 3 - h * 4) <= 4, `the picture is ${w}x${h}, not 4:3`);
        expect(shown.left >= screenBox.left - 0.5 && shown.top >= screenBox.top - 0.5 &&
               shown.left + shown.width <= screenBox.right + 0.5 && shown.top + shown.height <= screenBox.bottom + 0.5,
               `the picture ${JSON.stringify(shown)} reaches out of the screen's box ${JSON.stringify(screenBox)}`);
        expect(Math.abs(shown.width - screenBox.width) <= 1 || Math.abs(shown.height - screenBox.height) <= 1,
               `the picture (${shown.width}x${shown.height}) does not fill the screen's box ` +
               `(${screenBox.width}x${screenBox.height})`);
        expect(shown.step === Math.max(1, Math.ceil(w / Width - 1e-9)), `a step of ${shown.step} for ${w} pixels`);
        if (scale) expect(Math.abs(w - Width * scale) < 1, `the picture is ${w} pixels wide, not ${Width * scale}`);
        if (scale === 2) {
          // A whole number: the step itself is shown, each pixel a 2x2 block.
          const png = await shownPixels(sp);
          const frame = await readCanvas(sp);
          const blocks = Buffer.alloc(png.rgba.length);
          for (let y = 0; y < png.height; ++y)
            for (let x = 0; x < png.width; ++x)
              frame.copy(blocks, (y * png.width + x) * 4, ((y >> 1) * Width + (x >> 1)) * 4,
                         ((y >> 1) * Width + (x >> 1)) * 4 + 4);
          expect(png.width === 1280 && png.height === 960, `the screenshot is ${png.width}x${png.height}`);
          let most = 0, first = -1;
          for (let i = 0; i < png.rgba.length; ++i) {
            if ((i & 3) === 3 || png.rgba[i] === blocks[i]) continue;
            most = Math.max(most, Math.abs(png.rgba[i] - blocks[i]));
            if (first < 0) first = i >> 2;
          }
          expect(most === 0, `the shown picture is up to ${most} away from the frame in 2x2 blocks, first at ` +
                             `x=${first % png.width} y=${Math.floor(first / png.width)} of ${JSON.stringify(shown)}`);
        } else if (scale) {
          await showStripes(sp, viewport);
          const png = await shownPixels(sp);
          const columns = stripes(png, true, Math.floor(png.height / 4), 0, png.width);
          const rows = stripes(png, false, Math.floor(png.width / 2), Math.ceil(png.height / 2) + 2, png.height);
          const wide = 4 * scale;  // a lit stripe every 4 frame pixels
          expect(columns.length >= Width / 4 - 4 && rows.length >= Height / 8 - 4,
                 `${columns.length} columns and ${rows.length} rows found`);
          for (const [what, found] of [['column', columns], ['row', rows]]) {
            const widths = found.map((r) => r.width);
            const [least, most] = [Math.min(...widths), Math.max(...widths)];
            // Measured: 1.18 to 1.56 at 1.4x (the browser's bilinear filter
            // is not an exact area average); a nearest-neighbour scale
            // gives 1 and 2.
            expect(least >= scale - 0.3 && most <= scale + 0.3,
                   `a lit ${what} is from ${least.toFixed(2)} to ${most.toFixed(2)} pixels wide, not ${scale.toFixed(2)}`);
            const spread = Math.max(...found.map((r) => r.pixels));
            expect(spread <= Math.ceil(scale) + 1, `a lit ${what} is smeared over ${spread} pixels`);
            console.log(`# ${viewport.width}x${viewport.height}: lit ${what}s ${least.toFixed(2)} to ` +
                        `${most.toFixed(2)} pixels wide (${wide.toFixed(1)} apart), over at most ${spread} pixels`);
          }
          // With whole numbers only: the largest whole step, every stripe
          // one pixel by itself.
          await sp.click('#whole-toggle');
          await showStripes(sp, viewport);
          const whole = await sp.evaluate(() => window.pillars.picture());
          const step = Math.max(1, Math.floor(scale + 1e-9));
          expect(whole.whole && whole.step === step && whole.devicePixels.join() === `${Width * step},${Height * step}`,
                 `with whole numbers only the picture is ${JSON.stringify(whole)}`);
          const wholePng = await shownPixels(sp);
          const wholeColumns = stripes(wholePng, true, Math.floor(wholePng.height / 4), 0, wholePng.width);
          expect(wholeColumns.every((r) => r.pixels === step && Math.abs(r.width - step) < 0.02),
                 `whole numbers: columns ${JSON.stringify(wholeColumns.slice(0, 4))}`);
          await sp.click('#whole-toggle');
        }
      });
    }
    await check('"Whole pixels" stays as chosen across a reload', async () => {
      await sp.setViewportSize({ width: 896, height: 900 });
      await sp.click('#whole-toggle');
      await sp.reload();
      await waitForFrameAfter(sp, 0);
      const shown = await sp.evaluate(() => ({ picture: window.pillars.picture(),
        pressed: document.getElementById('whole-toggle').getAttribute('aria-pressed') }));
      expect(shown.pressed === 'true' && shown.picture.whole && shown.picture.devicePixels[0] === Width,
             `after a reload: ${JSON.stringify(shown)}`);
      const why = difference(await readCanvas(sp), expectedSteps[0]);
      expect(why === null, `the screen canvas: ${why}`);
      const first = await sp.evaluate(() => document.querySelector('canvas').id);
      expect(first === 'screen', `the page's first canvas is #${first}`);
      await sp.click('#whole-toggle');
    });
    await check('no script errors while sizing', () => expect(sizeErrors.length === 0, sizeErrors.join('\n')));
    await sizeContext.close();

    // --------------------------------------------- the layout with the pad

    // Every control on show: its name and where it is.
    const controlBoxes = (p) => p.evaluate(() => [...document.querySelectorAll('button, input, select')]
        .filter((e) => e.checkVisibility && e.checkVisibility())
        .map((e) => {
          const r = e.getBoundingClientRect();
          return { name: e.getAttribute('aria-label') || e.textContent.trim(), left: r.left, top: r.top,
                   right: r.right, bottom: r.bottom };
        }));
    const gap = (a, b) => Math.hypot(Math.max(0, a.left - b.right, b.left - a.right),
                                     Math.max(0, a.top - b.bottom, b.top - a.bottom));
    const Arrows = ['Walk forward', 'Walk back', 'Turn left', 'Turn right'];
    const layouts = [
      { what: '390x844 phone with the pad', viewport: { width: 390, height: 844 }, phone: true },
      { what: '390x844 phone with the pad and the map', viewport: { width: 390, height: 844 }, phone: true, map: true },
      { what: '390x844 phone with the pad, the map and its legend', viewport: { width: 390, height: 844 }, phone: true,
        map: true, legend: true },
      { what: '844x390 phone on its side with the pad and the map', viewport: { width: 844, height: 390 }, phone: true,
        map: true },
      { what: '800x600 with the pad and the map', viewport: { width: 800, height: 600 }, pad: true, map: true,
        flanked: true },
      { what: '1266x740 with the pad and the map', viewport: { width: 1266, height: 740 }, pad: true, map: true,
        flanked: true },
    ];
    for (const { what, viewport, phone, pad, map, legend, flanked } of layouts) {
      await check(`${what}: no control over another or over the picture, Escape well away from the arrows, ` +
                  (flanked ? 'the buttons beside the picture, not the map, ' : '') + 'the help for touch' + (legend ? ', the legend readable' : ''),
                  async () => {
        const context = await browser.newContext({ viewport, hasTouch: Boolean(phone), isMobile: Boolean(phone) });
        const errors = [];
        try {
          const p = await openPage(context, `${base}/full/`, errors);
          await waitForFrameAfter(p, 0);
          const press = (id) => (phone ? p.tap(id) : p.click(id));
          if (pad) await press('#pad-toggle');
          if (map) {
            await press('#map-toggle');
            await p.waitForFunction(() => window.pillars.mapFrame === 0, null, { timeout: WaitMs });
          }
          if (legend) await press('#legend-toggle');
          await p.waitForTimeout(150);
          const controls = await controlBoxes(p);
          const picture = await pictureRect(p);
          for (let i = 0; i < controls.length; ++i) {
            const c = controls[i];
            expect(c.left >= 0 && c.top >= 0 && c.right <= viewport.width && c.bottom <= viewport.height,
                   `"${c.name}" reaches out of the window`);
            expect(!overlaps(c, picture), `"${c.name}" covers the picture`);
            for (let j = i + 1; j < controls.length; ++j)
              expect(!overlaps(c, controls[j]), `"${c.name}" and "${controls[j].name}" overlap`);
          }
          const escape = controls.find((c) => c.name === 'Escape');
          const arrows = controls.filter((c) => Arrows.includes(c.name));
          expect(escape && arrows.length === 4, `the pad shows ${controls.map((c) => c.name).join(', ')}`);
          const nearest = Math.min(...arrows.map((a) => gap(escape, a)));
          expect(nearest >= 120, `Escape is ${nearest.toFixed(0)} px from an arrow`);
          // Nothing of the map between the picture and a button beside it.
          if (flanked) {
            const mapBox = await p.evaluate(() => {  // the map's picture, 4:3 in its box
              const r = document.getElementById('map').getBoundingClientRect();
              const scale = Math.min(r.width / 640, r.height / 480);
              const left = r.left + (r.width - 640 * scale) / 2, top = r.top + (r.height - 480 * scale) / 2;
              return { left, top, right: left + 640 * scale, bottom: top + 480 * scale };
            });
            for (const a of arrows) {
              const between = a.left >= picture.right ? [picture.right, a.left] : a.right <= picture.left ?
                  [a.right, picture.left] : null;
              expect(!between || !(mapBox.left < between[1] - 1 && mapBox.right > between[0] + 1 &&
                                   mapBox.top < a.bottom && mapBox.bottom > a.top),
                     `the map stands between the picture and "${a.name}"`);
            }
          }
          const help = await p.evaluate(() => [...document.querySelectorAll('#help span')]
              .filter((e) => e.checkVisibility()).map((e) => e.innerText).join(' '));
          for (const word of ['F2', 'drop', 'pillars-snap', 'arrow keys'])
            expect(!help.includes(word), `the help for touch says "${word}"`);
          if (legend) {
            const legendLook = await p.evaluate(() => {
              const list = document.getElementById('map-legend');
              const r = list.getBoundingClientRect();
              return { shown: list.checkVisibility(), text: list.innerText, top: r.top, bottom: r.bottom,
                       sizes: [...list.querySelectorAll('li, p')].map((e) => parseFloat(getComputedStyle(e).fontSize)) };
            });
            expect(legendLook.shown && legendLook.bottom <= viewport.height, 'the legend is not shown in the window');
            expect(Math.min(...legendLook.sizes) >= 11, `the legend's letters are ${Math.min(...legendLook.sizes)} px`);
            for (const words of ['room (texture 0)', 'wall in view now', 'eye', 'camera', 'the point the program moves'])
              expect(legendLook.text.includes(words), `the legend does not say "${words}": ${legendLook.text}`);
            const problems = await accessibilityProblems(p, axeScript, `${what}`);
            expect(problems === '', problems);
          }
          expect(errors.length === 0, errors.join('\n'));
        } finally {
          await context.close();
        }
      });
    }

    // --------------------------------------------- offline and installing

    // A browser profile of its own, as a person's is: Chromium offers to
    // install only outside an incognito window.
    const profile = fs.mkdtempSync(path.join(work, 'profile-'));
    const installed = await chromium.launchPersistentContext(profile, {
      executablePath: browserPath, headless: true, chromiumSandbox: !isRoot, timeout: WaitMs, args: browserArgs,
      viewport: { width: 1000, height: 760 },
    });
    try {
      const offlineErrors = [];
      const op = await openPage(installed, `${base}/full/`, offlineErrors, ['offline-probe']);
      await waitForFrameAfter(op, 0);
      await op.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: WaitMs });

      await check('Chromium finds the page installable: manifest, icons, service worker', async () => {
        const cdp = await installed.newCDPSession(op);
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        const manifest = await cdp.send('Page.getAppManifest');
        await cdp.detach();
        expect(installabilityErrors.length === 0, `Chromium says ${JSON.stringify(installabilityErrors)}`);
        expect(manifest.errors.length === 0, `the manifest has errors: ${JSON.stringify(manifest.errors)}`);
        const app = JSON.parse(manifest.data);
        expect(app.name === 'pillars' && app.display === 'standalone', `the manifest says ${manifest.data}`);
        for (const icon of app.icons) {
          const png = decodePng(fs.readFileSync(path.join(pageDir, icon.src)));
          expect(`${png.width}x${png.height}` === icon.sizes,
                 `${icon.src} is ${png.width}x${png.height}, not ${icon.sizes}`);
          const colours = new Set();
          for (let i = 0; i < png.rgba.length; i += 4) colours.add(png.rgba.readUInt32BE(i));
          expect(colours.size > 100, `${icon.src} has only ${colours.size} colours`);
        }
      });

      await check('offline: the page starts again with no network, its frames as before', async () => {
        await installed.setOffline(true);
        await op.reload();
        const network = await op.evaluate(() => fetch('offline-probe').then(() => 'online', () => 'offline'));
        expect(network === 'offline', 'the page still reaches the network');
        await waitForFrameAfter(op, 0);
        let why = difference(await readCanvas(op), expectedSteps[0]);
        expect(why === null, `the first frame: ${why}`);
        for (let i = 0; i < 3; ++i) {
          await op.keyboard.press(SnapKeyToBrowser[stepKeys[i]]);
          await waitForFrameAfter(op, i + 1);
          why = difference(await readCanvas(op), expectedSteps[i + 1]);
          expect(why === null, `frame ${i + 1}: ${why}`);
        }
        await installed.setOffline(false);
      });

      await check('offline: the map\'s font comes from the cache', async () => {
        await installed.setOffline(true);
        try {
          const loaded = await op.evaluate(() => Promise.all(['', 'bold '].map(
            (weight) => document.fonts.load(`${weight}16px "Pillars DejaVu Sans"`).then((faces) => faces.length,
                                                                                         () => 0))));
          expect(loaded.join(' ') === '1 1', `faces loaded offline: ${loaded.join(', ')}`);
        } finally {
          await installed.setOffline(false);
        }
      });

      await check('a new build replaces the cache', async () => {
        const workerFile = path.join(site, 'full', 'sw.js');
        const worker = fs.readFileSync(workerFile, 'utf8');
        const build = /const Build = '([^']+)'/.exec(worker);
        expect(build, 'sw.js names no build');
        const cachesNow = () => op.evaluate(() => caches.keys());
        const before = await cachesNow();
        expect(before.length === 1 && before[0].endsWith(` ${build[1]}`), `the caches are ${before.join(', ')}`);
        fs.writeFileSync(workerFile, worker.replace(build[0], `const Build = '${build[1]}-next'`));
        try {
          await op.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
          await op.waitForFunction(async (name) => {
            const names = await caches.keys();
            return names.length === 1 && names[0].endsWith(` ${name}`);
          }, `${build[1]}-next`, { timeout: WaitMs, polling: 100 });
        } finally {
          fs.writeFileSync(workerFile, worker);
        }
      });
      await check('no script errors offline', () => expect(offlineErrors.length === 0, offlineErrors.join('\n')));
    } finally {
      await installed.close().catch(() => {});
    }

    // ---------------------------------------------------- key to frame

    const lastErrors = [];
    const lp = await openPage(context, `${base}/full/`, lastErrors);
    await waitForFrameAfter(lp, 0);

    await check('with a mouse: the pad behind its toggle works, and stays as chosen across a reload', async () => {
      const padShown = () => lp.evaluate(() => !document.getElementById('pad').hidden);
      expect(!(await padShown()), 'the pad shows without a touch screen');
      await lp.click('#pad-toggle');
      expect(await padShown(), 'the toggle does not show the pad');
      await lp.getByRole('button', { name: 'Walk forward', exact: true }).click();
      await waitForFrameAfter(lp, 1);
      const why = difference(await readCanvas(lp), expectedSteps[1]);
      expect(why === null, why);
      await lp.reload();
      await waitForFrameAfter(lp, 0);
      expect(await padShown(), 'after a reload the pad is gone');
      await lp.click('#pad-toggle');
      expect(!(await padShown()), 'the toggle does not hide the pad');
      await lp.focus('#screen');
    });

    await check('key-to-frame time (printed, not a pass mark)', async () => {
      const p = lp;
      const result = await measureKeyToFrame(p, LatencyKeys);
      console.log(`# key-to-frame: ${describeLatency(result)}`);
      expect(result.count === LatencyKeys, `${result.count} frames for ${LatencyKeys} keys`);
    });
    await check('no script errors with the mouse and the timed keys',
                () => expect(lastErrors.length === 0, lastErrors.join('\n')));
    await lp.close();
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  clearTimeout(watchdog);
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 && passed > 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.log(`FAILED - ${error && error.stack || error}`);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
