// The browser test of the page around the walk: its layout at phone and
// desktop sizes in every state (the pad on and off, "Your pictures", the
// map and its legend open or closed, after a pack), its panels that show
// and hide, and its keys and buttons (F1 and Help, Home and Start again,
// Escape from the keyboard and from the pad, the end of a run, full screen,
// the hint, a failed save, the words for the input it has).
//
//   node web/test/layout_test.mjs --page BUILD-WEB/web --snap BUILD/pillars-snap
//       [--chromium PATH] [--shots DIR] [--timeout SECONDS]
//
// --page is the built page with its data files; --shots keeps a screenshot
// of every layout case there (SIZE-STATE.png), to look at. Prints one line
// per check and "N passed, N failed"; exits 1 on any failure.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromiumPath } from './browser.mjs';
import { decodePng } from './png.mjs';

const WaitMs = 30000;
const Width = 640;
const Height = 480;

function parseArguments(argv) {
  const options = { page: null, snap: null, chromium: process.env.PILLARS_CHROMIUM || null, shots: null, timeout: 400 };
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in options) || i + 1 >= argv.length) {
      console.error('usage: node layout_test.mjs --page DIR --snap PATH [--chromium PATH] [--shots DIR] ' +
                    '[--timeout SECONDS]');
      process.exit(2);
    }
    options[name] = argv[++i];
  }
  if (!options.page || !options.snap) {
    console.error('layout_test: --page and --snap are needed');
    process.exit(2);
  }
  options.timeout = Number(options.timeout);
  return options;
}

// ------------------------------------------------------------ the checks

let passed = 0, failed = 0;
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

const ContentTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
                       '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm',
                       '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

function serve(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (!file.startsWith(root + path.sep) && file !== root) return response.writeHead(403).end();
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file, (error, data) => {
      if (error) return response.writeHead(404).end('not found');
      response.writeHead(200, { 'Content-Type': ContentTypes[path.extname(file)] || 'application/octet-stream',
                                'Content-Length': data.length }).end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function openPage(context, url, errors) {
  const page = await context.newPage();
  page.setDefaultTimeout(WaitMs);
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (m) => m.type() === 'error' && errors.push(`console error: ${m.text()}`));
  await page.goto(url);
  await waitForRun(page, 1);
  return page;
}

// Waits until run number `runs` waits for its first key.
async function waitForRun(page, runs) {
  await page.waitForFunction((n) => window.pillars && window.pillars.runs === n && window.pillars.state === 'running' &&
                                    window.pillars.keysTaken === 0 && window.pillars.waiting, runs, { timeout: WaitMs });
}

async function waitForFrameAfter(page, taken) {
  await page.waitForFunction((n) => window.pillars.state === 'running' && window.pillars.keysTaken === n &&
                                    window.pillars.waiting, taken, { timeout: WaitMs });
}

async function waitForEnd(page) {
  await page.waitForFunction(() => ['ended', 'failed'].includes(window.pillars.state), null, { timeout: WaitMs });
  return page.evaluate(() => ({ state: window.pillars.state, exitCode: window.pillars.exitCode }));
}

// The screen canvas's pixels as RGBA.
async function readCanvas(page) {
  const text = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 8192) binary += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
    return btoa(binary);
  });
  return Buffer.from(text, 'base64');
}

function sameBytes(a, b) {
  return a.length === b.length && a.equals(b);
}

// pillars-snap's frames for `keys` on the page's data: { code, frame(n), gif? }.
function runSnap(snap, dataDir, keys, out, more = []) {
  const run = spawnSync(snap, ['--keys', keys, '--png', out, ...more], { cwd: dataDir, timeout: WaitMs * 2 });
  if (run.status === null) throw new Error(`pillars-snap: ${run.error || run.signal}`);
  return {
    code: run.status,
    frame: (n) => decodePng(fs.readFileSync(path.join(out, `frame-${String(n).padStart(4, '0')}.png`))).rgba,
  };
}

async function axeProblems(page, axeScript) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: axeScript });
  return page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
      .filter((v) => ['serious', 'critical'].includes(v.impact))
      .map((v) => `${v.id} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`).join('\n'));
}

// ------------------------------------------------------------ the layout

