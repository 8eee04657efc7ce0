// The page's levels, held to the native programs on the same level files:
// a link's level and walk (the frames pillars-snap --level draws for the
// walk), a link made by the page and opened again, links that do not
// decode; "Open level…" with hostile files (pillars-level check's message,
// word for word) and good ones (kept across a reload, dropped on the page);
// the walk's level line (pillars --record's), the clip (pillars-snap
// --level --gif's, byte for byte) and the map in a level; the map's editor,
// step by step, against the level text each step gives and the frame
// pillars-snap --level draws from where the camera stands.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { expect } from '../harness.mjs';
import {
  GiveFiles, SnapKeyToBrowser, WaitMs, Width, accessibilityProblems, difference, readCanvas, readMap, regionDistance,
  waitForFrameAfter, waitForRun,
} from '../page_driver.mjs';
import { snapFrame } from '../reference.mjs';
import { Phones, phoneContext } from './touch.mjs';
import { everyLineTimed, walkPresses } from '../walks.mjs';

export const title = 'levels: links, level files and the map\'s editor';

const Desktop = { viewport: { width: 1280, height: 800 }, acceptDownloads: true };

// A room of four textures with a pillar of the fifth; its pillar's walls
// are pillars-level ring's.
function testLevel(reference) {
  const ring = spawnSync(reference.tool('pillars-level'), ['ring', '0', '600', '200', '200', '8', '4', 'outside', '16',
                                                           '15'], { encoding: 'utf8', timeout: WaitMs });
  if (ring.status !== 0) throw new Error(`pillars-level ring: ${ring.stderr}`);
  return 'pillars-level 1\n# a room of four textures round a pillar of the fifth\nstart 0 -300 0\n' +
         'wall -1500 1500 1500 1500 0 127 0\nwall 1500 1500 1500 -1500 0 127 1\n' +
         'wall 1500 -1500 -1500 -1500 0 127 2\nwall -1500 -1500 -1500 1500 0 127 3\n' + ring.stdout;
}

// A level file written for the native programs, in a folder of its own.
function levelFile(reference, fileName, bytes) {
  const file = path.join(reference.scratch('level'), fileName);
  fs.writeFileSync(file, bytes);
  return file;
}

// What pillars-snap --level FILE draws for a walk (a walk file's text):
// { frame(n), frames, stderr }.
function snapInLevel(reference, fileName, levelText, walkText) {
  const dir = reference.scratch('snap-level');
  const level = path.join(dir, fileName), walk = path.join(dir, 'walk.txt'), png = path.join(dir, 'png');
  fs.writeFileSync(level, levelText);
  fs.writeFileSync(walk, walkText);
  const run = reference.spawn('full', ['--level', level, '--keys-file', walk, '--png', png], { encoding: 'latin1' });
  expect(run.status === 0, `pillars-snap --level: ${run.status} ${run.stderr}`);
  return { frame: (n) => snapFrame(png, n), frames: fs.readdirSync(png).length, stderr: run.stderr };
}

const walkOf = (keys) => keys.join('\n') + '\n';
const packed = (text) => zlib.deflateRawSync(Buffer.from(text)).toString('base64url');
const unpacked = (text) => zlib.inflateRawSync(Buffer.from(text, 'base64url')).toString();

async function pressAll(page, keys, taken) {
  for (let i = 0; i < keys.length; ++i) {
    await page.keyboard.press(SnapKeyToBrowser[keys[i]]);
    await waitForFrameAfter(page, taken + i + 1);
  }
  return taken + keys.length;
}

const pageLevel = (page) => page.evaluate(() => window.pillars.level);

// Shows the "Level" panel, if it is hidden.
async function levelPanel(page) {
  if (await page.evaluate(() => document.getElementById('level-panel').hidden)) await page.click('#level-toggle');
}

// Edit mode, from the "Level" panel, with the editor's model loaded.
async function editLevel(page) {
  await levelPanel(page);
  await page.click('#edit-level');
  await page.waitForFunction(() => window.pillars.editor.text !== null);
}

// pillars-level check's message for a level file of that name and text.
function checkMessage(reference, name, bytes) {
  const file = levelFile(reference, name, bytes);
  const check = spawnSync(reference.tool('pillars-level'), ['check', name],
                          { cwd: path.dirname(file), encoding: 'utf8', timeout: WaitMs });
  expect(check.status === 1 && check.stderr.startsWith(`${name}:`), `pillars-level check ${name}: ${check.stderr}`);
  return check.stderr.trimEnd();
}

