// The keys: the desktop program's keys, the arrows kept from the page, keys
// faster than the program and its 15-key queue; and the other ways to walk
// (W, A, S and D, the keypad, a gamepad, the mouse), each giving the frames
// the arrow keys give.
import { expect } from '../harness.mjs';
import {
  SnapKeyToBrowser, WaitMs, burst, difference, pressKeys, readCanvas, waitForEnd, waitForFrameAfter, waitForRun,
} from '../page_driver.mjs';
import { StepKeys } from '../reference.mjs';
import { everyLineTimed, walkPresses } from '../walks.mjs';

export const title = 'the keys, the keypad, a gamepad and the mouse';

// Each is one key press for the program, with the codes pillars-snap's token
// gives. (W, A, S and D are the arrows: see the ways to walk below. Home
// is the page's own: it starts again, cases/ending.mjs.)
const OtherKeys = [['q', 'q'], ['Enter', 'enter'], ['End', 'ext:79'], [' ', 'space'], ['Shift+Tab', 'ext:15'],
                   ['PageDown', 'ext:81'], ['Z', 'Z'], ['ArrowLeft', 'left']];
const BurstKeys = ['right', 'right', 'up', 'up', 'up', 'up', 'left', 'up', 'up', 'down'];
const OverflowKeys = Array(20).fill('left');

// The fresh page made to note every key it sees (and whether its default
// was prevented), walked through StepKeys and then OtherKeys.
async function walkWithOtherKeys(page) {
  await page.evaluate(() => {
    window.seenKeys = [];
    window.addEventListener('keydown', (e) => window.seenKeys.push([e.key, e.defaultPrevented]));
  });
  await pressKeys(page, StepKeys);
  for (const [key] of OtherKeys) await page.keyboard.press(key);
  await waitForFrameAfter(page, StepKeys.length + OtherKeys.length);
}

// Ends the running program and starts it again.
async function startAgain(page) {
  await page.keyboard.press('Escape');
  await waitForEnd(page);
  await page.click('#restart');
  await waitForFrameAfter(page, 0);
}

function keyboardCases(reference) {
  return [
    { name: 'other keys reach the program as the desktop program sends them', page: {}, run: async (t, page) => {
      // The view after them is pillars-snap's.
      await walkWithOtherKeys(page);
      const expected = reference.walk([...StepKeys, ...OtherKeys.map(([, token]) => token)]);
      const why = difference(await readCanvas(page), expected.frame(StepKeys.length + OtherKeys.length));
      expect(why === null, why);
    } },
    { name: 'the arrow keys do not reach the page (no scrolling)', page: {}, run: async (t, page) => {
      await walkWithOtherKeys(page);
      const seen = await page.evaluate(() => window.seenKeys);
      const arrows = seen.filter(([key]) => key.startsWith('Arrow'));
      expect(arrows.length === StepKeys.length + 1, `the page saw ${arrows.length} arrow keys`);
      expect(arrows.every(([, prevented]) => prevented), 'an arrow key kept its default action');
    } },
    // A burst's last key stays held (it has no keyup) and repeats after the
    // first repeat's delay: these two count on the program reading the
    // burst before then, and run alone.
    { name: 'a burst of keys is queued, none lost', page: {}, alone: true, run: async (t, page) => {
      await startAgain(page);
      await burst(page, BurstKeys);
      await waitForFrameAfter(page, BurstKeys.length);
      const why = difference(await readCanvas(page), reference.walk(BurstKeys).frame(BurstKeys.length));
      expect(why === null, why);
    } },
    { name: 'the queue holds 15 keys, as the BIOS keyboard buffer does', page: {}, alone: true,
      run: async (t, page) => {
      await startAgain(page);
      await burst(page, OverflowKeys);
      await waitForFrameAfter(page, 15);
      await page.waitForTimeout(200);  // nothing more comes
      const taken = await page.evaluate(() => window.pillars.keysTaken);
      expect(taken === 15, `the program read ${taken} keys`);
      const why = difference(await readCanvas(page), reference.walk(['left*15']).frame(15));
      expect(why === null, why);
    } },
  ];
}

