// The touch pad: on a phone, upright and on its side, it shows by itself,
// the arrows it taps give the frames the keys give, a held arrow repeats,
// and it takes no browser gestures; with a mouse it waits behind its toggle.
import { expect } from '../harness.mjs';
import { difference, pictureRect, readCanvas, waitForEnd, waitForFrameAfter } from '../page_driver.mjs';
import { StepKeys } from '../reference.mjs';

export const title = 'the touch pad';

const PadTaps = [['Walk forward', 'up'], ['Turn left', 'left'], ['Walk back', 'down'], ['Turn right', 'right'],
                 ['Turn right', 'right']];
const PadNames = ['Walk forward', 'Walk back', 'Turn left', 'Turn right', 'Escape'];
export const Phones = [['portrait', { width: 390, height: 844 }], ['landscape', { width: 844, height: 390 }]];

export const phoneContext = (viewport) => ({ viewport, hasTouch: true, isMobile: true });
const button = (page, name) => page.getByRole('button', { name, exact: true });

// Taps the pad's arrows in PadTaps, each after the frame of the one before.
async function tapThePad(page) {
  for (let i = 0; i < PadTaps.length; ++i) {
    await button(page, PadTaps[i][0]).tap();
    await waitForFrameAfter(page, i + 1);
  }
}

// Holds "Walk forward" for `ms` and lets it go, through the DevTools
// protocol's touch events: { taken, held, most }, the keys it gave, how
// long it was held and the most it may give.
async function holdForward(page, cdp, ms, firstDelay, rate) {
  const box = await button(page, 'Walk forward').boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const before = await page.evaluate(() => window.pillars.keysTaken);
  const started = Date.now();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const held = Date.now() - started;  // at least as long as the page saw it held
  await page.waitForTimeout(firstDelay + 2 * rate);  // nothing more comes once it is let go
  const taken = await page.evaluate(() => window.pillars.keysTaken);
  await waitForFrameAfter(page, taken);
  // One key at once, one after the first delay, then one every `rate` ms.
  const most = held < firstDelay ? 1 : 2 + Math.floor((held - firstDelay) / rate);
  return { taken: taken - before, held, most };
}

