// The layout at every phone and desktop size, in every state: 360x640,
// 375x667, 390x844, 414x896 and 844x390 with touch, 1280x800 and 800x600
// with a mouse, with the pad on and off, and in each "Your pictures", the
// map and its legend open or closed, the Level panel, the map's Edit mode,
// and after a pack. In every one the
// screen canvas and the picture lie whole in the window, every control is
// reached where it is (elementFromPoint at its centre finds it, the panel
// scrolled to it, the picture unmoved) and none lies over the picture, the
// pad is in reach, and the map's status lines are at least 11 CSS pixels
// high; in Edit mode the level's canvas is whole in the window, beside or
// under the picture, never over it. With PILLARS_WEB_SHOTS=DIR in the environment a screenshot of each
// is kept there (SIZE-STATE.png), to look at.
import fs from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { expect } from '../harness.mjs';
import { WaitMs, waitForRun } from '../page_driver.mjs';

export const title = 'the layout at every size, in every state';

export const Sizes = [
  { width: 360, height: 640, touch: true }, { width: 375, height: 667, touch: true },
  { width: 390, height: 844, touch: true }, { width: 414, height: 896, touch: true },
  { width: 844, height: 390, touch: true }, { width: 1280, height: 800 }, { width: 800, height: 600 },
];
const States = [
  {}, { pictures: true }, { map: true }, { map: true, legend: true }, { pictures: true, map: true },
  { packed: true }, { packed: true, map: true }, { level: true }, { map: true, edit: true },
  { level: true, map: true, edit: true },
];
const stateName = (state, pad) => [pad ? 'pad' : 'no pad', ...Object.keys(state).filter((k) => state[k])].join(', ');
export const sizeContext = (size) => ({ viewport: { width: size.width, height: size.height },
                                        hasTouch: Boolean(size.touch), isMobile: Boolean(size.touch) });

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
  if (await is('level-toggle', 'aria-expanded') !== Boolean(state.level)) await press('#level-toggle');
  if (state.map && await is('edit-toggle', 'aria-pressed') !== Boolean(state.edit)) await press('#edit-toggle');
  if (state.edit) await page.waitForFunction(() => window.pillars.editor.text !== null, null, { timeout: WaitMs });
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
    // The panel scrolls, and so does the editor's row of tools on a phone.
    if (panel.contains(control) || control.closest('#editor-tools'))
      control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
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
  const editor = document.getElementById('editor-canvas');
  if (editor.checkVisibility()) {
    const r = editor.getBoundingClientRect();
    if (!inWindow(r)) problems.push(`the editor's level is at ${show(r)}`);
    if (r.width < 150 || r.height < 100) problems.push(`the editor's level is only ${show(r)}`);
    if (r.left < picture.right - 0.5 && picture.left < r.right - 0.5 && r.top < picture.bottom - 0.5 &&
        picture.top < r.bottom - 0.5) problems.push('the editor\'s level lies over the picture');
  }
  const legend = document.getElementById('map-legend');
  if (legend.checkVisibility() && !inWindow(legend.getBoundingClientRect())) problems.push('the legend is out of the window');
  return { problems, picture };
}

// One case for each size and pad: every state measured on one page, one
// after the other, and every problem of every state said.
function sizeCase(size, pad) {
  return {
    name: `${size.width}x${size.height}, ${pad ? 'the pad on' : 'the pad off'}, in every state: the picture whole in ` +
          'the window, no control under it or under another, each in reach',
    page: { contextOptions: sizeContext(size) },
    limitMs: 180000,
    run: async (t, page) => {
      const shots = process.env.PILLARS_WEB_SHOTS || null;
      if (shots) fs.mkdirSync(shots, { recursive: true });
      const found = [];
      for (const state of States) {
        const what = stateName(state, pad);
        await setState(page, size, state, pad);
        if (shots) {
          const file = `${size.width}x${size.height}-${what.replace(/, /g, '-').replace(/ /g, '')}.png`;
          await page.screenshot({ path: path.join(shots, file) });
        }
        const { problems, picture } = await page.evaluate(layoutProblems);
        // The picture as large as the window allows it here: its whole
        // width when tall (half of it with the map under it), else at least
        // a third of it (a quarter with the map beside it as well).
        const least = size.width < size.height ? (state.map ? size.width / 2 : size.width - 1)
                                               : size.width / (state.map ? 4 : 3);
        if (picture.width < least) problems.push(`the picture is only ${picture.width.toFixed(0)} pixels wide`);
        for (const problem of problems) found.push(`${what}: ${problem}`);
      }
      expect(found.length === 0, found.join('\n'));
    },
  };
}

export function cases() {
  return Sizes.flatMap((size) => (size.touch ? [true, false] : [false, true]).map((pad) => sizeCase(size, pad)));
}
