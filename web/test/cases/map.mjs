// The map panel: hidden (and not drawn) at first; shown, beside the
// picture, the map pillars-snap --map draws for every frame, in the same
// font (the page's own DejaVu Sans, whatever fonts the machine has, fetched
// once the map is shown); F2 shows and hides it and is no key.
import { expect } from '../harness.mjs';
import {
  SnapKeyToBrowser, WaitMs, Width, box, difference, pictureRect, readCanvas, readMap, regionDistance,
  waitForFrameAfter,
} from '../page_driver.mjs';

export const title = 'the map';

// A map drawn with canvas 2D against pillars-snap's, drawn with cairo, cell
// by cell of a 16x12 grid. Measured: at most 3.4 apart for the frames
// below. The maps of one frame and the next are 1.2 to 20 apart (a step
// moves little), so each map must also have changed with its frame.
const MapTolerance = 6;
export const WalkKeys = ['up', 'up', 'right', 'right', 'up', 'left', 'down', 'down'];
export const MapContext = { viewport: { width: 1280, height: 800 }, acceptDownloads: true };

export const mapWalk = (reference) => reference.walk(WalkKeys, { map: true });

// The map's font files that the page has fetched.
const MapFontFiles = ['fonts/DejaVuSans.ttf', 'fonts/DejaVuSans-Bold.ttf'];
const fontsFetched = (page) => page.evaluate((files) => performance.getEntriesByType('resource')
  .map((e) => new URL(e.name).pathname).filter((name) => files.some((file) => name.endsWith(`/${file}`))),
                                            MapFontFiles);

const mapState = (page) => page.evaluate(() => ({
  shown: window.pillars.mapShown, frame: window.pillars.mapFrame, drawn: window.pillars.mapsDrawn,
  keys: window.pillars.keysTaken, hidden: document.getElementById('map').hidden }));

// How far the page's map, once it is frame n's, is from pillars-snap's.
async function mapFor(page, reference, n) {
  await page.waitForFunction((k) => window.pillars.mapFrame === k, n, { timeout: WaitMs });
  const { rgba, width } = await readMap(page);
  return regionDistance(rgba, width, mapWalk(reference).map(n), Width, [16, 12]);
}

// "Map" pressed on a page showing its first frame, and its first map drawn.
export async function showMap(page) {
  await page.click('#map-toggle');
  await page.waitForFunction(() => window.pillars.mapFrame === 0, null, { timeout: WaitMs });
  await page.focus('#screen');
}

// The walk the map cases take, on a fresh page (MapContext) with the map
// shown: WalkKeys. With `whole`, then as the hiding case goes on: the map
// hidden, Left and Right, F2 twice. Gives the frames the page showed (the
// first frame's too).
export async function walkTheMap(page, { whole = false } = {}) {
  const shown = [await readCanvas(page)];
  await showMap(page);
  for (let i = 0; i < WalkKeys.length; ++i) {
    await page.keyboard.press(SnapKeyToBrowser[WalkKeys[i]]);
    await waitForFrameAfter(page, i + 1);
    await page.waitForFunction((k) => window.pillars.mapFrame === k, i + 1, { timeout: WaitMs });
    shown.push(await readCanvas(page));
  }
  if (!whole) return shown;
  await page.click('#map-toggle');
  await page.focus('#screen');
  for (const [i, key] of ['ArrowLeft', 'ArrowRight'].entries()) {
    await page.keyboard.press(key);
    await waitForFrameAfter(page, WalkKeys.length + 1 + i);
    shown.push(await readCanvas(page));
  }
  await page.keyboard.press('F2');
  await page.waitForFunction((n) => window.pillars.mapFrame === n, WalkKeys.length + 2, { timeout: WaitMs });
  await page.keyboard.press('F2');
  return shown;
}

