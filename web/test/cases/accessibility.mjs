// Accessibility: the screen takes the keyboard focus and has a text
// alternative, and axe-core finds nothing serious or critical on the page
// running, ended, with its map, and on a phone.
import { expect } from '../harness.mjs';
import { accessibilityProblems, waitForEnd } from '../page_driver.mjs';
import { MapContext, walkTheMap } from './map.mjs';
import { Phones, phoneContext } from './touch.mjs';

export const title = 'accessibility';

const [, upright] = Phones.find(([shape]) => shape === 'portrait');

export function cases() {
  return [
    { name: 'the screen has the keyboard focus and a text alternative', page: {}, run: async (t, page) => {
      const screen = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        return { focused: document.activeElement === canvas, label: canvas.getAttribute('aria-label') || '' };
      });
      expect(screen.focused, 'the canvas does not have the focus');
      expect(screen.label.length > 0, 'the canvas has no text alternative');
    } },
    { name: 'axe-core finds nothing serious or critical on the running page', page: {}, run: async (t, page) => {
      const problems = await accessibilityProblems(page, 'the running page', t.note);
      expect(problems === '', problems);
    } },
    { name: 'axe-core finds nothing serious or critical on the ended page', page: {}, run: async (t, page) => {
      await page.keyboard.press('Escape');
      await waitForEnd(page);
      const problems = await accessibilityProblems(page, 'the ended page', t.note);
      expect(problems === '', problems);
      const disabled = await page.evaluate(() => document.getElementById('save-picture').disabled);
      expect(!disabled, 'the picture button is not offered for the last frame');
    } },
    { name: 'axe-core finds nothing serious or critical with the map panel shown', page: { contextOptions: MapContext },
      run: async (t, mp) => {
      await walkTheMap(mp);
      const problems = await accessibilityProblems(mp, 'the page with its map', t.note);
      expect(problems === '', problems);
      const label = await mp.evaluate(() => document.getElementById('map').getAttribute('aria-label'));
      expect(/in the room/.test(label), `the map's text alternative is "${label}"`);
    } },
    { name: 'axe-core finds nothing serious or critical on the phone', page: { contextOptions: phoneContext(upright) },
      run: async (t, p) => {
      const problems = await accessibilityProblems(p, 'the phone', t.note);
      expect(problems === '', problems);
    } },
  ];
}