function phoneCases(reference, shape, viewport) {
  const phone = { contextOptions: phoneContext(viewport) };
  const taps = () => reference.walk(PadTaps.map(([, key]) => key));
  return [
    { name: `${shape} ${viewport.width}x${viewport.height}: the pad shows by itself on a touch screen, ` +
            'its buttons named for what they do', page: phone, run: async (t, p) => {
      for (const name of PadNames) {
        expect(await button(p, name).count() === 1, `there is no one button "${name}"`);
        const box = await button(p, name).boundingBox();
        expect(box && await button(p, name).isVisible(), `"${name}" is not shown`);
        expect(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width &&
               box.y + box.height <= viewport.height, `"${name}" reaches out of the window`);
        expect(box.width >= 44 && box.height >= 44, `"${name}" is ${box.width}x${box.height}, too small for a thumb`);
      }
    } },
    { name: `${shape}: the pad leaves the picture's centre in sight`, page: phone, run: async (t, p) => {
      const picture = await pictureRect(p);
      const x = (picture.left + picture.right) / 2, y = (picture.top + picture.bottom) / 2;
      expect(picture.width >= viewport.width * 0.45, `the picture is only ${picture.width} pixels wide`);
      for (const name of PadNames) {
        const box = await button(p, name).boundingBox();
        expect(!(x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height),
               `"${name}" covers the picture's centre`);
      }
      const top = await p.evaluate(([cx, cy]) => document.elementFromPoint(cx, cy).id, [x, y]);
      expect(top === 'screen', `the picture's centre shows #${top}`);
    } },
    { name: `${shape}: tapping each arrow gives the frame its key gives`, page: phone, run: async (t, p) => {
      for (let i = 0; i < PadTaps.length; ++i) {
        await button(p, PadTaps[i][0]).tap();
        await waitForFrameAfter(p, i + 1);
        const why = difference(await readCanvas(p), taps().frame(i + 1));
        expect(why === null, `after tapping "${PadTaps.slice(0, i + 1).map(([name]) => name).join(', ')}": ${why}`);
      }
    } },
    // Timed against the page's repeat: alone.
    { name: `${shape}: holding an arrow repeats it, after a first delay, until it is let go`, page: phone, alone: true,
      run: async (t, p) => {
      await tapThePad(p);
      const [firstDelay, rate] = await p.evaluate(() =>
        import('./page/touchpad.js').then((pad) => [pad.FirstRepeatMs, pad.RepeatMs]));
      const cdp = await p.context().newCDPSession(p);
      const short = await holdForward(p, cdp, firstDelay / 3, firstDelay, rate);
      expect(short.taken >= 1 && short.taken <= short.most,
             `a hold of ${short.held} ms gave ${short.taken} keys, not 1 to ${short.most}`);
      const long = await holdForward(p, cdp, firstDelay + 20 * rate, firstDelay, rate);
      expect(long.taken >= 3 && long.taken <= long.most,
             `a hold of ${long.held} ms gave ${long.taken} keys (first delay ${firstDelay} ms, then one every ` +
             `${rate} ms: from 3 to ${long.most})`);
      await cdp.detach();
      const taken = PadTaps.length + short.taken + long.taken;
      const walked = reference.walk([...PadTaps.map(([, key]) => key), `up*${short.taken + long.taken}`]);
      const why = difference(await readCanvas(p), walked.frame(taken));
      expect(why === null, `after ${short.taken + long.taken} walks forward: ${why}`);
    } },
    { name: `${shape}: the page fits the window, the pad takes no browser gestures, ` +
            'a swipe on it scrolls nothing', page: phone, run: async (t, p) => {
      // A pinch or a pan that starts on the pad is not the browser's to zoom or scroll with.
      for (const name of PadNames) {
        const gestures = await button(p, name).evaluate((b) => getComputedStyle(b).touchAction);
        expect(gestures === 'none', `"${name}" has touch-action ${gestures}`);
      }
      const box = await button(p, 'Walk back').boundingBox();
      const cdp = await p.context().newCDPSession(p);
      await cdp.send('Input.synthesizeScrollGesture', { x: box.x + box.width / 2, y: box.y + box.height / 2,
                                                         yDistance: -200, gestureSourceType: 'touch' });
      await cdp.detach();
      const view = await p.evaluate(() => ({ x: scrollX, y: scrollY, scale: visualViewport.scale,
                                             height: document.documentElement.scrollHeight, window: innerHeight }));
      expect(view.x === 0 && view.y === 0, `the page scrolled to ${view.x}, ${view.y}`);
      expect(view.scale === 1, `the page is zoomed to ${view.scale}`);
      expect(view.height <= view.window, `the page is ${view.height} pixels high in a window of ${view.window}`);
    } },
    { name: `${shape}: Escape on the pad asks first, and "Leave" ends the program`, page: phone, run: async (t, p) => {
      await button(p, 'Escape').tap();
      await p.getByRole('dialog', { name: 'Leave the walk?' }).waitFor();
      await button(p, 'Leave').tap();
      const end = await waitForEnd(p);
      expect(end.state === 'ended' && end.exitCode === 0, `state ${end.state}, exit code ${end.exitCode}`);
    } },
  ];
}

function mouseCase(reference) {
  return { name: 'with a mouse: the pad behind its toggle works, and stays as chosen across a reload', page: {},
           run: async (t, lp) => {
    const padShown = () => lp.evaluate(() => !document.getElementById('pad').hidden);
    expect(!(await padShown()), 'the pad shows without a touch screen');
    await lp.click('#pad-toggle');
    expect(await padShown(), 'the toggle does not show the pad');
    await button(lp, 'Walk forward').click();
    await waitForFrameAfter(lp, 1);
    const why = difference(await readCanvas(lp), reference.walk(StepKeys).frame(1));
    expect(why === null, why);
    await lp.reload();
    await waitForFrameAfter(lp, 0);
    expect(await padShown(), 'after a reload the pad is gone');
    await lp.click('#pad-toggle');
    expect(!(await padShown()), 'the toggle does not hide the pad');
  } };
}

export function cases({ reference }) {
  return [...Phones.flatMap(([shape, viewport]) => phoneCases(reference, shape, viewport)), mouseCase(reference)];
}