// Opens a level file through "Open level…": resolves once the new run
// waits for its first key.
async function openLevel(page, name, bytes) {
  const runs = await page.evaluate(() => window.pillars.runs);
  await page.setInputFiles('#level-input', { name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
  await waitForRun(page, runs + 1);
}

// ------------------------------------------------------------------ links

function linkCases(reference) {
  return [
    { name: 'a link\'s level and walk: the page plays the walk in the level, pillars-snap --level\'s frames; ' +
            'window.pillars.level is the level\'s text; the walk saved names the level as pillars --record does',
      run: async (t) => {
        const level = testLevel(reference);
        const keys = ['up', 'up', 'right', 'right', 'right', 'up', 'left', 'down'];
        const page = await t.open(`/full/#level=${packed(level)}&walk=${packed(walkOf([...keys, 'esc']))}`,
                                  { contextOptions: Desktop });
        await page.waitForFunction(() => window.pillars.playing && window.pillars.playing.done, null,
                                   { timeout: WaitMs });
        await waitForFrameAfter(page, keys.length);
        expect(await pageLevel(page) === level, 'window.pillars.level is not the link\'s level');
        const played = await page.evaluate(() => [window.pillars.playing, window.pillars.frames]);
        expect(played[0].played === keys.length && played[0].total === keys.length && played[1] === keys.length + 1,
               `played ${JSON.stringify(played)}`);
        const walk = await page.evaluate(() => window.pillars.walkText());
        const header = reference.walkHeader('link', level);
        const recorded = walkPresses(walk);
        expect(recorded.comments.join('\n') + '\n' === header && everyLineTimed(walk) &&
               recorded.presses.map(({ key }) => key).join() === keys.join(), `the walk: ${JSON.stringify(walk)}`);
        // Played as pillars --play plays a walk without times: 15 keys a second.
        const paces = recorded.presses.slice(1).map(({ at }, i) => at - recorded.presses[i].at);
        expect(paces.every((pace) => Math.abs(pace - 1 / 15) < 0.1), `played at ${paces}`);
        const snap = snapInLevel(reference, 'link.level', level, walk);
        expect(snap.frames === keys.length + 1 && snap.stderr === '', `pillars-snap: ${snap.frames} ${snap.stderr}`);
        const why = difference(await readCanvas(page), snap.frame(keys.length));
        expect(why === null, `the last frame: ${why}`);
      } },
    { name: '"Copy link…" gives the level alone or with the walk so far; opened, each walks the level, the walk ' +
            'played to the same frame', run: async (t) => {
      const page = await t.open('/full/', { contextOptions: Desktop, wait: 'frame' });
      const level = testLevel(reference);
      await openLevel(page, 'room.level', level);
      const keys = ['right', 'up', 'up', 'left'];
      await pressAll(page, keys, 0);
      const shown = await readCanvas(page);
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
      const links = {};
      await levelPanel(page);
      for (const which of ['link-level', 'link-walk']) {
        await page.click('#copy-link');
        await page.click(`#${which}`);
        await page.waitForFunction(() => document.getElementById('link-said').textContent !== '');
        links[which] = await page.evaluate(() => window.pillars.link);
        const said = await page.evaluate(() => document.getElementById('link-said').textContent);
        expect(said === `Copied a link of ${links[which].length.toLocaleString('en')} characters.`, `said: ${said}`);
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        expect(copied === links[which], 'the clipboard does not hold the link');
        await page.click('#link-close');
      }
      const walk = await page.evaluate(() => window.pillars.walkText());
      const [, levelPart] = /#level=([A-Za-z0-9_-]+)$/.exec(links['link-level']) || [];
      expect(levelPart && unpacked(levelPart) === level, `the level's link: ${links['link-level'].slice(0, 80)}`);
      const [, withLevel, walkPart] = /#level=([A-Za-z0-9_-]+)&walk=([A-Za-z0-9_-]+)$/.exec(links['link-walk']) || [];
      // The walk so far with its times, without the end the page's walk has
      // as it is saved (how long the frame on show has been shown).
      const linked = walk.slice(0, walk.lastIndexOf('\n', walk.length - 2) + 1);
      expect(/^wait:[0-9.]+( wait:[0-9.]+)*\n$/.test(walk.slice(linked.length)), `the walk's end: ${walk}`);
      expect(withLevel === levelPart && walkPart && unpacked(walkPart) === linked, 'the walk\'s link');
      const alone = await t.open(links['link-level'].replace(/^[^#]*/, '/full/'), { contextOptions: Desktop,
                                                                                   wait: 'frame' });
      expect(await pageLevel(alone) === level, 'the level link\'s level');
      const first = difference(await readCanvas(alone), snapInLevel(reference, 'link.level', level, '').frame(0));
      expect(first === null, `the level link's first frame: ${first}`);
      const again = await t.open(links['link-walk'].replace(/^[^#]*/, '/full/'), { contextOptions: Desktop });
      await again.waitForFunction(() => window.pillars.playing && window.pillars.playing.done, null,
                                  { timeout: WaitMs });
      await waitForFrameAfter(again, keys.length);
      expect(difference(await readCanvas(again), shown) === null, 'the walk\'s link ends on another frame');
    } },
    { name: 'links that do not decode, or whose level does not read, are said plainly; the built-in level is ' +
            'walked', run: async (t) => {
      const level = testLevel(reference);
      const bad = [
        [`level=${packed(level)}!`, 'The link does not hold a level the page can open: its level is not base64url ' +
                                    'text (letters, digits, "-" and "_").'],
        [`level=${packed(level).slice(0, 40)}`, 'The link does not hold a level the page can open: its level is not ' +
                                                'compressed as the page compresses it (raw DEFLATE): the link may ' +
                                                'have been cut short.'],
        [`level=${Buffer.from(level).toString('base64url')}`, 'The link does not hold a level the page can open: ' +
                                                              'its level is not compressed as the page compresses ' +
                                                              'it (raw DEFLATE): the link may have been cut short.'],
        ['level=', 'The link does not hold a level the page can open: its level is empty.'],
        [`level=${packed(level)}&view=3`, 'The link does not hold a level the page can open: it has a part "view" ' +
                                          'that no link of the page has.'],
      ];
      for (const text of [level.replace('pillars-level 1', 'pillars-level 2'), level + 'wall 0 0 0 0 0 127 1\n',
                          level.replace('start 0 -300 0', 'start 0 -300 2048')]) {
        bad.push([`level=${packed(text)}`,
                  `The level in the link does not read: ${checkMessage(reference, 'link.level', text)}`]);
      }
      const builtIn = reference.walk([]).frame(0);
      for (const [fragment, message] of bad) {
        const page = await t.open(`/full/#${fragment}`, { contextOptions: Desktop, wait: 'frame' });
        const notice = await page.evaluate(() => window.pillars.notice());
        expect(notice === `${message}\nThe built-in level is walked instead.`,
               `#${fragment.slice(0, 30)}: ${JSON.stringify(notice)}`);
        expect(await pageLevel(page) === null, 'a level is walked');
        expect(difference(await readCanvas(page), builtIn) === null, 'not the built-in level\'s first frame');
        await page.close();
      }
    } },
    { name: 'a link longer than 16,000 characters is not made: the page says why', run: async (t) => {
      // 4096 walls at odd places: a text that compresses poorly.
      let level = 'pillars-level 1\n', seed = 7;
      const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) % 20000 - 10000;
      for (let i = 0; i < 4096; ++i) level += `wall ${next()} ${next()} ${next()} ${next()} 0 127 ${i % 5}\n`;
      const page = await t.open('/full/', { contextOptions: Desktop, wait: 'frame' });
      await openLevel(page, 'big.level', level);
      await levelPanel(page);
      await page.click('#copy-link');
      await page.click('#link-level');
      await page.waitForFunction(() => document.getElementById('link-said').textContent !== '');
      const said = await page.evaluate(() => document.getElementById('link-said').textContent);
      expect(/^The link would be [\d,]+ characters long, more than the 16,000 a link of the page may have/.test(said),
             `said: ${said}`);
      expect(await page.evaluate(() => window.pillars.link) === null, 'a link was made');
    } },
  ];
}

// ------------------------------------------------------------ level files

// Level files that do not read, as pillars-level check refuses them.
function hostileFiles(level) {
  const many = 'pillars-level 1\n' + 'wall 0 0 100 0 0 127 1\n'.repeat(4097);
  return [
    ['first.level', 'wall 0 0 100 0 0 127 1\n'],
    ['fields.level', level.replace('wall 1500 1500 1500 -1500 0 127 1', 'wall 1500 1500 1500 -1500 0 127')],
    ['far.level', level.replace('wall -1500 1500 1500 1500', 'wall -1500 1500 11300 1500')],
    ['texture.level', level.replace('0 127 3\n', '0 127 5\n')],
    ['zero.level', level + 'wall 200 300 200 300 0 127 0\n'],
    ['starts.level', level + 'start 0 0 0\n'],
    ['latin1.level', Buffer.concat([Buffer.from('pillars-level 1\n# caf'), Buffer.from([0xE9]),
                                    Buffer.from('\nwall 0 0 100 0 0 127 1\n')])],
    ['many.level', many],
    ['none.level', 'pillars-level 1\n# nothing\n'],
    ['huge.level', 'pillars-level 1\n' + '#'.repeat(1100000) + '\nwall 0 0 100 0 0 127 1\n'],
    ['picture.level', Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 0x49, 0x48])],
  ];
}

function fileCases(reference) {
  return [
    { name: '"Open level…" refuses hostile files with pillars-level check\'s message; the walk goes on as it was',
      page: { contextOptions: Desktop }, run: async (t, page) => {
        const level = testLevel(reference);
        await openLevel(page, 'room.level', level);
        await pressAll(page, ['up'], 0);
        for (const [name, bytes] of hostileFiles(level)) {
          const message = checkMessage(reference, name, bytes);
          await page.setInputFiles('#level-input', { name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
          await page.waitForFunction((n) => window.pillars.notice().startsWith(`${n}:`), name, { timeout: WaitMs });
          const notice = await page.evaluate(() => window.pillars.notice());
          expect(notice === `${message}\nThe level is not used; the walk goes on as it was.`,
                 `${name}: the page says ${JSON.stringify(notice)}, pillars-level ${JSON.stringify(message)}`);
          const still = await page.evaluate(() => [window.pillars.runs, window.pillars.keysTaken, window.pillars.level]);
          expect(still[0] === 2 && still[1] === 1 && still[2] === level, `${name}: the page ${JSON.stringify(still.slice(0, 2))}`);
        }
      } },
    { name: 'a level file opened (with Windows line ends and a byte-order mark) is walked from its start and kept ' +
            'across a reload; a dropped one too; "Use the built-in level" goes back for good',
      page: { contextOptions: Desktop }, run: async (t, page) => {
        const level = '\uFEFF' + testLevel(reference).replace(/\n/g, '\r\n');
        await openLevel(page, 'Windows.level', level);
        expect(await pageLevel(page) === level, 'the level is not the file\'s text');
        const first = difference(await readCanvas(page), snapInLevel(reference, 'Windows.level', level, '').frame(0));
        expect(first === null, `its first frame: ${first}`);
        const about = await page.evaluate(() => document.getElementById('level-about').textContent);
        expect(about === 'Level: your Windows.level (12 walls).', `the page says ${about}`);
        await page.reload();
        await waitForFrameAfter(page, 0);
        expect(await pageLevel(page) === level, 'the level is not kept');
        const dropped = testLevel(reference).replace('start 0 -300 0', 'start 100 -200 300');
        const runs = await page.evaluate(() => window.pillars.runs);
        await GiveFiles['a drop'](page, [['dropped.level', Buffer.from(dropped)]]);
        await waitForRun(page, runs + 1);
        expect(await pageLevel(page) === dropped, 'the dropped level is not walked');
        await levelPanel(page);
        await page.click('#use-built-in-level');
        await waitForRun(page, runs + 2);
        expect(await pageLevel(page) === null, 'the built-in level is not walked');
        await page.reload();
        await waitForFrameAfter(page, 0);
        expect(await pageLevel(page) === null, 'the level came back');
        expect(difference(await readCanvas(page), reference.walk([]).frame(0)) === null, 'not the built-in level');
      } },
    { name: 'the walk saved names its level with the line pillars --record writes, in a level and in the built-in one',
      page: { contextOptions: Desktop }, run: async (t, page) => {
        const level = testLevel(reference);
        const recorded = (args, walkText) => {
          const dir = path.join(reference.dir('full'));
          const walk = levelFile(reference, 'walk.txt', walkText), out = path.join(path.dirname(walk), 'rec.txt');
          const run = spawnSync(reference.tool('pillars'), [...args, '--play', walk, '--rate', '1000', '--record', out],
                                { cwd: dir, encoding: 'utf8', timeout: WaitMs,
                                  env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_RENDER_DRIVER: 'software' } });
          expect(run.status === 0, `pillars --record: ${run.status} ${run.stderr}`);
          return fs.readFileSync(out, 'utf8').split('\n')[2];
        };
        const third = async () => (await page.evaluate(() => window.pillars.walkText())).split('\n')[2];
        // The walk played ends the program with the Escape in its middle.
        const builtInLine = await third();
        expect(builtInLine === recorded([], 'up\nesc\nup\n'), `the built-in level: ${builtInLine}`);
        await openLevel(page, 'room.level', level);
        const line = await third();
        const file = levelFile(reference, 'room.level', level);
        expect(line === recorded(['--level', file], 'up\nesc\nup\n'), `room.level: ${line}`);
        expect(`${line}\n` === reference.levelLine('room', level), `not the level's name and digest: ${line}`);
      } },
    { name: 'in a level, "Save clip" is pillars-snap --level --keys-file --gif\'s clip byte for byte, and the map ' +
            'is its --map', page: { contextOptions: Desktop }, run: async (t, page) => {
      const level = testLevel(reference);
      await openLevel(page, 'room.level', level);
      await page.click('#map-toggle');
      await page.focus('#screen');
      const keys = ['right', 'up', 'up', 'up'];
      await pressAll(page, keys, 0);
      await page.waitForFunction((n) => window.pillars.mapFrame === n, keys.length, { timeout: WaitMs });
      const dir = reference.scratch('level-clip');
      const file = path.join(dir, 'room.level'), walk = path.join(dir, 'walk.txt');
      fs.writeFileSync(file, level);
      fs.writeFileSync(walk, await page.evaluate(() => window.pillars.walkText()));
      const gif = path.join(dir, 'snap.gif'), maps = path.join(dir, 'maps');
      const made = reference.spawn('full', ['--level', file, '--keys-file', walk, '--gif', gif, '--map', maps],
                                   { encoding: 'utf8' });
      expect(made.status === 0 && made.stderr === '', `pillars-snap: ${made.stderr}`);
      const { rgba, width } = await readMap(page);
      const distance = regionDistance(rgba, width, snapFrame(maps, keys.length, 'map'), Width, [16, 12]);
      expect(distance <= 6, `the map is ${distance.toFixed(1)} from pillars-snap's`);
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: WaitMs }),
                                            page.click('#save-clip')]);
      const clip = fs.readFileSync(await download.path());
      expect(clip.equals(fs.readFileSync(gif)), `the page's clip (${clip.length} bytes) is not pillars-snap's`);
    } },
  ];
}