// A stand-in for the Gamepad API: one standard gamepad whose buttons and
// axes the test sets (window.testPad).
function gamepadStandIn() {
  const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
  window.testPad = {
    pad,
    button(i, on) { pad.buttons[i] = { pressed: on, value: on ? 1 : 0 }; },
    stick(x, y) { pad.axes[0] = x; pad.axes[1] = y; },
  };
  navigator.getGamepads = () => [pad, null, null, null];
  addEventListener('load', () => dispatchEvent(new Event('gamepadconnected')));
}

// The page the cases below ask for: with the gamepad stand-in, waiting for
// its first key.
const WalkingPageSpec = { initScript: gamepadStandIn, wait: 'run' };

// What the cases below do with that page.
class WalkingPage {
  constructor(page) {
    this.page = page;
  }

  keysTaken() {
    return this.page.evaluate(() => window.pillars.keysTaken);
  }

  // A fresh run of the program: the mouse let go, the program ended and
  // started again (the walk goes on with a restart).
  async restart() {
    const wp = this.page;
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
  }

  // Holds something down (a gamepad's button or stick) until the program
  // has taken one more key, and lets it go: a tap, well within the first
  // repeat's delay.
  async tapUntilTaken(down, up) {
    const before = await this.keysTaken();
    await this.page.evaluate(down);
    await this.page.waitForFunction((n) => window.pillars.keysTaken > n, before, { timeout: WaitMs });
    await this.page.evaluate(up);
    await waitForFrameAfter(this.page, before + 1);
  }

  // Holds something down for `ms`: how many keys it gave.
  async holdFor(down, up, ms = 1000) {
    const before = await this.keysTaken();
    await this.page.evaluate(down);
    await this.page.waitForTimeout(ms);
    await this.page.evaluate(up);
    await this.page.waitForTimeout(200);
    const n = await this.keysTaken();
    await waitForFrameAfter(this.page, n);
    return n - before;
  }

  // A move of the mouse over the picture by dx pixels (synthetic movementX).
  move(dx) {
    return this.page.evaluate((x) => document.getElementById('screen').dispatchEvent(
        new MouseEvent('mousemove', { movementX: x, bubbles: true })), dx);
  }
}

const GamepadButtons = { up: 12, down: 13, left: 14, right: 15 };
const StickAt = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };
const WalkCodes = { up: 'KeyW', left: 'KeyA', down: 'KeyS', right: 'KeyD' };
const KeypadKeys = { up: 'Numpad8', left: 'Numpad4', down: 'Numpad2', right: 'Numpad6' };

const WaysToWalk = [
  { way: 'W, A, S and D', keys: ['up', 'left', 'down', 'right', 'up'],
    step: (w, k) => w.page.keyboard.press(WalkCodes[k]) },
  { way: 'Shift+W, A, S and D (caps)', keys: ['up', 'right'],
    step: (w, k) => w.page.keyboard.press(`Shift+${WalkCodes[k]}`) },
  { way: 'the keypad with Num Lock on (8, 4, 2, 6)', keys: ['up', 'left', 'down', 'right'],
    step: (w, k) => w.page.keyboard.press(KeypadKeys[k]) },
  { way: 'the keypad with Num Lock off (its arrows)', keys: ['up', 'left', 'right'],
    step: (w, k) => w.page.evaluate(([key, code]) => {
      const target = document.getElementById('screen');
      target.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true }));
      target.dispatchEvent(new KeyboardEvent('keyup', { key, code, bubbles: true, cancelable: true }));
    }, [SnapKeyToBrowser[k], KeypadKeys[k]]) },
  // A tap of these must end within the first repeat's delay: they run alone.
  { way: 'a gamepad\'s d-pad', keys: ['up', 'left', 'down', 'right', 'up'],
    step: (w, k) => w.tapUntilTaken(`window.testPad.button(${GamepadButtons[k]}, true)`,
                                    `window.testPad.button(${GamepadButtons[k]}, false)`), counted: true },
  { way: 'a gamepad\'s left stick', keys: ['up', 'left', 'down', 'right', 'up'],
    step: (w, k) => w.tapUntilTaken(`window.testPad.stick(${StickAt[k].join(', ')})`, 'window.testPad.stick(0, 0)'),
    counted: true },
  { way: 'the mouse, moved sideways over the picture (synthetic movementX)',
    keys: ['right', 'right', 'left', 'right'], before: (w) => w.page.click('#screen'),
    step: (w, k) => w.move(k === 'right' ? 12 : -12) },
];


