// What the page saves: the picture on show, the walk (as pillars --record
// writes it, replayed by pillars-snap frame for frame), the walk's clip
// (pillars-snap's GIF, byte for byte), and the clip handed to a phone's
// share sheet.
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from '../png.mjs';
import { expect } from '../harness.mjs';
import {
  Height, WaitMs, Width, box, difference, overlaps, pictureRect, pressKeys, waitForEnd, waitForFrameAfter,
} from '../page_driver.mjs';
import { StepKeys, snapFrame } from '../reference.mjs';
import { MapContext, WalkKeys, walkTheMap } from './map.mjs';
import { phoneContext } from './touch.mjs';

export const title = 'saving pictures, walks and clips';


// pillars-snap --keys-file --gif on the page's walk so far: the GIF's bytes.
function snapClip(reference, walkText) {
  const dir = reference.scratch('clip');
  const walk = path.join(dir, 'walk.txt');
  fs.writeFileSync(walk, walkText, 'latin1');
  const gifPath = path.join(dir, 'snap.gif');
  const made = reference.spawn('full', ['--keys-file', walk, '--gif', gifPath]);
  expect(made.status === 0, `pillars-snap --gif: ${made.stderr}`);
  return fs.readFileSync(gifPath);
}

function pictureCases(reference) {
  return [
    { name: 'the picture button saves the frame on show as pillars-NNNN.png, pillars-snap\'s pixels',
      page: {}, run: async (t, page) => {
        await pressKeys(page, StepKeys);
        const n = StepKeys.length;
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-picture')]);
        const name = download.suggestedFilename();
        expect(name === `pillars-${String(n).padStart(4, '0')}.png`, `the picture is called ${name}`);
        const png = decodePng(fs.readFileSync(await download.path()));
        expect(png.width === Width && png.height === Height, `the picture is ${png.width}x${png.height}`);
        const why = difference(png.rgba, reference.walk(StepKeys).frame(n));
        expect(why === null, why);
      } },
    // Timed against the notice's two seconds: alone.
    { name: '"Save picture" says "Saved pillars-NNNN.png" beside the picture, outside it, for two seconds',
      page: {}, alone: true, run: async (t, page) => {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-picture')]);
        const started = Date.now();
        const said = await page.evaluate(() => document.getElementById('saved').textContent);
        expect(said === `Saved ${download.suggestedFilename()}`, `the page says "${said}"`);
        const saved = await box(page, 'saved'), picture = await pictureRect(page);
        expect(saved.width > 0 && saved.bottom <= page.viewportSize().height, 'the notice is not shown');
        expect(!overlaps(saved, picture), `the notice (${JSON.stringify(saved)}) covers the picture`);
        await page.waitForTimeout(Math.max(0, 1500 - (Date.now() - started)));
        const still = await page.evaluate(() => document.getElementById('saved').textContent);
        expect(still !== '' || Date.now() - started > 1900, 'the notice went before 1.5 s');
        await page.waitForTimeout(Math.max(0, 2400 - (Date.now() - started)));
        const gone = await page.evaluate(() => document.getElementById('saved').textContent);
        expect(gone === '', `after 2.4 s the page still says "${gone}"`);
      } },
  ];
}