// Every window the page is laid out for, and every state it is in there.
const Sizes = [
  { width: 360, height: 640, touch: true }, { width: 375, height: 667, touch: true },
  { width: 390, height: 844, touch: true }, { width: 414, height: 896, touch: true },
  { width: 844, height: 390, touch: true }, { width: 1280, height: 800 }, { width: 800, height: 600 },
];
const States = [
  {}, { pictures: true }, { map: true }, { map: true, legend: true }, { pictures: true, map: true },
  { packed: true }, { packed: true, map: true },
];
const stateName = (state, pad) => [pad ? 'pad' : 'no pad', ...Object.keys(state).filter((k) => state[k])].join(', ');

// A small PNG of one colour with a white square, for a quick pack.
function squarePng(hue) {
  const rgb = [0, 1, 2].map((k) => Math.round(128 + 100 * Math.sin(hue + k * 2.1)));
  const raw = Buffer.alloc(64 * (64 * 3 + 1));
  for (let y = 0; y < 64; ++y)
    for (let x = 0; x < 64; ++x)
      raw.set(x > 20 && x < 44 && y > 20 && y < 44 ? [255, 255, 255] : rgb, y * (64 * 3 + 1) + 1 + x * 3);
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    let c = 0xFFFFFFFF;
    for (const b of Buffer.concat([head.subarray(4), body])) {
      c ^= b;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    }
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE((c ^ 0xFFFFFFFF) >>> 0, 0);
    return Buffer.concat([head, body, crc]);
  };
  const ihdr = Buffer.from([0, 0, 0, 64, 0, 0, 0, 64, 8, 2, 0, 0, 0]);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
                        chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
const Squares = [0, 1.5, 3, 4.5].map((hue, i) => ({ name: `square-${i}.png`, mimeType: 'image/png',
                                                      buffer: squarePng(hue) }));

// Puts the page in `state` with its buttons, as a person does.
async function setState(page, size, state, pad) {
  const press = (id) => (size.touch ? page.tap(id) : page.click(id));
  const is = (id, attribute) => page.evaluate(([which, name]) =>
    document.getElementById(which).getAttribute(name) === 'true', [id, attribute]);
  if (await is('pad-toggle', 'aria-pressed') !== pad) await press('#pad-toggle');
  if (state.packed && await page.evaluate(() => window.pillars.pictures.packs === 0)) {
    const runs = await page.evaluate(() => window.pillars.runs);
    if (await is('choose-pictures', 'aria-expanded')) await press('#choose-pictures');
    const chooser = page.waitForEvent('filechooser');
    await press('#choose-pictures');
    await (await chooser).setFiles(Squares);
    await waitForRun(page, runs + 1);
  }
  if (await is('choose-pictures', 'aria-expanded') !== Boolean(state.pictures || state.packed))
    await press('#choose-pictures');
  if (await is('map-toggle', 'aria-expanded') !== Boolean(state.map)) await press('#map-toggle');
  if (state.map && await is('legend-toggle', 'aria-expanded') !== Boolean(state.legend)) await press('#legend-toggle');
  if (state.map) await page.waitForFunction(() => window.pillars.mapFrame !== null, null, { timeout: WaitMs });
  await page.evaluate(() => { document.getElementById('panel').scrollTop = 0; });
  await page.waitForTimeout(120);  // the resize observers
}