function wayCases(reference) {
  return WaysToWalk.map(({ way, keys, step, before, counted }) => ({
    name: `${way}: the frames the arrow keys give; the walk records the arrows`, page: WalkingPageSpec,
    alone: Boolean(counted), run: async (t, page) => {
      const w = new WalkingPage(page);
      await w.restart();
      if (before) await before(w);
      const expected = reference.walk(keys);
      for (let i = 0; i < keys.length; ++i) {
        await step(w, keys[i]);
        if (!counted) await waitForFrameAfter(w.page, i + 1);
        const why = difference(await readCanvas(w.page), expected.frame(i + 1));
        expect(why === null, `after ${keys.slice(0, i + 1).join(' ')}: ${why}`);
      }
      expect(await w.keysTaken() === keys.length, `the program took ${await w.keysTaken()} keys for ${keys.length}`);
      const walk = await w.page.evaluate(() => window.pillars.walkText());
      // Started again, the walk goes on: the keys come after its restart.
      const said = walkPresses(walk).presses.map(({ key }) => key);
      const run = said.slice(said.lastIndexOf('restart') + 1);
      expect(said.includes('restart') && run.join() === keys.join(),
             `the walk says ${said.join(' ')}, not ${keys.join(' ')} after a restart`);
      expect(everyLineTimed(walk), `a line of the walk without its time: ${JSON.stringify(walk)}`);
    },
  }));
}

function mouseCase(reference) {
  return { name: 'the mouse: a click on the picture turns it on, Escape lets it go and is not the program\'s',
           page: WalkingPageSpec, run: async (t, page) => {
    const w = new WalkingPage(page);
    const wp = w.page;
    await w.restart();
    await wp.click('#screen');
    const on = await wp.evaluate(() => window.pillars.mouseTurn);
    expect(on === 'locked' || on === 'unlocked', `after a click the mouse turning is ${on}`);
    t.note(`the pointer lock in this browser: ${on === 'locked' ? 'granted' : 'refused'}`);
    // Less than a step turns nothing; it adds up with the next move.
    await w.move(7);
    await wp.waitForTimeout(100);
    expect(await w.keysTaken() === 0, 'a move of 7 pixels turned');
    await w.move(7);
    await waitForFrameAfter(wp, 1);
    await w.move(36);  // three steps at once
    await waitForFrameAfter(wp, 4);
    await wp.keyboard.press('Escape');
    await wp.waitForTimeout(200);
    const after = await wp.evaluate(() => ({ turn: window.pillars.mouseTurn, state: window.pillars.state }));
    expect(after.turn === 'off' && after.state === 'running', `after Escape: ${JSON.stringify(after)}`);
    await w.move(60);
    await wp.waitForTimeout(150);
    expect(await w.keysTaken() === 4, 'the mouse still turns after Escape');
    await wp.click('#screen');
    expect(await wp.evaluate(() => window.pillars.mouseTurn) !== 'off', 'a second click does not turn it on');
    await wp.evaluate(() => document.getElementById('save-walk').focus());  // the focus leaves the picture
    expect(await wp.evaluate(() => window.pillars.mouseTurn) === 'off', 'the mouse still turns without the focus');
    const why = difference(await readCanvas(wp), reference.walk(['right*4']).frame(4));
    expect(why === null, why);
  } };
}