export function cases({ reference }) {
  return [...linkCases(reference), ...fileCases(reference), ...editorCases(reference), ...phoneCases(reference)];
}

// ------------------------------------------------------------- the editor

// The editor's state, and where world point (x, y) is on the page.
const editorState = (page) => page.evaluate(() => {
  const e = window.pillars.editor;
  return { shown: e.shown, tool: e.tool, text: e.text, selected: e.selected, grid: e.grid, message: e.message };
});
const toPage = (page, x, y) => page.evaluate(([a, b]) => window.pillars.editor.toPage(a, b), [x, y]);

// A drag with the mouse from world point `from` to world point `to`, let go
// `off` CSS pixels beside it.
async function drag(page, from, to, off = [0, 0]) {
  const a = await toPage(page, ...from), b = await toPage(page, ...to);
  b.x += off[0];
  b.y += off[1];
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 3 });
  await page.mouse.move(b.x, b.y, { steps: 3 });
  await page.mouse.up();
}

async function tap(page, at) {
  const p = await toPage(page, ...at);
  await page.mouse.click(p.x, p.y);
}

// A step of the editor: done, it has given `expected` (the level's text,
// window.pillars.level too), and the running program has drawn the frame
// on show again in it: pillars-snap --level's frame for the walk so far.
async function step(page, reference, what, act, expected) {
  const taken = await page.evaluate(() => window.pillars.levelsTaken);
  await act();
  await page.waitForFunction((n) => window.pillars.levelsTaken > n, taken, { timeout: WaitMs });
  await page.waitForFunction(() => window.pillars.waiting, null, { timeout: WaitMs });
  const state = await editorState(page);
  expect(state.message === '', `${what}: the editor says ${state.message}`);
  expect(state.text === expected, `${what}: the level's text is\n${state.text}\nnot\n${expected}`);
  expect(await pageLevel(page) === expected, `${what}: window.pillars.level is not the editor's text`);
  const walk = await page.evaluate(() => window.pillars.walkText());
  const keys = walk.split('\n').filter((line) => line && !line.startsWith('#')).length;
  const snap = snapInLevel(reference, 'room.level', expected, walk);
  const frames = await page.evaluate(() => window.pillars.frames);
  const why = difference(await readCanvas(page), snap.frame(frames - 1));
  expect(keys > 0 && why === null, `${what}: the frame on show is not pillars-snap --level's: ${why}`);
}