// What is wrong with the layout as it stands: a list of lines (empty:
// nothing). The screen canvas and the picture whole in the window; every
// control in sight where it is, with the panel scrolled to it when it is
// in the panel, and the page itself never scrolled; nothing over the
// picture; the pad's buttons in the window without scrolling; the map's
// status lines at least 11 CSS pixels high.
function layoutProblems() {
  const problems = [];
  const inWindow = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
  const show = (r) => `${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}`;
  const name = (e) => e.getAttribute('aria-label') || e.textContent.trim() || e.id || e.tagName;
  const hits = (e) => {
    const r = e.getBoundingClientRect();
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return at === e || e.contains(at) || (e.labels && [...e.labels].some((l) => l.contains(at)));
  };
  const screen = document.getElementById('screen').getBoundingClientRect();
  const shown = window.pillars.picture();
  const picture = { left: shown.left, top: shown.top, right: shown.left + shown.width,
                    bottom: shown.top + shown.height, width: shown.width, height: shown.height };
  if (!inWindow(screen)) problems.push(`the screen canvas is at ${show(screen)}`);
  if (!inWindow(picture)) problems.push(`the picture is at ${show(picture)}`);
  for (const key of document.querySelectorAll('#pad button')) {
    if (!key.checkVisibility()) continue;
    if (!inWindow(key.getBoundingClientRect()) || !hits(key)) problems.push(`the pad's "${name(key)}" is out of reach`);
  }
  const panel = document.getElementById('panel');
  const controls = [...document.querySelectorAll('button, select, input:not([type="file"])')]
      .filter((e) => e.checkVisibility() && !e.closest('dialog'));
  for (const control of controls) {
    if (panel.contains(control)) control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = control.getBoundingClientRect();
    if (!inWindow(r)) problems.push(`"${name(control)}" is at ${show(r)}, out of the window`);
    else if (!hits(control)) problems.push(`"${name(control)}" is under something else`);
    if (r.left < picture.right - 0.5 && picture.left < r.right - 0.5 && r.top < picture.bottom - 0.5 &&
        picture.top < r.bottom - 0.5) problems.push(`"${name(control)}" lies over the picture`);
    const now = document.getElementById('screen').getBoundingClientRect();
    if (scrollX !== 0 || scrollY !== 0 || now.top !== screen.top || now.left !== screen.left)
      problems.push(`reaching "${name(control)}" moved the picture`);
  }
  panel.scrollTop = 0;
  const map = document.getElementById('map');
  if (map.checkVisibility()) {
    const box = map.getBoundingClientRect();
    if (!inWindow(box)) problems.push(`the map is at ${show(box)}`);
    const header = document.getElementById('map-header');
    if (header.checkVisibility() && !inWindow(header.getBoundingClientRect()))
      problems.push(`the map's status lines are at ${show(header.getBoundingClientRect())}`);
    const mapBox = document.getElementById('map-box').getBoundingClientRect();
    for (const part of [header, map]) {
      const r = part.getBoundingClientRect();
      if (part.checkVisibility() && (r.top < mapBox.top - 0.5 || r.bottom > mapBox.bottom + 0.5))
        problems.push(`the map's ${part.id} reaches out of its panel`);
    }
    // Its status lines, 11 pixels high on the 640x480 map: in the page's
    // letters where the map is drawn small (a rounding below 11 allowed).
    const size = header.checkVisibility() ? parseFloat(getComputedStyle(header).fontSize) : 11 * box.width / 640;
    if (size < 10.9) problems.push(`the map's status lines are ${size.toFixed(1)} CSS pixels high`);
  }
  const legend = document.getElementById('map-legend');
  if (legend.checkVisibility() && !inWindow(legend.getBoundingClientRect())) problems.push('the legend is out of the window');
  return { problems, picture };
}

async function layoutCases(browser, base, shots) {
  for (const size of Sizes) {
    const viewport = { width: size.width, height: size.height };
    const context = await browser.newContext({ viewport, hasTouch: Boolean(size.touch), isMobile: Boolean(size.touch) });
    const errors = [];
    const page = await openPage(context, base, errors);
    for (const pad of size.touch ? [true, false] : [false, true]) {
      for (const state of States) {
        const what = `${size.width}x${size.height}, ${stateName(state, pad)}`;
        await check(`${what}: the picture whole in the window, no control under it or under another, each in reach`,
                    async () => {
          await setState(page, size, state, pad);
          if (shots) {
            const file = `${size.width}x${size.height}-${stateName(state, pad).replace(/, /g, '-').replace(/ /g, '')}.png`;
            await page.screenshot({ path: path.join(shots, file) });
          }
          const { problems, picture } = await page.evaluate(layoutProblems);
          expect(problems.length === 0, problems.join('\n'));
          // The picture as large as the window allows it here: its whole
          // width when tall, else at least a third of it (a quarter with
          // the map beside it as well).
          const least = size.width < size.height ? (state.map ? size.width / 2 : size.width - 1)
                                                 : size.width / (state.map ? 4 : 3);
          expect(picture.width >= least, `the picture is only ${picture.width.toFixed(0)} pixels wide`);
        });
      }
    }
    await check(`${size.width}x${size.height}: no script errors`, () => expect(errors.length === 0, errors.join('\n')));
    await context.close();
  }
}

// ------------------------------------------------------------ the panels

