// The sizing: the picture fills the window with its 4:3 shape, drawn at a
// whole-number step and smoothly scaled (every frame pixel as wide as
// every other), or with "Whole pixels" at the largest whole step; the
// choice stays across a reload.
import { decodePng } from '../png.mjs';
import { expect } from '../harness.mjs';
import { Height, Width, box, difference, pictureRect, readCanvas, waitForFrameAfter } from '../page_driver.mjs';
import { StepKeys } from '../reference.mjs';

export const title = 'the sizing';

const Sizes = [
  { viewport: { width: 1280, height: 1200 }, scale: 2 },  // first: the program's own frame
  { viewport: { width: 896, height: 900 }, scale: 1.4 },
  { viewport: { width: 800, height: 600 } },
  { viewport: { width: 1266, height: 740 } },
  { viewport: { width: 390, height: 844 }, phone: true },
  { viewport: { width: 700, height: 1000 }, scale: 700 / 640 },
];
// Each case's page starts in a window of the first size. The cases that
// give the page a moment to redraw at a new size run alone.
const SizingContext = { viewport: Sizes[0].viewport };

// The picture as the screen shows it: the window's pixels there.
async function shownPixels(p) {
  await p.evaluate(() => document.activeElement && document.activeElement.blur());  // no focus ring over it
  const r = await pictureRect(p);
  return decodePng(await p.screenshot({ clip: { x: r.left, y: r.top, width: r.width, height: r.height } }));
}

// A test picture in the screen canvas, shown anew (the view is redrawn
// when its size changes): in the top half a lit column every 4th, in the
// bottom half a lit row every 4th.
async function showStripes(p, viewport) {
  await p.evaluate(() => {
    const canvas = document.getElementById('screen');
    const image = new ImageData(640, 480);
    for (let y = 0; y < 480; ++y)
      for (let x = 0; x < 640; ++x) {
        const lit = y < 240 ? x % 4 === 0 : y % 4 === 0;
        image.data.set(lit ? [255, 255, 255, 255] : [0, 0, 0, 255], (y * 640 + x) * 4);
      }
    canvas.getContext('2d').putImageData(image, 0, 0);
  });
  await p.setViewportSize({ width: viewport.width + 1, height: viewport.height + 1 });
  await p.waitForTimeout(100);
  await p.setViewportSize(viewport);
  await p.waitForTimeout(100);
}

// How wide each lit stripe is along a line of the shown picture: the sum
// of its pixels' light (a pixel half lit counts a half), and how many
// pixels it touches.
function stripes(png, horizontal, at, from, to) {
  const out = [];
  let run = null;
  for (let i = from; i < to; ++i) {
    const x = horizontal ? i : at, y = horizontal ? at : i;
    const v = png.rgba[(y * png.width + x) * 4 + 1] / 255;
    if (v > 0.03) {
      if (!run) run = { width: 0, pixels: 0 };
      run.width += v;
      run.pixels++;
    } else if (run) {
      out.push(run);
      run = null;
    }
  }
  return out.slice(1, -1);  // whole stripes only
}

// At twice the size: the step itself is shown, each pixel a 2x2 block.
async function expectBlocks(sp, shown) {
  const png = await shownPixels(sp);
  const frame = await readCanvas(sp);
  const blocks = Buffer.alloc(png.rgba.length);
  for (let y = 0; y < png.height; ++y)
    for (let x = 0; x < png.width; ++x)
      frame.copy(blocks, (y * png.width + x) * 4, ((y >> 1) * Width + (x >> 1)) * 4,
                 ((y >> 1) * Width + (x >> 1)) * 4 + 4);
  expect(png.width === 1280 && png.height === 960, `the screenshot is ${png.width}x${png.height}`);
  let most = 0, first = -1;
  for (let i = 0; i < png.rgba.length; ++i) {
    if ((i & 3) === 3 || png.rgba[i] === blocks[i]) continue;
    most = Math.max(most, Math.abs(png.rgba[i] - blocks[i]));
    if (first < 0) first = i >> 2;
  }
  expect(most === 0, `the shown picture is up to ${most} away from the frame in 2x2 blocks, first at ` +
                     `x=${first % png.width} y=${Math.floor(first / png.width)} of ${JSON.stringify(shown)}`);
}

