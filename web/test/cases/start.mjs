// The page's start and its frames against pillars-snap's: the first frame,
// each step of a walk, Escape and a new start, both builds, and the data
// files missing or short.
import { expect } from '../harness.mjs';
import {
  Height, SnapKeyToBrowser, Width, difference, pressKeys, readCanvas, waitForEnd, waitForFrameAfter,
} from '../page_driver.mjs';
import { StepKeys } from '../reference.mjs';

export const title = 'the start and the frames against pillars-snap';

// The program's own report of a refused file operation.
const ReportLine = /^Runtime error (\d+) at 0x([0-9A-F]{8})$/;

// The page without one of its data files (`name`, a data set): what it
// ends with, what pillars-snap printed, and the report's line on the page.
async function runtimeReport(t, name) {
  const native = t.world.reference.run(name, 'esc');
  const nativeFirst = native.stdout.split('\n')[0];
  expect(ReportLine.test(nativeFirst), `pillars-snap printed "${native.stdout}"`);
  const p = await t.open(`/${name}/`, { absent: [name === 'no-pal' ? '3.pal' : 'texlib3.raw'] });
  const end = await waitForEnd(p);
  const match = ReportLine.exec(end.console.split('\n')[0]);
  expect(match, `the console shows "${end.console}"`);
  return { native, nativeFirst, end, match };
}

function frameCases(reference) {
  const steps = () => reference.walk(StepKeys);
  return [
    { name: 'pillars-snap frames differ from key to key (the keys move the view)', run: async () => {
      for (let i = 1; i <= StepKeys.length; ++i)
        expect(difference(steps().frame(i), steps().frame(i - 1)) !== null, `frames ${i - 1} and ${i} are the same`);
    } },
    { name: 'the first frame is pillars-snap\'s first frame', page: {}, run: async (t, page) => {
      const why = difference(await readCanvas(page), steps().frame(0));
      expect(why === null, why);
    } },
    { name: 'the canvas is 640x480, scaled to fit with nearest-neighbour pixels', page: {}, run: async (t, page) => {
      const look = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const style = getComputedStyle(canvas);
        const box = canvas.getBoundingClientRect();
        return { width: canvas.width, height: canvas.height, rendering: style.imageRendering, fit: style.objectFit,
                 boxWidth: box.width, boxHeight: box.height, right: box.right, bottom: box.bottom,
                 viewWidth: innerWidth, viewHeight: innerHeight };
      });
      expect(look.width === Width && look.height === Height, `the canvas is ${look.width}x${look.height}`);
      expect(look.rendering === 'pixelated', `image-rendering is ${look.rendering}`);
      expect(look.fit === 'contain', `object-fit is ${look.fit}`);
      expect(look.right <= look.viewWidth && look.bottom <= look.viewHeight, 'the canvas reaches past the window');
      expect(look.boxWidth > Width || look.boxHeight > Height, 'the screen is not scaled up to the window');
    } },
    // Each step on a page of its own, the keys before it pressed one at a
    // time, each after the frame of the one before.
    ...StepKeys.map((key, i) => ({
      name: `frame ${i + 1}, after "${StepKeys.slice(0, i + 1).join(' ')}", is pillars-snap's`, page: {},
      run: async (t, page) => {
        await pressKeys(page, StepKeys.slice(0, i));
        await page.keyboard.press(SnapKeyToBrowser[key]);
        await waitForFrameAfter(page, i + 1);
        const why = difference(await readCanvas(page), steps().frame(i + 1));
        expect(why === null, why);
      },
    })),
  ];
}

function endAndRestartCases(reference) {
  const steps = () => reference.walk(StepKeys);
  return [
    { name: 'Escape ends the program at once; the page says so, offers a new start and keeps the last frame',
      page: {}, run: async (t, page) => {
      const last = await readCanvas(page);
      await page.keyboard.press('Escape');
      const end = await waitForEnd(page);
      expect(end.state === 'ended' && end.exitCode === 0, `state ${end.state}, exit code ${end.exitCode}`);
      expect(/exit code 0\b/.test(end.status), `the status says "${end.status}"`);
      expect(end.restartShown, 'there is no button to start again');
      const why = difference(await readCanvas(page), last);
      expect(why === null, `the canvas after the end is not the last frame: ${why}`);
    } },
    { name: 'starting again gives a fresh program and its first frame', page: {}, run: async (t, page) => {
      await page.keyboard.press('Escape');
      await waitForEnd(page);
      await page.click('#restart');
      await waitForFrameAfter(page, 0);
      const runs = await page.evaluate(() => window.pillars.runs);
      expect(runs === 2, `${runs} runs`);
      let why = difference(await readCanvas(page), steps().frame(0));
      expect(why === null, why);
      await page.keyboard.press('ArrowUp');
      await waitForFrameAfter(page, 1);
      why = difference(await readCanvas(page), steps().frame(1));
      expect(why === null, `after up: ${why}`);
    } },
  ];
}

