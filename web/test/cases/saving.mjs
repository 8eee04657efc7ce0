// What the page saves: the picture on show, the walk (as pillars --record
// writes it, with when each key came, replayed by pillars-snap frame for
// frame), the walk's clip (pillars-snap's GIF of the saved walk, byte for
// byte, each frame as long as it was shown), and the clip handed to a
// phone's share sheet.
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from '../png.mjs';
import { expect } from '../harness.mjs';
import {
  Height, SnapKeyToBrowser, WaitMs, Width, box, difference, overlaps, pictureRect, pressKeys, waitForEnd,
  waitForFrameAfter,
} from '../page_driver.mjs';
import { StepKeys, snapFrame } from '../reference.mjs';
import { everyLineTimed, gifDelays, walkPresses } from '../walks.mjs';
import { MapContext, WalkKeys, walkTheMap } from './map.mjs';
import { phoneContext } from './touch.mjs';

export const title = 'saving pictures, walks and clips';

// A download's text, of a button pressed on the page.
async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download', { timeout: WaitMs }), page.click(button)]);
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}

// A saved walk: the header (its level's line too), the keys, a time on
// every line, and the end (how long the frame on show had been shown) when
// the program still runs.
function expectSavedWalk(text, keys, running, header) {
  const walk = walkPresses(text);
  expect(walk.comments.join('\n') + '\n' === header, `the walk's header: ${JSON.stringify(walk.comments)}`);
  const said = walk.presses.map(({ key }) => key);
  expect(said.join() === keys.join(), `the walk holds ${said.join(' ')}, not ${keys.join(' ')}`);
  expect(everyLineTimed(text), `a line of the walk without its time: ${JSON.stringify(text)}`);
  expect((walk.endWait !== null) === running,
         `the walk ${running ? 'does not end' : 'ends'} with a wait: ${JSON.stringify(text.slice(-40))}`);
  return walk;
}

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
      const file = await download(mp, '#save-walk');
      expect(file.name === 'pillars-walk.txt', `the walk is called ${file.name}`);
      const text = file.bytes.toString('latin1');
      expectSavedWalk(text, taken, true, reference.walkHeader());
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
    { name: '"Save clip" saves the walk so far as pillars-snap --keys-file --gif makes it of "Save walk"\'s walk, ' +
            'byte for byte', page: { contextOptions: MapContext }, run: async (t, mp) => {
        await walkTheMap(mp, { whole: true });
        const saved = await download(mp, '#save-clip');
        expect(saved.name === 'pillars-walk.gif', `the clip is called ${saved.name}`);
        const clip = saved.bytes;
        // Saved later, with no key between, the walk ends as the clip does.
        await mp.waitForTimeout(300);
        const walk = (await download(mp, '#save-walk')).bytes.toString('latin1');
        expect(walk === await mp.evaluate(() => window.pillars.walkText()), 'the page\'s walk is not the saved one');
        const expected = snapClip(reference, walk);
        expect(clip.length > 0 && clip.equals(expected),
               `the page's clip (${clip.length} bytes) is not pillars-snap's (${expected.length} bytes)`);
        const said = await mp.evaluate(() => [window.pillars.clip, document.getElementById('saved').textContent]);
        expect(said[0] === 'saved' && said[1] === 'Saved pillars-walk.gif', `after the clip: ${JSON.stringify(said)}`);
      } },
    { name: 'after Escape the walk ends with it, and can still be saved; starting again goes on with the walk, ' +
            'the restart in the Escape\'s place',
      page: { contextOptions: MapContext }, run: async (t, mp) => {
        await walkTheMap(mp, { whole: true });
        await mp.keyboard.press('Escape');
        await waitForEnd(mp);
        const text = (await download(mp, '#save-walk')).bytes.toString('latin1');
        expectSavedWalk(text, [...WalkKeys, 'left', 'right', 'esc'], false, reference.walkHeader());
        await mp.click('#restart');
        await waitForFrameAfter(mp, 0);
        const now = await mp.evaluate(() => window.pillars.walkText());
        expectSavedWalk(now, [...WalkKeys, 'left', 'right', 'restart'], true, reference.walkHeader());
      } },
  ];
}