// Each after the map's whole walk (the map cases'), on the page that took it.
function walkCases(reference) {
  return [
    { name: '"Save walk" saves the walk as pillars --record writes it; pillars-snap --keys-file gives every ' +
            'frame the page showed', page: { contextOptions: MapContext }, run: async (t, mp) => {
      const shown = await walkTheMap(mp, { whole: true });
      const taken = [...WalkKeys, 'left', 'right'];
      const [download] = await Promise.all([mp.waitForEvent('download'), mp.click('#save-walk')]);
      expect(download.suggestedFilename() === 'pillars-walk.txt', `the walk is called ${download.suggestedFilename()}`);
      const text = fs.readFileSync(await download.path(), 'latin1');
      const expected = reference.walkHeader() + 'up*2\nright*2\nup\nleft\ndown*2\nleft\nright\n';
      expect(text === expected, `the walk file holds ${JSON.stringify(text)}`);
      const dir = reference.scratch('replay');
      const saved = path.join(dir, 'saved-walk.txt');
      fs.writeFileSync(saved, text, 'latin1');
      const replayPng = path.join(dir, 'png');
      const sums = path.join(dir, 'replay.sums');
      const replay = reference.spawn('full', ['--keys-file', saved, '--png', replayPng, '--sums', sums],
                                     { encoding: 'latin1' });
      expect(replay.status === 0, `pillars-snap --keys-file: ${replay.stderr}`);
      const lines = fs.readFileSync(sums, 'latin1').trim().split('\n');
      expect(lines.length === taken.length + 1, `pillars-snap drew ${lines.length} frames for ${taken.length} keys`);
      expect(shown.length === taken.length + 1, `${shown.length} frames read`);
      for (let n = 0; n < shown.length; ++n) {
        const why = difference(shown[n], snapFrame(replayPng, n));
        expect(why === null, `frame ${n}: ${why}`);
      }
    } },
    { name: '"Save clip" saves the walk so far as pillars-snap --keys-file --gif makes it, byte for byte',
      page: { contextOptions: MapContext }, run: async (t, mp) => {
        await walkTheMap(mp, { whole: true });
        const [download] = await Promise.all([mp.waitForEvent('download', { timeout: WaitMs }),
                                              mp.click('#save-clip')]);
        expect(download.suggestedFilename() === 'pillars-walk.gif',
               `the clip is called ${download.suggestedFilename()}`);
        const clip = fs.readFileSync(await download.path());
        const expected = snapClip(reference, await mp.evaluate(() => window.pillars.walkText()));
        expect(clip.length > 0 && clip.equals(expected),
               `the page's clip (${clip.length} bytes) is not pillars-snap's (${expected.length} bytes)`);
        const said = await mp.evaluate(() => [window.pillars.clip, document.getElementById('saved').textContent]);
        expect(said[0] === 'saved' && said[1] === 'Saved pillars-walk.gif', `after the clip: ${JSON.stringify(said)}`);
      } },
    { name: 'after Escape the walk ends with it, and can still be saved; a new start begins a new walk',
      page: { contextOptions: MapContext }, run: async (t, mp) => {
        await walkTheMap(mp, { whole: true });
        await mp.keyboard.press('Escape');
        await waitForEnd(mp);
        const [download] = await Promise.all([mp.waitForEvent('download'), mp.click('#save-walk')]);
        const text = fs.readFileSync(await download.path(), 'latin1');
        expect(text.endsWith('left\nright\nesc\n'), `the walk ends ${JSON.stringify(text.slice(-20))}`);
        await mp.click('#restart');
        await waitForFrameAfter(mp, 0);
        const now = await mp.evaluate(() => window.pillars.walkText());
        expect(now === reference.walkHeader(), `the new walk holds ${JSON.stringify(now)}`);
      } },
  ];
}

// A phone whose browser shares files: "Share" hands the clip to the share
// sheet (stood in for by the test), the same bytes as "Save clip".
function shareStandIn() {
  navigator.canShare = (data) => !!data && Array.isArray(data.files);
  navigator.share = async (data) => {
    const file = data.files[0];
    window.sharedClip = { name: file.name, type: file.type, bytes: [...new Uint8Array(await file.arrayBuffer())] };
  };
}

function shareCase(reference) {
  return { name: 'on a phone that shares files, "Share" offers the walk\'s clip, the same as pillars-snap\'s',
           page: { contextOptions: phoneContext({ width: 390, height: 844 }), initScript: shareStandIn },
           run: async (t, clipPage) => {
    await clipPage.getByRole('button', { name: 'Turn left', exact: true }).tap();
    await waitForFrameAfter(clipPage, 1);
    await clipPage.getByRole('button', { name: 'Share', exact: true }).tap();
    await clipPage.waitForFunction(() => window.sharedClip, null, { timeout: WaitMs });
    const shared = await clipPage.evaluate(() => window.sharedClip);
    expect(shared.name === 'pillars-walk.gif' && shared.type === 'image/gif', `shared ${shared.name} (${shared.type})`);
    const expected = snapClip(reference, await clipPage.evaluate(() => window.pillars.walkText()));
    expect(Buffer.from(shared.bytes).equals(expected), 'the shared clip is not pillars-snap\'s');
  } };
}

export function cases({ reference }) {
  return [...pictureCases(reference), ...walkCases(reference), shareCase(reference)];
}