export function cases({ reference }) {
  return [
    { name: 'the map panel is hidden at first, and no map is made for it', page: { contextOptions: MapContext },
      run: async (t, mp) => {
      const state = await mapState(mp);
      expect(!state.shown && state.hidden && state.drawn === 0, `the map: ${JSON.stringify(state)}`);
      const fetched = await fontsFetched(mp);
      expect(fetched.length === 0, `the page fetched the map's font: ${fetched.join(', ')}`);
    } },
    { name: '"Map" shows the map of the frame on show beside the picture (1280x800), as pillars-snap draws it',
      page: { contextOptions: MapContext }, run: async (t, mp) => {
        await mp.click('#map-toggle');
        const expanded = await mp.evaluate(() => document.getElementById('map-toggle').getAttribute('aria-expanded'));
        expect(expanded === 'true', `the button says aria-expanded=${expanded}`);
        const distance = await mapFor(mp, reference, 0);
        expect(distance <= MapTolerance,
               `the map is ${distance.toFixed(1)} from pillars-snap's (tolerance ${MapTolerance})`);
        const screenBox = await pictureRect(mp), mapBox = await box(mp, 'map');
        expect(mapBox.left >= screenBox.right - 1,
               `the map (x ${mapBox.left}) is not right of the picture (to ${screenBox.right})`);
        expect(mapBox.top < screenBox.bottom && mapBox.bottom > screenBox.top, 'the map is not beside the picture');
        expect(mapBox.right <= 1280 && mapBox.bottom <= 800, 'the map reaches past the window');
        expect(screenBox.width >= 600, `the picture is only ${screenBox.width} pixels wide beside the map`);
        t.note(`map against pillars-snap's at the start: ${distance.toFixed(1)}`);
      } },
    { name: 'the map is drawn in the page\'s own DejaVu Sans, both faces loaded from fonts/',
      page: { contextOptions: MapContext }, run: async (t, mp) => {
        await showMap(mp);
        const faces = await mp.evaluate(() => [...document.fonts]
          .filter((face) => face.family.replace(/"/g, '') === 'Pillars DejaVu Sans')
          .map((face) => `${face.weight} ${face.status}`).sort());
        expect(faces.join(', ') === '400 loaded, 700 loaded', `the map's faces: ${faces.join(', ')}`);
        const fetched = await fontsFetched(mp);
        expect(MapFontFiles.every((file) => fetched.some((name) => name.endsWith(`/${file}`))),
               `the page fetched ${fetched.join(', ')}`);
      } },
    { name: 'the map follows every frame', page: { contextOptions: MapContext }, run: async (t, mp) => {
      await showMap(mp);
      let most = 0;
      let last = (await readMap(mp)).rgba;
      for (let i = 0; i < WalkKeys.length; ++i) {
        await mp.keyboard.press(SnapKeyToBrowser[WalkKeys[i]]);
        await waitForFrameAfter(mp, i + 1);
        const why = difference(await readCanvas(mp), mapWalk(reference).frame(i + 1));
        expect(why === null, `frame ${i + 1}: ${why}`);
        const distance = await mapFor(mp, reference, i + 1);
        most = Math.max(most, distance);
        expect(distance <= MapTolerance, `map ${i + 1} is ${distance.toFixed(1)} from pillars-snap's`);
        const map = (await readMap(mp)).rgba;
        expect(!map.equals(last), `the map did not change with frame ${i + 1}`);
        last = map;
      }
      const state = await mapState(mp);
      expect(state.drawn === WalkKeys.length + 1, `${state.drawn} maps made for ${WalkKeys.length + 1} frames`);
      t.note(`maps against pillars-snap's: at most ${most.toFixed(1)}`);
    } },
    { name: 'hidden again, no map is made; F2 shows it with the map of the frame on show, and is no key',
      page: { contextOptions: MapContext }, run: async (t, mp) => {
        await walkTheMap(mp);
        await mp.click('#map-toggle');
        await mp.focus('#screen');
        const before = await mapState(mp);
        expect(!before.shown && before.hidden, 'the map is still shown');
        for (const [i, key] of ['ArrowLeft', 'ArrowRight'].entries()) {
          await mp.keyboard.press(key);
          await waitForFrameAfter(mp, WalkKeys.length + 1 + i);
        }
        let state = await mapState(mp);
        expect(state.drawn === before.drawn, `${state.drawn - before.drawn} maps made while hidden`);
        await mp.keyboard.press('F2');
        await mp.waitForFunction((n) => window.pillars.mapFrame === n, WalkKeys.length + 2, { timeout: WaitMs });
        state = await mapState(mp);
        expect(state.shown && state.keys === WalkKeys.length + 2, `after F2: ${JSON.stringify(state)}`);
        await mp.keyboard.press('F2');
        state = await mapState(mp);
        expect(!state.shown && state.keys === WalkKeys.length + 2, `after F2 again: ${JSON.stringify(state)}`);
      } },
  ];
}