function buildCases(reference) {
  const steps = () => reference.walk(StepKeys);
  return [
    { name: 'the page runs the SIMD build where the browser has WebAssembly SIMD', page: {}, run: async (t, page) => {
      const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
      expect(loaded.some((name) => name.endsWith('/pillars.wasm')) &&
             !loaded.some((name) => name.includes('pillars-plain')), `the page loaded ${loaded.join(', ')}`);
    } },
    // The build for browsers without WebAssembly SIMD draws the same frames.
    { name: 'the build without SIMD (?build=plain) draws pillars-snap\'s frames', page: { where: '/full/?build=plain' },
      run: async (t, plain) => {
      let why = difference(await readCanvas(plain), steps().frame(0));
      for (let i = 0; i < StepKeys.length && why === null; ++i) {
        await plain.keyboard.press(SnapKeyToBrowser[StepKeys[i]]);
        await waitForFrameAfter(plain, i + 1);
        why = difference(await readCanvas(plain), steps().frame(i + 1));
        if (why !== null) why = `frame ${i + 1}: ${why}`;
      }
      expect(why === null, why);
      const loaded = await plain.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
      expect(loaded.some((name) => name.endsWith('/pillars-plain.wasm')) &&
             !loaded.some((name) => name.endsWith('/pillars.wasm')), `the page loaded ${loaded.join(', ')}`);
    } },
  ];
}

// A missing data file: the program's own report, as pillars-snap prints it.
function dataFileCases(reference) {
  return [
    ...['no-texlib', 'no-pal'].map((name) => ({
      name: `${name}: the page shows the program's runtime error and its exit code`, run: async (t) => {
        const { native, nativeFirst, end, match } = await runtimeReport(t, name);
        expect(end.state === 'ended' && end.exitCode === native.code,
               `state ${end.state}, exit code ${end.exitCode}; pillars-snap's is ${native.code}`);
        expect(new RegExp(`exit code ${native.code}\\b`).test(end.status), `the status says "${end.status}"`);
        expect(match[1] === ReportLine.exec(nativeFirst)[1],
               `runtime error ${match[1]}; pillars-snap reports "${nativeFirst}"`);
        expect(Number.parseInt(match[2], 16) !== 0, 'the report names no code address');
        expect(end.restartShown, 'there is no button to start again');
        const missing = name === 'no-pal' ? '3.pal is missing' : 'texlib3.raw is missing';
        expect(end.explained === "that was the program's report of a refused file operation (error 2: file not " +
                                 `found)\n${missing}`, `under the console the page says "${end.explained}"`);
      },
    })),
    { name: 'the two reports name two different places in the code', run: async (t) => {
      const addresses = {};
      for (const name of ['no-texlib', 'no-pal']) addresses[name] = (await runtimeReport(t, name)).match[2];
      expect(addresses['no-texlib'] && addresses['no-pal'], 'a report is missing');
      expect(addresses['no-texlib'] !== addresses['no-pal'], `both name 0x${addresses['no-pal']}`);
    } },
    { name: 'short-texlib: the page shows the program\'s own lines, exactly as pillars-snap prints them',
      run: async (t) => {
        const native = reference.run('short-texlib', 'esc');
        expect(native.code !== 0 && native.stdout.length > 0, `pillars-snap: ${native.code}, "${native.stdout}"`);
        const p = await t.open('/short-texlib/');
        const end = await waitForEnd(p);
        expect(end.exitCode === native.code, `exit code ${end.exitCode}; pillars-snap's is ${native.code}`);
        expect(end.console === native.stdout,
               `the console shows\n${end.console}\npillars-snap printed\n${native.stdout}`);
      } },
  ];
}

export function cases({ reference }) {
  return [...frameCases(reference), ...endAndRestartCases(reference), ...buildCases(reference),
          ...dataFileCases(reference)];
}