// At a scale between whole numbers: every lit stripe as wide as the scale,
// smeared over few pixels; with whole numbers only, the largest whole
// step, every stripe one pixel by itself. What was measured goes to
// `note(text)`.
async function expectEvenStripes(sp, viewport, scale, note) {
  await showStripes(sp, viewport);
  const png = await shownPixels(sp);
  const columns = stripes(png, true, Math.floor(png.height / 4), 0, png.width);
  const rows = stripes(png, false, Math.floor(png.width / 2), Math.ceil(png.height / 2) + 2, png.height);
  const wide = 4 * scale;  // a lit stripe every 4 frame pixels
  expect(columns.length >= Width / 4 - 4 && rows.length >= Height / 8 - 4,
         `${columns.length} columns and ${rows.length} rows found`);
  for (const [what, found] of [['column', columns], ['row', rows]]) {
    const widths = found.map((r) => r.width);
    const [least, most] = [Math.min(...widths), Math.max(...widths)];
    // Measured: 1.18 to 1.56 at 1.4x (the browser's bilinear filter is not
    // an exact area average); a nearest-neighbour scale gives 1 and 2.
    expect(least >= scale - 0.3 && most <= scale + 0.3,
           `a lit ${what} is from ${least.toFixed(2)} to ${most.toFixed(2)} pixels wide, not ${scale.toFixed(2)}`);
    const spread = Math.max(...found.map((r) => r.pixels));
    expect(spread <= Math.ceil(scale) + 1, `a lit ${what} is smeared over ${spread} pixels`);
    note(`${viewport.width}x${viewport.height}: lit ${what}s ${least.toFixed(2)} to ` +
                `${most.toFixed(2)} pixels wide (${wide.toFixed(1)} apart), over at most ${spread} pixels`);
  }
  await sp.click('#whole-toggle');
  await showStripes(sp, viewport);
  const whole = await sp.evaluate(() => window.pillars.picture());
  const step = Math.max(1, Math.floor(scale + 1e-9));
  expect(whole.whole && whole.step === step && whole.devicePixels.join() === `${Width * step},${Height * step}`,
         `with whole numbers only the picture is ${JSON.stringify(whole)}`);
  const wholePng = await shownPixels(sp);
  const wholeColumns = stripes(wholePng, true, Math.floor(wholePng.height / 4), 0, wholePng.width);
  expect(wholeColumns.every((r) => r.pixels === step && Math.abs(r.width - step) < 0.02),
         `whole numbers: columns ${JSON.stringify(wholeColumns.slice(0, 4))}`);
  await sp.click('#whole-toggle');
}

function sizeCase({ viewport, scale }) {
  return {
    name: `${viewport.width}x${viewport.height}: the picture fills the window with its 4:3 shape, ` +
          'drawn at a whole-number step and smoothly scaled' +
          (scale ? `; at ${scale.toFixed(2)}x every frame pixel is as wide as every other` : ''),
    page: { contextOptions: SizingContext }, alone: true, run: async (t, sp) => {
      await sp.setViewportSize(viewport);
      await sp.waitForTimeout(100);
      const shown = await sp.evaluate(() => window.pillars.picture());
      const screenBox = await box(sp, 'screen');
      const [w, h] = shown.devicePixels;
      expect(Math.abs(w * 3 - h * 4) <= 4, `the picture is ${w}x${h}, not 4:3`);
      expect(shown.left >= screenBox.left - 0.5 && shown.top >= screenBox.top - 0.5 &&
             shown.left + shown.width <= screenBox.right + 0.5 && shown.top + shown.height <= screenBox.bottom + 0.5,
             `the picture ${JSON.stringify(shown)} reaches out of the screen's box ${JSON.stringify(screenBox)}`);
      expect(Math.abs(shown.width - screenBox.width) <= 1 || Math.abs(shown.height - screenBox.height) <= 1,
             `the picture (${shown.width}x${shown.height}) does not fill the screen's box ` +
             `(${screenBox.width}x${screenBox.height})`);
      expect(shown.step === Math.max(1, Math.ceil(w / Width - 1e-9)), `a step of ${shown.step} for ${w} pixels`);
      if (scale) expect(Math.abs(w - Width * scale) < 1, `the picture is ${w} pixels wide, not ${Width * scale}`);
      if (scale === 2) await expectBlocks(sp, shown);
      else if (scale) await expectEvenStripes(sp, viewport, scale, t.note);
    },
  };
}

function wholeKeptCase(reference) {
  return { name: '"Whole pixels" stays as chosen across a reload', page: { contextOptions: SizingContext },
           run: async (t, sp) => {
    await sp.setViewportSize({ width: 896, height: 900 });
    await sp.click('#whole-toggle');
    await sp.reload();
    await waitForFrameAfter(sp, 0);
    const shown = await sp.evaluate(() => ({ picture: window.pillars.picture(),
      pressed: document.getElementById('whole-toggle').getAttribute('aria-pressed') }));
    expect(shown.pressed === 'true' && shown.picture.whole && shown.picture.devicePixels[0] === Width,
           `after a reload: ${JSON.stringify(shown)}`);
    const why = difference(await readCanvas(sp), reference.walk(StepKeys).frame(0));
    expect(why === null, `the screen canvas: ${why}`);
    const first = await sp.evaluate(() => document.querySelector('canvas').id);
    expect(first === 'screen', `the page's first canvas is #${first}`);
  } };
}

export function cases({ reference }) {
  return [...Sizes.map(sizeCase), wholeKeptCase(reference)];
}
