// The panels: "Your pictures", the map, its legend, the help and the Level
// panel each show and hide with their button, aria-expanded saying which,
// and closed give the picture its room back; on a desktop, where "Your
// pictures" once left the picture a strip until a reload, and on a phone,
// where a panel opened in the scrolling panel under the picture is brought
// into sight there (a tap that seemed to do nothing, before).
import { expect } from '../harness.mjs';
import { sizeContext } from './states.mjs';

export const title = 'the panels that show and hide';

const Panels = [
  { what: '"Your pictures"', button: 'choose-pictures', panel: 'pictures' },
  { what: 'the map', button: 'map-toggle', panel: 'map-box' },
  { what: 'the legend', button: 'legend-toggle', panel: 'map-legend', needs: 'map-toggle' },
  { what: 'the help', button: 'help-toggle', panel: 'help' },
  { what: 'the Level panel', button: 'level-toggle', panel: 'level-panel' },
];
const Windows = [{ width: 1280, height: 800 }, { width: 390, height: 844, touch: true },
                 { width: 360, height: 640, touch: true }];

function panelCase(size, { what, button, panel, needs }) {
  return {
    name: `${size.width}x${size.height}: ${what} shows and hides with its button, aria-expanded says which, and ` +
          'closed gives the picture its room back',
    page: { contextOptions: sizeContext(size) },
    run: async (t, page) => {
      page.on('filechooser', (chooser) => chooser.setFiles([]));  // "Your pictures" asks for them at first
      const press = async (id) => {
        await (size.touch ? page.tap(`#${id}`) : page.click(`#${id}`));
        await page.waitForTimeout(120);  // the resize observers
      };
      const look = () => page.evaluate(([b, p]) => ({
        shown: document.getElementById(p).checkVisibility(),
        expanded: document.getElementById(b).getAttribute('aria-expanded'),
        picture: window.pillars.picture(),
        // The opened panel's top in sight: in the window, and in the
        // scrolling panel under the picture when it lies in that.
        inSight: (() => {
          const element = document.getElementById(p), top = element.getBoundingClientRect().top;
          const holder = document.getElementById('panel');
          const frame = holder.contains(element) ? holder.getBoundingClientRect()
                                                 : { top: 0, bottom: window.innerHeight };
          return top >= Math.max(frame.top, 0) - 1 && top <= Math.min(frame.bottom, window.innerHeight) - 24;
        })(),
      }), [button, panel]);
      if (needs) await press(needs);
      const before = await look();
      expect(!before.shown && before.expanded === 'false', `${what} is shown at first (${JSON.stringify(before)})`);
      await press(button);
      const open = await look();
      expect(open.shown && open.expanded === 'true', `${what} did not open (aria-expanded ${open.expanded})`);
      expect(open.inSight, `${what} opened out of sight`);
      await press(button);
      const after = await look();
      expect(!after.shown && after.expanded === 'false', `${what} did not close (aria-expanded ${after.expanded})`);
      const [b, a] = [before.picture, after.picture];
      expect(Math.abs(a.width - b.width) < 1 && Math.abs(a.height - b.height) < 1,
             `the picture was ${b.width}x${b.height} and is ${a.width}x${a.height} with ${what} closed`);
    },
  };
}

export function cases() {
  return Windows.flatMap((size) => Panels.map((p) => panelCase(size, p)));
}
