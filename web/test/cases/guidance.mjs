// What the page tells a person: F1 and "Help" show every key and button
// over the picture until the next key (which only closes them, an Escape
// too); a hint under the picture names the keys for the first seconds; a
// save that fails says why under the picture; "Full screen" where the
// browser has it; and the page's words for the input it has, tap on touch
// and click with a mouse.
import { expect } from '../harness.mjs';
import { accessibilityProblems, difference, readCanvas, waitForFrameAfter } from '../page_driver.mjs';
import { phoneContext } from './touch.mjs';

export const title = 'help, hints and the words of the page';

const Touch = { contextOptions: phoneContext({ width: 390, height: 844 }) };
const shown = (page, id) => page.evaluate((which) => document.getElementById(which).checkVisibility(), id);

// Where a line of the page is, against the picture: { text, shown, below }.
const lineUnderPicture = (page, id) => page.evaluate((which) => {
  const line = document.getElementById(which);
  const p = window.pillars.picture();
  return { text: line.textContent, shown: line.checkVisibility(),
           below: line.getBoundingClientRect().top >= p.top + p.height - 1 };
}, id);

function helpCases(reference) {
  return [
    { name: 'F1 shows the keys over the picture until the next key, which only closes them', page: {},
      run: async (t, page) => {
        await page.keyboard.press('F1');
        expect(await shown(page, 'help'), 'F1 did not show the help');
        const over = await page.evaluate(() => {
          const p = window.pillars.picture();
          return document.elementFromPoint(p.left + p.width / 2, p.top + p.height / 2).closest('#help') !== null;
        });
        expect(over, 'the help is not over the picture');
        const words = await page.innerText('#help');
        expect(['F1', 'F2', 'Home', 'Escape'].every((key) => words.includes(key)), `the help says "${words}"`);
        await page.keyboard.press('ArrowUp');
        await page.waitForTimeout(200);
        const keys = await page.evaluate(() => window.pillars.keysTaken);
        expect(!(await shown(page, 'help')) && keys === 0, `the key that closed the help walked (${keys} keys)`);
        await page.keyboard.press('ArrowUp');
        await waitForFrameAfter(page, 1);
        const why = difference(await readCanvas(page), reference.walk(['up']).frame(1));
        expect(why === null, `the next key is not the program's: ${why}`);
      } },
    { name: '"Help" shows them too; Escape closes them and the walk goes on', page: {}, run: async (t, page) => {
      await page.click('#help-toggle');
      expect(await shown(page, 'help'), '"Help" did not show the help');
      await page.focus('#screen');
      await page.keyboard.press('Escape');
      await page.waitForTimeout(200);
      const state = await page.evaluate(() => window.pillars.state);
      expect(!(await shown(page, 'help')) && state === 'running', `after Escape: ${state}`);
    } },
    { name: 'on a touch screen a tap on the help closes it; axe-core finds nothing serious with it shown',
      page: Touch, run: async (t, page) => {
        await page.tap('#help-toggle');
        expect(await page.innerText('#help .help-touch') !== '', 'the help for the pad is not shown');
        const problems = await accessibilityProblems(page, 'the help', t.note);
        expect(problems === '', problems);
        await page.tap('#help');
        expect(!(await shown(page, 'help')), 'a tap did not close the help');
      } },
  ];
}

const GuidanceCases = [
  { name: '"Full screen" puts the page on the whole screen, and takes it back', page: {}, run: async (t, page) => {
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
  // Timed against the hint's seconds: alone.
  { name: 'with a mouse, the hint under the picture names the keys and "F1 help" for a few seconds; words say click',
    page: {}, alone: true, run: async (t, page) => {
      const hintMs = await page.evaluate(() => import('./page/help.js').then((help) => help.HintMs));
      const hint = await lineUnderPicture(page, 'hint');
      expect(hint.shown && hint.below && hint.text.includes('F1 help') && hint.text.includes('Home'),
             JSON.stringify(hint));
      expect(/Click a slot/.test(await page.textContent('.pictures-about')), 'the page does not say "Click a slot"');
      await page.waitForTimeout(hintMs + 300);
      expect(!(await shown(page, 'hint')), `the hint is still there after ${hintMs + 300} ms`);
    } },
  { name: 'on a touch screen the hint and the words speak of taps, until a mouse is used', page: Touch,
    run: async (t, page) => {
      const hint = await page.textContent('#hint');
      expect(/Hold an arrow/.test(hint) && /Help/.test(hint) && !/click/i.test(hint), `the hint says "${hint}"`);
      expect(/Tap a slot/.test(await page.textContent('.pictures-about')), 'the page does not say "Tap a slot"');
      await page.mouse.click(5, 5);
      await page.waitForTimeout(100);
      expect(/Click a slot/.test(await page.textContent('.pictures-about')), 'after a mouse click it still says tap');
    } },
  { name: 'a save that fails says why, under the picture', page: {}, run: async (t, page) => {
    await page.evaluate(() => { URL.createObjectURL = () => { throw new Error('no room for it'); }; });
    for (const [id, what] of [['#save-picture', 'The picture'], ['#save-walk', 'The walk']]) {
      await page.click(id);
      await page.waitForFunction((w) => document.getElementById('saved').textContent.startsWith(w), what);
      const said = await lineUnderPicture(page, 'saved');
      expect(said.text === `${what} was not saved: no room for it` && said.shown && said.below, JSON.stringify(said));
    }
  } },
];

export function cases(world) {
  return [...helpCases(world.reference), ...GuidanceCases];
}