const wallLine = (x1, y1, x2, y2, texture) => {
  const u1 = Math.max(0, Math.min(127, Math.round(128 * Math.hypot(x2 - x1, y2 - y1) / 600) - 1));
  return `wall ${x1} ${y1} ${x2} ${y2} 0 ${u1} ${texture}\n`;
};

function editorCases(reference) {
  return [
    { name: 'axe-core finds nothing serious or critical with the Level panel, the link dialog and Edit mode',
      page: { contextOptions: Desktop }, run: async (t, page) => {
        await levelPanel(page);
        let found = await accessibilityProblems(page, 'the Level panel', t.note);
        await page.click('#copy-link');
        found += await accessibilityProblems(page, 'the link dialog', t.note);
        await page.click('#link-close');
        await editLevel(page);
        await page.click('#editor-canvas');
        found += await accessibilityProblems(page, 'Edit mode', t.note);
        expect(found === '', found);
      } },
    { name: 'the editor\'s steps (draw, move, snap to a point and to the grid, flip, texture, ring, delete, undo, ' +
            'redo) give the level text they should, and the view drawn again is pillars-snap --level\'s',
      page: { contextOptions: Desktop }, limitMs: 180000, run: async (t, page) => {
        const level = testLevel(reference);
        await openLevel(page, 'room.level', level);
        await pressAll(page, ['up', 'up', 'left', 'up'], 0);
        await editLevel(page);
        // The points below lie on every grid the editor may take here.
        const { grid } = await editorState(page);
        expect([10, 25, 50, 100, 250, 500].includes(grid), `the grid is ${grid}`);
        let text = level;
        // Draw: a wall from (-1000, 1000) to (1000, 1000).
        await page.click('[data-tool="wall"]');
        text += wallLine(-1000, 1000, 1000, 1000, 0);
        await step(page, reference, 'drawing a wall', () => drag(page, [-1000, 1000], [1000, 1000]), text);
        expect((await editorState(page)).selected.join() === '12', 'the wall drawn is not selected');
        // Move its second endpoint, let go off the grid: it snaps to (1000, 500).
        await page.click('[data-tool="select"]');
        text = text.replace('wall -1000 1000 1000 1000 0', 'wall -1000 1000 1000 500 0');
        await step(page, reference, 'moving an endpoint to the grid',
                   () => drag(page, [1000, 1000], [1000, 500], [4, -3]), text);
        // Its first endpoint let go near the room's corner: it snaps to it.
        text = text.replace('wall -1000 1000 1000 500 0', 'wall -1500 1500 1000 500 0');
        await step(page, reference, 'moving an endpoint onto another',
                   () => drag(page, [-1000, 1000], [-1500, 1500], [5, 4]), text);
        // Flip it: selected by a tap on its middle.
        await tap(page, [-250, 1000]);
        expect((await editorState(page)).selected.join() === '12', 'the tap did not select the wall');
        text = text.replace('wall -1500 1500 1000 500 0', 'wall 1000 500 -1500 1500 0');
        await step(page, reference, 'flipping it', () => page.click('#editor-flip'), text);
        // Texture 3.
        text = text.replace('wall 1000 500 -1500 1500 0 127 0', 'wall 1000 500 -1500 1500 0 127 3');
        await step(page, reference, 'giving it texture 3', () => page.click('[aria-label="Texture 3"]'), text);
        // A pillar of 6 sides, radius 500, at (-500, -500): pillars-level ring's walls.
        await page.click('[data-tool="pillar"]');
        await page.fill('#editor-sides', '6');
        const ring = spawnSync(reference.tool('pillars-level'), ['ring', '-500', '-500', '500', '500', '6', '3',
                                                                 'outside', '21', '20'], { encoding: 'utf8' });
        text += ring.stdout;
        await step(page, reference, 'placing a pillar', () => drag(page, [-500, -500], [0, -500]), text);
        const withPillar = text;
        // Delete the wall drawn (selected by a tap) with the Delete key.
        await page.click('[data-tool="select"]');
        await tap(page, [-250, 1000]);
        text = text.replace('wall 1000 500 -1500 1500 0 127 3\n', '');
        await step(page, reference, 'deleting it', async () => {
          await page.focus('#editor-canvas');
          await page.keyboard.press('Delete');
        }, text);
        await step(page, reference, 'undoing', () => page.click('#editor-undo'), withPillar);
        await step(page, reference, 'redoing', () => page.keyboard.press('Control+Shift+Z'), text);
        const walk = await page.evaluate(() => window.pillars.walkText());
        expect(!/ext:83|code:8\b/.test(walk), `the Delete key reached the program: ${walk}`);
      } },
    { name: 'a step after the walk has ended plays the walk again at once in the new level: the view from where ' +
            'the camera stood', page: { contextOptions: Desktop }, run: async (t, page) => {
      const level = testLevel(reference);
      await openLevel(page, 'room.level', level);
      const keys = ['up', 'right', 'up', 'up'];
      await pressAll(page, keys, 0);
      await editLevel(page);
      await page.focus('#screen');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.pillars.state === 'ended', null, { timeout: WaitMs });
      const walked = walkPresses(await page.evaluate(() => window.pillars.walkText()));
      const runs = await page.evaluate(() => window.pillars.runs);
      await page.click('[data-tool="wall"]');
      await drag(page, [-1000, 1000], [1000, 1000]);
      await page.waitForFunction((n) => window.pillars.runs === n + 1 && window.pillars.keysTaken === 4 &&
                                        window.pillars.waiting, runs, { timeout: WaitMs });
      const text = level + wallLine(-1000, 1000, 1000, 1000, 0);
      expect(await pageLevel(page) === text, 'the level is not the step\'s');
      const walk = await page.evaluate(() => window.pillars.walkText());
      const again = walkPresses(walk);
      expect(again.comments.join('\n') + '\n' === reference.walkHeader('room', text) && everyLineTimed(walk) &&
             again.presses.map(({ key }) => key).join() === keys.join(), `the walk: ${JSON.stringify(walk)}`);
      // Played at once, the walk keeps the times it was walked at.
      again.presses.forEach(({ at }, i) => expect(Math.abs(at - walked.presses[i].at) < 0.011,
                                                  `played again at ${JSON.stringify(again.presses)}, walked at ` +
                                                  JSON.stringify(walked.presses)));
      const notice = await page.evaluate(() => window.pillars.notice());
      expect(notice === '', `the page says ${notice}`);
      const why = difference(await readCanvas(page), snapInLevel(reference, 'room.level', text, walk).frame(4));
      expect(why === null, `the view: ${why}`);
    } },
    { name: 'a level made in the editor: "Save level" saves its text, and pillars-snap --level walks the saved walk ' +
            'through it to the frame on show; "Start here" starts it where the camera stands',
      page: { contextOptions: Desktop }, run: async (t, page) => {
        await pressAll(page, ['right', 'up', 'up'], 0);
        await editLevel(page);
        await page.click('[data-tool="room"]');
        await page.fill('#editor-sides', '5');
        const taken = await page.evaluate(() => window.pillars.levelsTaken);
        await drag(page, [0, 0], [1000, 0]);
        await page.waitForFunction((n) => window.pillars.levelsTaken > n, taken, { timeout: WaitMs });
        const text = (await editorState(page)).text;
        expect(text.startsWith('pillars-level 1\n') && text.includes('# ring 0 0 1000 1000 5 0 inside: 5 walls'),
               `the level: ${text.slice(-300)}`);
        const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#editor-save')]);
        expect(saved.suggestedFilename() === 'my-level.level', `saved as ${saved.suggestedFilename()}`);
        const savedText = fs.readFileSync(await saved.path(), 'utf8');
        expect(savedText === text, 'the saved level is not the editor\'s text');
        const [walkFile] = await Promise.all([page.waitForEvent('download'), page.click('#save-walk')]);
        const walk = fs.readFileSync(await walkFile.path(), 'utf8');
        expect(walk.split('\n')[2] + '\n' === reference.levelLine('my-level', text), `the walk: ${walk}`);
        const snap = snapInLevel(reference, 'my-level.level', savedText, walk);
        expect(snap.stderr === '', `pillars-snap says ${snap.stderr}`);
        expect(difference(await readCanvas(page), snap.frame(3)) === null, 'not the frame pillars-snap draws');
        const camera = await page.evaluate(() => window.pillars.camera);
        const runs = await page.evaluate(() => window.pillars.runs);
        await page.click('#editor-start');
        await waitForRun(page, runs + 1);
        const started = await pageLevel(page);
        const [, x, y, heading] = /\nstart (\S+) (\S+) (\d+)\n/.exec(started) || [];
        expect(Math.fround(Number(x)) === camera.x && Math.fround(Number(y)) === camera.y &&
               Number(heading) === camera.heading, `the start: ${started.slice(0, 120)}`);
        const now = await page.evaluate(() => window.pillars.camera);
        expect(now.x === camera.x && now.y === camera.y && now.heading === camera.heading,
               `the camera starts at ${JSON.stringify(now)}, not ${JSON.stringify(camera)}`);
        const first = snapInLevel(reference, 'my-level.level', started, '');
        expect(difference(await readCanvas(page), first.frame(0)) === null, 'the new start\'s frame');
      } },
  ];
}

