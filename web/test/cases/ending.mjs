// Ending and starting again: the keyboard's Escape ends the walk at once,
// the pad's asks "Leave the walk?" (or leaves when held down); a run that
// has ended keeps its last frame, to save as a picture, a walk and a clip;
// Home and "Start again" start the program again from the start, in the
// same walk: it goes on with a restart (the program never sees Home), and
// the saved walk and its clip hold both runs, as pillars-snap plays them.
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from '../png.mjs';
import { expect } from '../harness.mjs';
import { WaitMs, accessibilityProblems, difference, readCanvas, waitForEnd, waitForFrameAfter, waitForRun }
  from '../page_driver.mjs';
import { phoneContext } from './touch.mjs';
import { everyLineTimed, gifDelays, walkPresses } from '../walks.mjs';
import { snapFrame } from '../reference.mjs';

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

// Home and "Start again" in the middle of a walk: the walk goes on.
function startAgainCases(reference) {
  return [
    ['Home starts the program again from the start, and the walk goes on with a restart',
     (page) => page.keyboard.press('Home')],
    ['"Start again" in the middle of a walk does the same', (page) => page.click('#restart')],
  ].map(([name, press]) => ({ name, page: {}, run: async (t, page) => {
    for (const [i, key] of ['ArrowUp', 'ArrowUp', 'ArrowRight'].entries()) {
      await page.keyboard.press(key);
      await waitForFrameAfter(page, i + 1);
    }
    await press(page);
    expect(await waitForRun(page, 2) === 'running', 'the new run did not start');
    const walk = await page.evaluate(() => window.pillars.walkText());
    expect(walkHolds(walk, ['up', 'up', 'right', 'restart'], true), `the walk holds ${JSON.stringify(walk)}`);
    const why = difference(await readCanvas(page), reference.walk([]).frame(0));
    expect(why === null, `the new run does not show the first frame: ${why}`);
    expect(await page.evaluate(() => window.pillars.frame) === 4, 'the new run\'s first frame is not numbered on');
    await page.focus('#screen');
    await page.keyboard.press('ArrowUp');
    await waitForFrameAfter(page, 1);
    const then = await now(page);
    expect(walkHolds(then.walk, ['up', 'up', 'right', 'restart', 'up'], true),
           `the walk after it holds ${JSON.stringify(then.walk)}`);
  } }));
}

// A walk with pauses, "Start again" in its middle and after its Escape:
// the saved walk holds the restarts at their times (the Escape that ended
// the run gives its place to the restart, as pillars-snap would end the
// walk there), the frames are pillars-snap's of it, numbered on, and the
// clip is pillars-snap's of the saved walk, byte for byte, its delays the
// pauses.
function walkGoesOnCase(reference) {
  return { name: 'the walk goes on through "Start again", mid-walk and after Escape: the saved walk has the ' +
                 'restarts at their times, and the clip is pillars-snap\'s of it',
           page: {}, alone: true, run: async (t, page) => {
    const steps = [['ArrowUp', 300], ['#restart', 500], ['ArrowLeft', 400], ['Escape', 300], ['#restart', 600],
                   ['ArrowRight', 400]];
    const sent = [];
    for (const [what, pause] of steps) {
      await page.waitForTimeout(pause);
      const runs = await page.evaluate(() => window.pillars.runs);
      sent.push(Date.now());
      if (what.startsWith('#')) {
        await page.click(what);
        await waitForRun(page, runs + 1);
        await page.focus('#screen');
      } else {
        await page.keyboard.press(what);
        if (what === 'Escape') await waitForEnd(page);
        else await waitForFrameAfter(page, 1);
      }
    }
    await page.waitForTimeout(300);
    const walk = await savedDownload(page, '#save-walk');
    const text = walk.bytes.toString('latin1');
    const keys = ['up', 'restart', 'left', 'restart', 'right'];
    expect(walkHolds(text, keys, true), `the walk: ${JSON.stringify(text)}`);
    const dir = reference.scratch('goes-on');
    fs.writeFileSync(path.join(dir, 'walk.txt'), text, 'latin1');
    const png = path.join(dir, 'png');
    fs.mkdirSync(png, { recursive: true });
    const made = reference.spawn('full', ['--keys-file', path.join(dir, 'walk.txt'), '--gif', path.join(dir, 'walk.gif'),
                                          '--png', png, '--sums', path.join(dir, 'sums.txt')]);
    expect(made.status === 0, `pillars-snap --gif: ${made.stderr}`);
    const sums = fs.readFileSync(path.join(dir, 'sums.txt'), 'latin1').split('\n').filter(Boolean);
    expect(sums.filter((line) => line === 'restart').length === 2 && sums.length === 8,
           `pillars-snap's sums of the walk: ${sums.join(' | ')}`);
    const number = await page.evaluate(() => window.pillars.frame);
    expect(number === 5, `the frame on show is numbered ${number}, not 5`);
    const why = difference(await readCanvas(page), snapFrame(png, 5));
    expect(why === null, `the frame on show is not pillars-snap's last: ${why}`);
    const clip = await savedDownload(page, '#save-clip');
    expect(clip.bytes.equals(fs.readFileSync(path.join(dir, 'walk.gif'))), 'the clip is not pillars-snap\'s of the walk');
    // The walk's presses, and the pauses between them as sent.
    const presses = walkPresses(text).presses;
    const recorded = presses.slice(1).map(({ at }, i) => at - presses[i].at);
    const typed = sent.slice(1).filter((_, i) => steps[i + 1][0] !== 'Escape')
      .map((at, i, all) => (i === 0 ? at - sent[0] : at - all[i - 1]) / 1000);
    expect(recorded.length === typed.length, `the walk's pauses ${recorded}, sent ${typed}`);
    for (let i = 0; i < typed.length; ++i)
      expect(Math.abs(recorded[i] - typed[i]) < 0.15, `the walk's pauses ${recorded}, sent ${typed}`);
    const delays = gifDelays(clip.bytes);
    t.note(`the walk's pauses ${recorded.map((d) => d.toFixed(2)).join(' ')} s; the clip's delays ` +
           `${delays.join(' ')} hundredths`);
  } };
}

export function cases(world) {
  WalkHeader = world.reference.walkHeader();
  return [...EscapeCases, endCase(world.reference), ...startAgainCases(world.reference),
          walkGoesOnCase(world.reference)];
}