// Holding for a second: how many keys each way of holding gives.
function heldCase(reference) {
  return { name: 'held, a gamepad walks like a held key, slower with the stick part of the way, three times as fast ' +
                 'with a shoulder button; Shift does the same for a held arrow', page: WalkingPageSpec, alone: true,
           run: async (t, page) => {
    const w = new WalkingPage(page);
    const wp = w.page;
    await w.restart();
    const counts = {
      'd-pad': await w.holdFor('window.testPad.button(12, true)', 'window.testPad.button(12, false)'),
      'stick all the way': await w.holdFor('window.testPad.stick(0, -1)', 'window.testPad.stick(0, 0)'),
      'stick at 0.5': await w.holdFor('window.testPad.stick(0, -0.5)', 'window.testPad.stick(0, 0)'),
      'd-pad and a shoulder': await w.holdFor('window.testPad.button(5, true); window.testPad.button(12, true)',
                                              'window.testPad.button(12, false); window.testPad.button(5, false)'),
    };
    await wp.focus('#screen');
    const before = await w.keysTaken();
    await wp.keyboard.down('ArrowUp');
    await wp.waitForTimeout(1000);
    await wp.keyboard.up('ArrowUp');
    await wp.keyboard.down('Shift');
    await wp.keyboard.down('ArrowUp');
    await wp.waitForTimeout(1000);
    await wp.keyboard.up('ArrowUp');
    await wp.keyboard.up('Shift');
    await wp.waitForTimeout(200);
    const arrows = await w.keysTaken() - before;
    t.note(`keys in a second's hold: ${JSON.stringify(counts)}; an arrow, then Shift+arrow: ${arrows} in all`);
    // First delay 400 ms, then one every 40 ms: about 17 in a second.
    expect(counts['d-pad'] >= 10 && counts['d-pad'] <= 18, `the d-pad gave ${counts['d-pad']} keys`);
    expect(Math.abs(counts['stick all the way'] - counts['d-pad']) <= 3, 'the stick all the way is not a held key');
    expect(counts['stick at 0.5'] >= 2 && counts['stick at 0.5'] < counts['d-pad'] * 0.6,
           `the stick half way gave ${counts['stick at 0.5']} keys`);
    expect(counts['d-pad and a shoulder'] >= 2.2 * counts['d-pad'],
           `with a shoulder button ${counts['d-pad and a shoulder']} keys`);
    expect(arrows >= 3.2 * counts['d-pad'] * 0.8, `a held arrow and Shift+arrow gave ${arrows} keys`);
    const taken = await w.keysTaken();
    const why = difference(await readCanvas(wp), reference.walk([`up*${taken}`]).frame(taken));
    expect(why === null, why);
  } };
}

function gamepadBackCase() {
  return { name: 'a gamepad\'s Back ends the program; its face buttons give no key', page: WalkingPageSpec,
           run: async (t, page) => {
    const w = new WalkingPage(page);
    await w.restart();
    for (const b of [0, 1, 2, 3]) await w.holdFor(`window.testPad.button(${b}, true)`,
                                                  `window.testPad.button(${b}, false)`, 150);
    expect(await w.keysTaken() === 0, `the face buttons gave ${await w.keysTaken()} keys`);
    await w.page.evaluate(() => window.testPad.button(8, true));
    const end = await waitForEnd(w.page);
    await w.page.evaluate(() => window.testPad.button(8, false));
    expect(end.state === 'ended' && end.exitCode === 0, `state ${end.state}, exit code ${end.exitCode}`);
  } };
}

export function cases({ reference }) {
  return [...keyboardCases(reference), ...wayCases(reference), mouseCase(reference), heldCase(reference),
          gamepadBackCase()];
}
