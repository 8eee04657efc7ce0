// Your own files: data files given through the file input or dropped on
// the page run as pillars-snap runs them (a good pair walks as it does, a
// short library or a headless palette ends with its lines and what was
// wrong, a wrongly named file is refused); they are kept across a reload
// until the built-in files are chosen again.
import { expect } from '../harness.mjs';
import {
  GiveFiles, SnapKeyToBrowser, WaitMs, difference, readCanvas, waitForEnd, waitForFrameAfter, waitForRun,
} from '../page_driver.mjs';
import { StepKeys, ownFiles } from '../reference.mjs';

export const title = 'your own files';

const OwnKeys = ['up', 'right', 'right'];
const { own, shortLibrary, headless } = ownFiles();

const FileCases = [
  { what: 'a good pair', files: [['TEXLIB3.RAW', own['texlib3.raw']], ['3.pal', own['3.pal']]] },
  { what: 'a short library', files: [['texlib3.raw', shortLibrary]], snap: 'own-short',
    explained: 'texlib3.raw is too short: 50000 bytes, where the program reads 81920 (five textures of 128 by ' +
               '128 palette indices)' },
  { what: 'a palette without its header', files: [['3.Pal', headless]], snap: 'own-headless',
    explained: '3.pal is not a JASC palette: its first line is "0100", where the program wants exactly ' +
               '"JASC-PAL"' },
  { what: 'a wrongly named file', files: [['texlib.raw', own['texlib3.raw']]], refused: true },
];

// The frames pillars-snap shows for OwnKeys on our own pair, which must
// not look like the page's own data.
function ownWalk(reference) {
  const walk = reference.walk(OwnKeys, { data: 'own' });
  expect(difference(walk.frame(0), reference.walk(StepKeys).frame(0)) !== null, 'the stand-in pair looks like ours');
  return walk;
}

// The page the cases ask for: a fresh page with its built-in files,
// waiting for its first key.
const FilesPageSpec = { wait: 'run' };

// What the cases do with it.
class FilesPage {
  constructor(page) {
    this.page = page;
  }

  runs() {
    return this.page.evaluate(() => window.pillars.runs);
  }

  // Back to the built-in files, if they are not in use.
  async builtIn() {
    if (await this.page.evaluate(() => document.getElementById('use-built-in').disabled)) return;
    const runs = await this.runs();
    await this.page.click('#use-built-in');
    await waitForRun(this.page, runs + 1);
  }

  // The first frame, then the frame after `keys`, against the walk's.
  async walkAndCompare(keys, walk) {
    let why = difference(await readCanvas(this.page), walk.frame(0));
    expect(why === null, `the first frame: ${why}`);
    for (let i = 0; i < keys.length; ++i) await this.page.keyboard.press(SnapKeyToBrowser[keys[i]]);
    await waitForFrameAfter(this.page, keys.length);
    why = difference(await readCanvas(this.page), walk.frame(keys.length));
    expect(why === null, `after "${keys.join(' ')}": ${why}`);
  }
}

function givenCase(reference, route, give, { what, files, snap: snapName, refused, explained }) {
  return { name: `your own files through ${route}: ${what}`, page: FilesPageSpec, run: async (t, page) => {
    const f = new FilesPage(page);
    const fp = f.page;
    await f.builtIn();
    const runs = await f.runs();
    await give(fp, files);
    if (refused) {
      await fp.waitForFunction(() => window.pillars.notice() !== '', null, { timeout: WaitMs });
      const notice = await fp.evaluate(() => window.pillars.notice());
      expect(notice.includes(files[0][0]) && notice.includes('texlib3.raw') && notice.includes('3.pal'),
             `the page says "${notice}"`);
      await fp.waitForTimeout(200);
      expect(await f.runs() === runs, 'the program started again');
      expect((await fp.evaluate(() => window.pillars.dataFiles())).length === 0, 'the page took the file');
      return;
    }
    const state = await waitForRun(fp, runs + 1);
    const kept = await fp.evaluate(() => window.pillars.dataFiles());
    expect(kept.length === files.length && kept.every((file, i) => file.from === files[i][0] &&
                                                                   file.size === files[i][1].length),
           `the page keeps ${JSON.stringify(kept)}`);
    if (!snapName) {
      expect(state === 'running', `the program is ${state}`);
      await f.walkAndCompare(OwnKeys, ownWalk(reference));
      return;
    }
    const native = reference.run(snapName, 'esc');
    const end = await waitForEnd(fp);
    expect(end.exitCode === native.code, `exit code ${end.exitCode}; pillars-snap's is ${native.code}`);
    expect(end.console === native.stdout,
           `the console shows\n${end.console}\npillars-snap printed\n${native.stdout}`);
    expect(new RegExp(`exit code ${native.code}\\b`).test(end.status), `the status says "${end.status}"`);
    // Under the program's lines, what was wrong with the file, as pillars says it.
    expect(end.explained === explained, `under the console the page says "${end.explained}"`);
  } };
}

function reloadCase(reference) {
  return { name: 'your own files are kept across a reload, until the built-in files are chosen again',
           page: FilesPageSpec, run: async (t, page) => {
    const f = new FilesPage(page);
    const fp = f.page;
    await f.builtIn();
    let runs = await f.runs();
    await GiveFiles['a drop'](fp, FileCases[0].files);
    await waitForRun(fp, runs + 1);
    await fp.reload();
    await waitForRun(fp, 1);
    const kept = await fp.evaluate(() => window.pillars.dataFiles().map((file) => file.name));
    expect(kept.join() === 'texlib3.raw,3.pal', `after the reload the page keeps ${kept.join()}`);
    await f.walkAndCompare(OwnKeys, ownWalk(reference));
    runs = await f.runs();
    await fp.click('#use-built-in');
    await waitForRun(fp, runs + 1);
    const first = reference.walk(StepKeys).frame(0);
    let why = difference(await readCanvas(fp), first);
    expect(why === null, `with the built-in files again: ${why}`);
    await fp.reload();
    await waitForRun(fp, 1);
    expect((await fp.evaluate(() => window.pillars.dataFiles())).length === 0, 'the reload brought the files back');
    why = difference(await readCanvas(fp), first);
    expect(why === null, `after the reload: ${why}`);
  } };
}

export function cases({ reference }) {
  const given = Object.entries(GiveFiles).flatMap(([route, give]) =>
    FileCases.map((row) => givenCase(reference, route, give, row)));
  return [...given, reloadCase(reference)];
}