// ------------------------------------------------------------ on a phone

// A drag with one finger (touch events, which the browser makes into the
// pointer events a finger gives) from world point `from` to `to`.
async function touchDrag(page, from, to) {
  const a = await toPage(page, ...from), b = await toPage(page, ...to);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: a.x, y: a.y }] });
  for (let i = 1; i <= 6; ++i) {
    await cdp.send('Input.dispatchTouchEvent',
                   { type: 'touchMove', touchPoints: [{ x: a.x + (b.x - a.x) * i / 6, y: a.y + (b.y - a.y) * i / 6 }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

function phoneCases(reference) {
  return Phones.map(([shape, viewport]) => ({
    name: `${shape} ${viewport.width}x${viewport.height}: Edit mode by touch: a wall drawn with a finger, tapped, ` +
          'flipped and given a texture, each step the text and the frame it should be',
    page: { contextOptions: phoneContext(viewport) }, run: async (t, page) => {
      const level = testLevel(reference);
      await openLevel(page, 'room.level', level);
      await page.getByRole('button', { name: 'Turn left', exact: true }).tap();
      await waitForFrameAfter(page, 1);
      await page.tap('#map-toggle');
      await page.tap('#edit-toggle');
      await page.waitForFunction(() => window.pillars.editor.text !== null);
      const { grid } = await editorState(page);
      expect([10, 25, 50, 100, 250, 500].includes(grid), `the grid is ${grid}`);
      await page.tap('[data-tool="wall"]');
      let text = level + wallLine(-1000, 1000, 1000, 1000, 0);
      await step(page, reference, 'a wall drawn with a finger', () => touchDrag(page, [-1000, 1000], [1000, 1000]), text);
      await page.tap('[data-tool="select"]');
      const at = await toPage(page, 0, 1000);
      await page.touchscreen.tap(at.x, at.y);
      expect((await editorState(page)).selected.join() === '12', 'the tap did not select the wall');
      text = text.replace('wall -1000 1000 1000 1000 0 127 0', 'wall 1000 1000 -1000 1000 0 127 0');
      await step(page, reference, 'flipping it', () => page.tap('#editor-flip'), text);
      text = text.replace('wall 1000 1000 -1000 1000 0 127 0', 'wall 1000 1000 -1000 1000 0 127 4');
      await step(page, reference, 'giving it texture 4', () => page.tap('[aria-label="Texture 4"]'), text);
    },
  }));
}
