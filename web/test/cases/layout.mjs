// The layout with the pad, on phones and in windows: the map below the
// picture on a phone, no control over another or over the picture, Escape
// well away from the arrows, and the help for the pad (in words for touch
// on a touch screen). Every size in every state: cases/states.mjs.
import { expect } from '../harness.mjs';
import { WaitMs, accessibilityProblems, box, overlaps, pictureRect } from '../page_driver.mjs';
import { phoneContext } from './touch.mjs';

export const title = 'the layout with the pad';

// Every control on show: its name and the part of it in sight (a panel
// that scrolls shows only part of what it holds).
const controlBoxes = (p) => p.evaluate(() => [...document.querySelectorAll('button, input, select')]
    .filter((e) => e.checkVisibility && e.checkVisibility())
    .map((e) => {
      const r = e.getBoundingClientRect();
      const seen = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      for (let up = e.parentElement; up; up = up.parentElement) {
        if (getComputedStyle(up).overflowY === 'visible') continue;
        const clip = up.getBoundingClientRect();
        seen.left = Math.max(seen.left, clip.left);
        seen.top = Math.max(seen.top, clip.top);
        seen.right = Math.min(seen.right, clip.right);
        seen.bottom = Math.min(seen.bottom, clip.bottom);
      }
      return { name: e.getAttribute('aria-label') || e.textContent.trim(), ...seen };
    })
    .filter((c) => c.right - c.left > 0.5 && c.bottom - c.top > 0.5));
const gap = (a, b) => Math.hypot(Math.max(0, a.left - b.right, b.left - a.right),
                                 Math.max(0, a.top - b.bottom, b.top - a.bottom));
const Arrows = ['Walk forward', 'Walk back', 'Turn left', 'Turn right'];

const Layouts = [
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

const phoneMapCase = {
  name: '390x844 with the pad: the map below the picture, everything in the window, axe-core finds nothing',
  page: { contextOptions: phoneContext({ width: 390, height: 844 }) },
  run: async (t, np) => {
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
    const problems = await accessibilityProblems(np, 'the phone with its map', t.note);
    expect(problems === '', problems);
  },
};

// Nothing of the map between the picture and an arrow beside it.
async function expectNothingBetween(p, picture, arrows) {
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

async function expectLegendReadable(p, viewport, what, note) {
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
  const problems = await accessibilityProblems(p, `${what}`, note);
  expect(problems === '', problems);
}

function layoutCase({ what, viewport, phone, pad, map, legend, flanked }) {
  return {
    name: `${what}: no control over another or over the picture, Escape well away from the arrows, ` +
          (flanked ? 'the buttons beside the picture, not the map, ' : '') + 'the help for the pad' +
          (legend ? ', the legend readable' : ''),
    page: { contextOptions: { viewport, hasTouch: Boolean(phone), isMobile: Boolean(phone) } },
    run: async (t, p) => {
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
      if (flanked) await expectNothingBetween(p, picture, arrows);
      // The help, shown over the picture: the pad's buttons, and on a
      // touch screen no word of keys or mice.
      await press('#help-toggle');
      const help = await p.evaluate(() => Object.fromEntries([...document.querySelectorAll('#help ul')]
          .map((e) => [e.className, e.checkVisibility() ? e.innerText : ''])));
      await press('#help-toggle');
      expect(help['help-touch'].includes('hold one to keep going'), `the help for the pad says "${help['help-touch']}"`);
      if (phone) {
        for (const word of ['F2', 'drop', 'pillars-snap', 'arrow keys', 'Click'])
          expect(!(help['help-touch'] + help['help-keys']).includes(word), `the help for touch says "${word}"`);
      } else {
        expect(help['help-keys'].includes('F2'), 'with a mouse, the help does not give the keys');
      }
      if (legend) await expectLegendReadable(p, viewport, what, t.note);
    },
  };
}

export function cases() {
  return [phoneMapCase, ...Layouts.map(layoutCase)];
}
