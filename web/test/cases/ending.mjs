// Ending and starting again: the keyboard's Escape ends the walk at once,
// the pad's asks "Leave the walk?" (or leaves when held down); a run that
// has ended keeps its last frame, to save as a picture, a walk and a clip;
// Home and "Start again" start a new run from the start, its walk a new
// one (the program never sees Home).
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from '../png.mjs';
import { expect } from '../harness.mjs';
import { WaitMs, accessibilityProblems, difference, readCanvas, waitForEnd, waitForFrameAfter, waitForRun }
  from '../page_driver.mjs';
import { phoneContext } from './touch.mjs';
import { everyLineTimed, walkPresses } from '../walks.mjs';

export const title = 'ending the walk and starting again';

// The first lines of every walk the page records, naming the built-in
// level as pillars --record does (set from the reference below).
let WalkHeader = null;
const Touch = { contextOptions: phoneContext({ width: 390, height: 844 }) };

// Whether a walk as the page saves it holds the header and these keys, each
// line with its time, and ends with a wait (the frame on show) while the
// program runs.
function walkHolds(text, keys, running) {
  const walk = walkPresses(text);
  return walk.comments.join('\n') + '\n' === WalkHeader && walk.presses.map(({ key }) => key).join() === keys.join() &&
         everyLineTimed(text) && (walk.endWait !== null) === running;
}

const button = (page, name) => page.getByRole('button', { name, exact: true });
const now = (page) => page.evaluate(() => ({ state: window.pillars.state, keys: window.pillars.keysTaken,
                                             walk: window.pillars.walkText(),
                                             asking: document.getElementById('leave').open }));

// Holds the pad's button `name` down with a finger for `ms`.
async function hold(page, name, ms) {
  const box = await button(page, name).boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

async function savedDownload(page, id) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: WaitMs }), page.click(id)]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

// The keyboard's Escape and the pad's.
const EscapeCases = [
  { name: 'the keyboard\'s Escape ends the walk at once, without a question', page: {}, run: async (t, page) => {
    await page.keyboard.press('Escape');
    const end = await waitForEnd(page);
    expect(end.exitCode === 0 && !(await now(page)).asking, `the end: ${JSON.stringify(end)}`);
  } },
  { name: 'the pad\'s Escape asks "Leave the walk?"; "Keep walking" goes on with the walk as it was', page: Touch,
    run: async (t, page) => {
      await button(page, 'Walk forward').tap();
      await waitForFrameAfter(page, 1);
      await button(page, 'Escape').tap();
      const question = page.getByRole('dialog', { name: 'Leave the walk?' });
      await question.waitFor();
      expect(/walk so far is kept/.test(await question.innerText()), 'the question does not say the walk is kept');
      const problems = await accessibilityProblems(page, 'the question', t.note);
      expect(problems === '', problems);
      await button(page, 'Keep walking').tap();
      const then = await now(page);
      expect(!then.asking && then.state === 'running' && walkHolds(then.walk, ['up'], true), JSON.stringify(then));
      await button(page, 'Walk forward').tap();
      await waitForFrameAfter(page, 2);
    } },
  { name: 'the keyboard\'s Escape closes the question, and the walk goes on', page: Touch, run: async (t, page) => {
    await button(page, 'Escape').tap();
    await page.getByRole('dialog', { name: 'Leave the walk?' }).waitFor();
    await page.keyboard.press('Escape');
    await page.waitForTimeout(200);
    const then = await now(page);
    expect(!then.asking && then.state === 'running' && then.keys === 0, JSON.stringify(then));
  } },
  { name: '"Leave" ends the walk, the Escape in the walk', page: Touch, run: async (t, page) => {
    await button(page, 'Escape').tap();
    await button(page, 'Leave').tap();
    const end = await waitForEnd(page);
    expect(end.exitCode === 0 && walkHolds((await now(page)).walk, ['esc'], false), JSON.stringify(end));
  } },
  // Timed against the long press: alone.
  { name: 'held down, the pad\'s Escape leaves without asking', page: Touch, alone: true, run: async (t, page) => {
    const longPress = await page.evaluate(() => import('./page/touchpad.js').then((pad) => pad.LongPressMs));
    await page.evaluate(() => {
      window.asked = false;
      const show = HTMLDialogElement.prototype.showModal;
      HTMLDialogElement.prototype.showModal = function () {
        window.asked = true;
        show.call(this);
      };
    });
    await hold(page, 'Escape', longPress + 300);
    const end = await waitForEnd(page);
    const asked = await page.evaluate(() => window.asked);
    expect(end.exitCode === 0 && !asked, `the end: ${JSON.stringify(end)}, asked: ${asked}`);
  } },
  { name: 'a short press on the pad\'s Escape only asks', page: Touch, run: async (t, page) => {
    await hold(page, 'Escape', 100);
    await page.waitForTimeout(300);
    const then = await now(page);
    expect(then.asking && then.state === 'running', JSON.stringify(then));
  } },
];