// Each panel's button shows it and hides it again, saying which with
// aria-expanded; closed, the picture has its room back.
const Panels = [
  { what: '"Your pictures"', button: 'choose-pictures', panel: 'pictures' },
  { what: 'the map', button: 'map-toggle', panel: 'map-box' },
  { what: 'the legend', button: 'legend-toggle', panel: 'map-legend', needs: 'map-toggle' },
  { what: 'the help', button: 'help-toggle', panel: 'help' },
];

async function panelCases(browser, base) {
  for (const size of [{ width: 1280, height: 800 }, { width: 390, height: 844, touch: true }]) {
    const context = await browser.newContext({ viewport: { width: size.width, height: size.height },
                                               hasTouch: Boolean(size.touch), isMobile: Boolean(size.touch) });
    const errors = [];
    const page = await openPage(context, base, errors);
    page.on('filechooser', (chooser) => chooser.setFiles([]));  // "Your pictures" asks for them at first
    const press = (id) => (size.touch ? page.tap(`#${id}`) : page.click(`#${id}`));
    const look = (panel) => page.evaluate((id) => ({ shown: document.getElementById(id).checkVisibility(),
                                                     picture: window.pillars.picture() }), panel);
    for (const { what, button, panel, needs } of Panels) {
      await check(`${size.width}x${size.height}: ${what} shows and hides with its button, aria-expanded says which, ` +
                  'and closed gives the picture its room back', async () => {
        if (needs) await press(needs);
        await page.waitForTimeout(120);
        const before = await look(panel);
        const expanded = () => page.evaluate((id) => document.getElementById(id).getAttribute('aria-expanded'), button);
        expect(!before.shown && await expanded() === 'false', `${what} is shown at first`);
        await press(button);
        await page.waitForTimeout(120);
        const open = await look(panel);
        expect(open.shown && await expanded() === 'true', `${what} did not open (aria-expanded ${await expanded()})`);
        await press(button);
        await page.waitForTimeout(120);
        const after = await look(panel);
        expect(!after.shown && await expanded() === 'false', `${what} did not close (aria-expanded ${await expanded()})`);
        if (needs) await press(needs);
        expect(Math.abs(after.picture.width - before.picture.width) < 1 &&
               Math.abs(after.picture.height - before.picture.height) < 1,
               `the picture was ${before.picture.width}x${before.picture.height} and is ` +
               `${after.picture.width}x${after.picture.height} with ${what} closed`);
      });
    }
    await check(`${size.width}x${size.height}: no script errors with the panels`,
                () => expect(errors.length === 0, errors.join('\n')));
    await context.close();
  }
}

// ------------------------------------------------------ keys and buttons

const WalkHeader = '# A walk through pillars, one key per line (*N: N times).\n' +
                   '# Replay it: pillars-snap --keys-file FILE\n';
const Mouse = { viewport: { width: 1000, height: 760 } };
const Touch = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };

const shown = (page, id) => page.evaluate((which) => document.getElementById(which).checkVisibility(), id);
const pillars = (page) => page.evaluate(() => ({ state: window.pillars.state, runs: window.pillars.runs,
                                                 keys: window.pillars.keysTaken, walk: window.pillars.walkText(),
                                                 asking: document.getElementById('leave').open }));