// Keys pressed with pauses between: the saved walk keeps them, and its clip
// holds every frame as long as it was shown, pillars-snap's of the walk.
function pacedCase(reference) {
  const keys = ['up', 'left', 'up', 'right'], pauses = [400, 700, 300, 1000];  // before each key
  return { name: 'the saved walk keeps when each key came (within a tenth of a second), and the clip holds each ' +
                 'frame as long: pillars-snap\'s of the saved walk, byte for byte',
           page: { contextOptions: MapContext }, alone: true, run: async (t, page) => {
    const sent = [];
    for (let i = 0; i < keys.length; ++i) {
      await page.waitForTimeout(pauses[i]);
      sent.push(Date.now());
      await page.keyboard.press(SnapKeyToBrowser[keys[i]]);
      await waitForFrameAfter(page, i + 1);
    }
    await page.waitForTimeout(500);
    const text = (await download(page, '#save-walk')).bytes.toString('latin1');
    const walk = expectSavedWalk(text, keys, true, reference.walkHeader());
    const recorded = walk.presses.slice(1).map(({ at }, i) => at - walk.presses[i].at);
    const typed = sent.slice(1).map((at, i) => (at - sent[i]) / 1000);
    for (let i = 0; i < typed.length; ++i)
      expect(Math.abs(recorded[i] - typed[i]) < 0.1, `the walk's pauses ${recorded}, typed ${typed}`);
    expect(walk.endWait >= 0.4, `the walk ends ${walk.endWait} s after its last key`);
    const clip = (await download(page, '#save-clip')).bytes;
    expect(clip.equals(snapClip(reference, text)), 'the clip is not pillars-snap\'s of the saved walk');
    const delays = gifDelays(clip);
    expect(delays.length === keys.length + 1 && delays[0] >= 40, `the clip's delays: ${delays}`);
    for (let i = 0; i < typed.length; ++i)
      expect(Math.abs(delays[i + 1] / 100 - typed[i]) < 0.1, `the clip's delays ${delays}, typed ${typed}`);
    expect(Math.abs(delays[keys.length] / 100 - walk.endWait) <= 0.01, `the clip's last delay ${delays}`);
    t.note(`typed ${typed.join(' ')} s; the clip's delays ${delays.join(' ')} hundredths`);
  } };
}

// The page's end of a walk, written in the page's script, is a wait as the
// program writes one and pillars-snap reads it.
function endCase(reference) {
  const MaxWait = 9999999 * 300;
  const table = [[0, 'wait:0'], [149, 'wait:0'], [150, 'wait:0.01'], [300, 'wait:0.01'], [15000, 'wait:0.5'],
                 [36000, 'wait:1.2'], [37500, 'wait:1.25'], [1800000, 'wait:60'], [30150, 'wait:1.01'],
                 [MaxWait, 'wait:99999.99'], [MaxWait + 300, 'wait:99999.99 wait:0.01'],
                 [2 * MaxWait + 90000, 'wait:99999.99 wait:99999.99 wait:3']];
  return { name: 'the walk\'s end as the page writes it: the program\'s wait tokens, read by pillars-snap',
           page: {}, run: async (t, page) => {
    const written = await page.evaluate(async (ticks) => {
      const { waitTokens } = await import('./page/walk-time.js');
      return ticks.map((n) => waitTokens(n));
    }, table.map(([ticks]) => ticks));
    table.forEach(([ticks, text], i) => expect(written[i] === text, `${ticks} ticks: "${written[i]}", not "${text}"`));
    // A walk of nothing but its end: one frame for that long.
    for (const [ticks, text] of table.filter(([n]) => n >= 600 && n <= 1800000)) {
      const dir = reference.scratch('end');
      const gif = path.join(dir, 'end.gif');
      const made = reference.spawn('full', ['--keys', text, '--gif', gif]);
      expect(made.status === 0, `pillars-snap --keys "${text}": ${made.stderr}`);
      const delays = gifDelays(fs.readFileSync(gif));
      expect(delays.join() === String(Math.floor((ticks + 150) / 300)), `"${text}": the clip's delays ${delays}`);
    }
  } };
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
  return [...pictureCases(reference), ...walkCases(reference), pacedCase(reference), endCase(reference),
          shareCase(reference)];
}