// A run that has ended keeps its last frame, and all that is made of it.
function endCase(reference) {
  return {
    name: 'a run that ended keeps its last frame on show; Save picture, Save walk and Save clip save it',
    page: {}, run: async (t, page) => {
      for (const [i, key] of ['ArrowUp', 'ArrowLeft'].entries()) {
        await page.keyboard.press(key);
        await waitForFrameAfter(page, i + 1);
      }
      await page.keyboard.press('Escape');
      await waitForEnd(page);
      const last = reference.walk(['up', 'left']).frame(2);
      expect(difference(await readCanvas(page), last) === null, 'the canvas does not keep the last frame');
      const picture = await savedDownload(page, '#save-picture');
      expect(picture.name === 'pillars-0002.png', `the picture is called ${picture.name}`);
      expect(difference(decodePng(picture.bytes).rgba, last) === null, 'the picture is not the last frame');
      const walk = await savedDownload(page, '#save-walk');
      const text = walk.bytes.toString('latin1');
      expect(walkHolds(text, ['up', 'left', 'esc'], false), `the walk: ${JSON.stringify(text)}`);
      const dir = reference.scratch('ended');
      fs.writeFileSync(path.join(dir, 'walk.txt'), text, 'latin1');
      const made = reference.spawn('full', ['--keys-file', path.join(dir, 'walk.txt'), '--gif', path.join(dir, 'walk.gif')]);
      expect(made.status === 0, `pillars-snap --gif: ${made.stderr}`);
      const clip = await savedDownload(page, '#save-clip');
      expect(clip.name === 'pillars-walk.gif' && clip.bytes.equals(fs.readFileSync(path.join(dir, 'walk.gif'))),
             'the clip is not pillars-snap\'s of the walk');
    },
  };
}

// Home and "Start again" in the middle of a walk.
function startAgainCases(reference) {
  return [
    ['Home starts the walk again from the start, as a new run', (page) => page.keyboard.press('Home')],
    ['"Start again" in the middle of a walk does the same', (page) => page.click('#restart')],
  ].map(([name, press]) => ({ name, page: {}, run: async (t, page) => {
    for (const [i, key] of ['ArrowUp', 'ArrowUp', 'ArrowRight'].entries()) {
      await page.keyboard.press(key);
      await waitForFrameAfter(page, i + 1);
    }
    await press(page);
    expect(await waitForRun(page, 2) === 'running', 'the new run did not start');
    const walk = await page.evaluate(() => window.pillars.walkText());
    expect(walkHolds(walk, [], true), `the new run's walk holds ${JSON.stringify(walk)}`);
    const why = difference(await readCanvas(page), reference.walk([]).frame(0));
    expect(why === null, `the new run does not show the first frame: ${why}`);
    await page.focus('#screen');
    await page.keyboard.press('ArrowUp');
    await waitForFrameAfter(page, 1);
    const then = await now(page);
    expect(walkHolds(then.walk, ['up'], true), `the walk after it holds ${JSON.stringify(then.walk)}`);
  } }));
}

export function cases(world) {
  WalkHeader = world.reference.walkHeader();
  return [...EscapeCases, endCase(world.reference), ...startAgainCases(world.reference)];
}