// Holds the pad's button `name` down with a finger for `ms`.
async function hold(page, name, ms) {
  const box = await page.getByRole('button', { name, exact: true }).boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// The help over the picture: F1 or "Help" show it, the next key only
// closes it (Escape too: the walk goes on).
const HelpCases = [
  { what: 'F1 shows the keys over the picture until the next key, which only closes them', context: Mouse,
    run: async (page, t) => {
      await page.keyboard.press('F1');
      expect(await shown(page, 'help'), 'F1 did not show the help');
      const over = await page.evaluate(() => {
        const p = window.pillars.picture();
        return document.elementFromPoint(p.left + p.width / 2, p.top + p.height / 2).closest('#help') !== null;
      });
      expect(over, 'the help is not over the picture');
      expect(/F1/.test(await page.innerText('#help')) && /Home/.test(await page.innerText('#help')),
             'the help does not name F1 and Home');
      await page.keyboard.press('ArrowUp');
      await page.waitForTimeout(200);
      expect(!(await shown(page, 'help')) && (await pillars(page)).keys === 0, 'the key that closed the help walked');
      await page.keyboard.press('ArrowUp');
      await waitForFrameAfter(page, 1);
      expect(sameBytes(await readCanvas(page), t.snap('up').frame(1)), 'the next key is not the program\'s');
    } },
  { what: '"Help" shows them too; Escape closes them and the walk goes on', context: Mouse, run: async (page) => {
      await page.click('#help-toggle');
      expect(await shown(page, 'help'), '"Help" did not show the help');
      await page.focus('#screen');
      await page.keyboard.press('Escape');
      await page.waitForTimeout(200);
      const now = await pillars(page);
      expect(!(await shown(page, 'help')) && now.state === 'running', `after Escape: ${JSON.stringify(now)}`);
    } },
  { what: 'on a touch screen a tap on the help closes it; axe-core finds nothing serious with it shown', context: Touch,
    run: async (page, t) => {
      await page.tap('#help-toggle');
      expect(await page.innerText('#help .help-touch') !== '', 'the help for the pad is not shown');
      const problems = await axeProblems(page, t.axeScript);
      expect(problems === '', problems);
      await page.tap('#help');
      expect(!(await shown(page, 'help')), 'a tap did not close the help');
    } },
];

// Home and "Start again": a new run from the start; the walk so far goes
// with the old run, and the program never sees Home.
const StartAgainCases = [
  { what: 'Home starts the walk again from the start, as a new run', press: (page) => page.keyboard.press('Home') },
  { what: '"Start again" in the middle of a walk does the same', press: (page) => page.click('#restart') },
].map(({ what, press }) => ({ what, context: Mouse, run: async (page, t) => {
  for (const [i, key] of ['ArrowUp', 'ArrowUp', 'ArrowRight'].entries()) {
    await page.keyboard.press(key);
    await waitForFrameAfter(page, i + 1);
  }
  await press(page);
  await waitForRun(page, 2);
  const now = await pillars(page);
  expect(now.walk === WalkHeader, `the new run's walk holds ${JSON.stringify(now.walk)}`);
  expect(sameBytes(await readCanvas(page), t.snap('').frame(0)), 'the new run does not show the first frame');
  await page.focus('#screen');
  await page.keyboard.press('ArrowUp');
  await waitForFrameAfter(page, 1);
  expect((await pillars(page)).walk === WalkHeader + 'up\n', 'the walk after it is not the new run\'s');
} }));

// Escape: the keyboard's ends at once; the pad's asks, or leaves when held.
const EscapeCases = [
  { what: 'the keyboard\'s Escape ends the walk at once, without a question', context: Mouse, run: async (page) => {
      await page.keyboard.press('Escape');
      const end = await waitForEnd(page);
      expect(end.exitCode === 0 && !(await pillars(page)).asking, `the end: ${JSON.stringify(end)}`);
    } },
  { what: 'the pad\'s Escape asks "Leave the walk?"; "Keep walking" goes on with the walk as it was', context: Touch,
    run: async (page, t) => {
      await page.getByRole('button', { name: 'Walk forward', exact: true }).tap();
      await waitForFrameAfter(page, 1);
      await page.getByRole('button', { name: 'Escape', exact: true }).tap();
      const question = page.getByRole('dialog', { name: 'Leave the walk?' });
      await question.waitFor();
      expect(/walk so far is kept/.test(await question.innerText()), 'the question does not say the walk is kept');
      const problems = await axeProblems(page, t.axeScript);
      expect(problems === '', problems);
      await page.getByRole('button', { name: 'Keep walking', exact: true }).tap();
      const now = await pillars(page);
      expect(!now.asking && now.state === 'running' && now.walk === WalkHeader + 'up\n', JSON.stringify(now));
      await page.getByRole('button', { name: 'Walk forward', exact: true }).tap();
      await waitForFrameAfter(page, 2);
    } },
  { what: 'the keyboard\'s Escape closes the question, and the walk goes on', context: Touch, run: async (page) => {
      await page.getByRole('button', { name: 'Escape', exact: true }).tap();
      await page.getByRole('dialog', { name: 'Leave the walk?' }).waitFor();
      await page.keyboard.press('Escape');
      await page.waitForTimeout(200);
      const now = await pillars(page);
      expect(!now.asking && now.state === 'running' && now.keys === 0, JSON.stringify(now));
    } },
  { what: '"Leave" ends the walk', context: Touch, run: async (page) => {
      await page.getByRole('button', { name: 'Escape', exact: true }).tap();
      await page.getByRole('button', { name: 'Leave', exact: true }).tap();
      const end = await waitForEnd(page);
      expect(end.exitCode === 0 && (await pillars(page)).walk === WalkHeader + 'esc\n', JSON.stringify(end));
    } },
  { what: 'held down, the pad\'s Escape leaves without asking', context: Touch, run: async (page) => {
      const longPress = await page.evaluate(() => import('./page/touchpad.js').then((pad) => pad.LongPressMs));
      await page.evaluate(() => {
        window.asked = false;
        document.getElementById('leave').addEventListener('toggle', () => { window.asked = true; });
        const show = HTMLDialogElement.prototype.showModal;
        HTMLDialogElement.prototype.showModal = function () { window.asked = true; show.call(this); };
      });
      await hold(page, 'Escape', longPress + 300);
      const end = await waitForEnd(page);
      const asked = await page.evaluate(() => window.asked);
      expect(end.exitCode === 0 && !asked, `the end: ${JSON.stringify(end)}, asked: ${asked}`);
    } },
  { what: 'a short press on the pad\'s Escape only asks', context: Touch, run: async (page) => {
      await hold(page, 'Escape', 100);
      await page.waitForTimeout(300);
      const now = await pillars(page);
      expect(now.asking && now.state === 'running', JSON.stringify(now));
    } },
];

async function savedDownload(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: WaitMs }), page.click(button)]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

// A run that has ended keeps its last frame, and everything made of it.
const EndCases = [
  { what: 'a run that ended keeps its last frame on show; Save picture, Save walk and Save clip save it',
    context: Mouse, run: async (page, t) => {
      for (const [i, key] of ['ArrowUp', 'ArrowLeft'].entries()) {
        await page.keyboard.press(key);
        await waitForFrameAfter(page, i + 1);
      }
      await page.keyboard.press('Escape');
      await waitForEnd(page);
      const snap = t.snap('up left', ['--gif', path.join(t.work, 'end.gif')]);
      expect(sameBytes(await readCanvas(page), snap.frame(2)), 'the canvas does not keep the last frame');
      const picture = await savedDownload(page, '#save-picture');
      expect(picture.name === 'pillars-0002.png', `the picture is called ${picture.name}`);
      expect(sameBytes(Buffer.from(decodePng(picture.bytes).rgba), snap.frame(2)), 'the picture is not the last frame');
      const walk = await savedDownload(page, '#save-walk');
      expect(walk.bytes.toString('latin1') === WalkHeader + 'up\nleft\nesc\n', `the walk: ${walk.bytes}`);
      const clip = await savedDownload(page, '#save-clip');
      const expected = fs.readFileSync(path.join(t.work, 'end.gif'));
      expect(clip.name === 'pillars-walk.gif' && clip.bytes.equals(expected), 'the clip is not pillars-snap\'s');
    } },
  { what: 'a save that fails says why, under the picture', context: Mouse, run: async (page) => {
      await page.evaluate(() => { URL.createObjectURL = () => { throw new Error('no room for it'); }; });
      for (const [button, what] of [['#save-picture', 'The picture'], ['#save-walk', 'The walk']]) {
        await page.click(button);
        await page.waitForFunction((w) => document.getElementById('saved').textContent.startsWith(w), what);
        const said = await page.evaluate(() => {
          const line = document.getElementById('saved');
          const p = window.pillars.picture();
          return { text: line.textContent, shown: line.checkVisibility(),
                   below: line.getBoundingClientRect().top >= p.top + p.height - 1 };
        });
        expect(said.text === `${what} was not saved: no room for it` && said.shown && said.below, JSON.stringify(said));
      }
    } },
];

// Full screen, the hint and the page's words for the input it has.
const GuidanceCases = [
  { what: '"Full screen" puts the page on the whole screen, and takes it back', context: Mouse, run: async (page) => {
      const able = await page.evaluate(() => document.fullscreenEnabled);
      expect(await shown(page, 'fullscreen-toggle') === able, `the button ${able ? 'is not' : 'is'} shown`);
      if (!able) return;
      const state = () => page.evaluate(() => [document.fullscreenElement === document.documentElement,
        document.getElementById('fullscreen-toggle').getAttribute('aria-pressed')].join(' '));
      await page.click('#fullscreen-toggle');
      await page.waitForFunction(() => document.fullscreenElement !== null &&
                                       document.getElementById('fullscreen-toggle').ariaPressed === 'true');
      expect(await state() === 'true true', `in full screen: ${await state()}`);
      await page.click('#fullscreen-toggle');
      await page.waitForFunction(() => document.fullscreenElement === null &&
                                       document.getElementById('fullscreen-toggle').ariaPressed === 'false');
      expect(await state() === 'false false', `back: ${await state()}`);
    } },
  { what: 'with a mouse, the hint under the picture names the keys and "F1 help" for a few seconds; words say click',
    context: Mouse, run: async (page) => {
      const hintMs = await page.evaluate(() => import('./page/help.js').then((help) => help.HintMs));
      const hint = await page.evaluate(() => {
        const line = document.getElementById('hint');
        const p = window.pillars.picture();
        return { text: line.textContent, shown: line.checkVisibility(),
                 below: line.getBoundingClientRect().top >= p.top + p.height - 1 };
      });
      expect(hint.shown && hint.below && hint.text.includes('F1 help') && hint.text.includes('Home'), JSON.stringify(hint));
      expect(/Click a slot/.test(await page.textContent('.pictures-about')), 'the page does not say "Click a slot"');
      await page.waitForTimeout(hintMs + 300);
      expect(!(await shown(page, 'hint')), `the hint is still there after ${hintMs + 300} ms`);
    } },
  { what: 'on a touch screen the hint and the words speak of taps, until a mouse is used', context: Touch,
    run: async (page) => {
      const hint = await page.textContent('#hint');
      expect(/Hold an arrow/.test(hint) && /Help/.test(hint) && !/click/i.test(hint), `the hint says "${hint}"`);
      expect(/Tap a slot/.test(await page.textContent('.pictures-about')), 'the page does not say "Tap a slot"');
      await page.mouse.click(5, 5);
      await page.waitForTimeout(100);
      expect(/Click a slot/.test(await page.textContent('.pictures-about')), 'after a mouse click it still says tap');
    } },
];

async function keyCases(browser, base, t) {
  const tables = [['the help', HelpCases], ['starting again', StartAgainCases], ['Escape', EscapeCases],
                  ['the end of a run', EndCases], ['guidance', GuidanceCases]];
  for (const [table, cases] of tables) {
    for (const { what, context: options, run } of cases) {
      await check(`${table}: ${what}`, async () => {
        const context = await browser.newContext({ ...options, acceptDownloads: true });
        const errors = [];
        try {
          const page = await openPage(context, base, errors);
          await page.focus('#screen');
          await run(page, t);
          expect(errors.length === 0, errors.join('\n'));
        } finally {
          await context.close();
        }
      });
    }
  }
}

// --------------------------------------------------------------- the run

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pillars-layout-test-'));
  const watchdog = setTimeout(() => {
    console.log(`FAILED - the test did not finish within ${options.timeout} s`);
    fs.rmSync(work, { recursive: true, force: true });
    process.exit(1);
  }, options.timeout * 1000);
  const here = path.dirname(fileURLToPath(import.meta.url));
  const { chromium } = await import(path.join(here, '..', 'node_modules', 'playwright-core', 'index.mjs'));
  const pageDir = path.resolve(options.page);
  const shots = options.shots ? path.resolve(options.shots) : null;
  if (shots) fs.mkdirSync(shots, { recursive: true });
  const dataDir = path.join(work, 'data');
  fs.mkdirSync(dataDir);
  for (const name of ['texlib3.raw', '3.pal']) fs.copyFileSync(path.join(pageDir, name), path.join(dataDir, name));
  let frames = 0;
  const t = {
    work,
    axeScript: path.join(here, '..', 'node_modules', 'axe-core', 'axe.min.js'),
    snap: (keys, more = []) => runSnap(path.resolve(options.snap), dataDir, `${keys} esc`.trim(),
                                       path.join(work, `frames-${frames++}`), more),
  };
  const server = await serve(pageDir);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: chromiumPath(options.chromium), headless: true, chromiumSandbox: !isRoot, timeout: WaitMs,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    await layoutCases(browser, base, shots);
    await panelCases(browser, base);
    await keyCases(browser, base, t);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
    clearTimeout(watchdog);
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 && passed > 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.log(`FAILED - ${error && error.stack || error}`);
  process.exit(1);
});
