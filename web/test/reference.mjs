// The other side of the page's browser test: pillars-snap, the native
// headless front end, run on the same data files with the same keys; and
// the data sets both are given, the page's site holding the page once for
// each.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from './png.mjs';
import { Height, WaitMs, Width } from './page_driver.mjs';

const DataNames = ['texlib3.raw', '3.pal'];

// The walk most cases hold the page to: forward, both turns, back.
export const StepKeys = ['up', 'up', 'up', 'left', 'left', 'up', 'right', 'right', 'right', 'down', 'up'];

// Stand-in data files for a page built without any (and for "your own
// files"): a texture library of 81920 bytes and a 256-colour JASC palette,
// both with enough variety that every wall column shows.
export function makeStandInData() {
  const library = Buffer.alloc(81920);
  let seed = 12345;
  for (let i = 0; i < library.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    library[i] = (seed >>> 16) & 0xFF;
  }
  const lines = ['JASC-PAL', '0100', '256'];
  for (let i = 0; i < 256; ++i) lines.push(`${i} ${(i * 7) & 255} ${255 - i}`);
  return { 'texlib3.raw': library, '3.pal': Buffer.from(lines.join('\r\n') + '\r\n', 'latin1') };
}

function writeFiles(dir, files) {
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
}

// The data as the page has it, or drawn here.
export function pageData(pageDir) {
  const data = {};
  for (const name of DataNames) {
    const file = path.join(pageDir, name);
    if (fs.existsSync(file)) data[name] = fs.readFileSync(file);
  }
  if (Object.keys(data).length === DataNames.length) return data;
  console.log('# the page has no data files of its own: using stand-in data');
  return makeStandInData();
}

// Our own stand-in pair, a short library and a palette without its header
// line: the files "your own files" gives the page.
export function ownFiles() {
  const own = makeStandInData();
  return {
    own,
    shortLibrary: own['texlib3.raw'].subarray(0, 50000),
    headless: Buffer.from(own['3.pal'].toString('latin1').split('\r\n').slice(1).join('\r\n'), 'latin1'),
  };
}

// The data sets by name: those the site serves the page with (all its data
// and each way the data can be wrong), and those only pillars-snap is
// given, for the files a person gives the page.
function dataSets(data) {
  const { own, shortLibrary, headless } = ownFiles();
  return {
    served: {
      full: data,
      'no-texlib': { '3.pal': data['3.pal'] },
      'no-pal': { 'texlib3.raw': data['texlib3.raw'] },
      'short-texlib': { 'texlib3.raw': data['texlib3.raw'].subarray(0, 50000), '3.pal': data['3.pal'] },
    },
    snapOnly: {
      own,
      'own-short': { 'texlib3.raw': shortLibrary, '3.pal': data['3.pal'] },
      'own-headless': { 'texlib3.raw': data['texlib3.raw'], '3.pal': headless },
    },
  };
}

// Writes the site (work/site/NAME/: the page with data set NAME) and
// pillars-snap's folders (work/snap/NAME/). Gives the site's folder.
export function buildSite(work, pageDir, data) {
  const site = path.join(work, 'site');
  const { served, snapOnly } = dataSets(data);
  for (const [name, files] of Object.entries(served)) {
    fs.cpSync(pageDir, path.join(site, name),
              { recursive: true, filter: (from) => !DataNames.includes(path.basename(from)) });
    writeFiles(path.join(site, name), files);
    writeFiles(path.join(work, 'snap', name), files);
  }
  for (const [name, files] of Object.entries(snapOnly)) writeFiles(path.join(work, 'snap', name), files);
  return site;
}

// Frame (or map) n of a run that wrote its pictures to pngDir, as RGBA.
export function snapFrame(pngDir, n, kind = 'frame') {
  const png = decodePng(fs.readFileSync(path.join(pngDir, `${kind}-${String(n).padStart(4, '0')}.png`)));
  if (png.width !== Width || png.height !== Height) throw new Error(`${kind} ${n} is ${png.width}x${png.height}`);
  return png.rgba;
}

// pillars-snap, run in the folders buildSite wrote.
export class Reference {
  constructor(snap, work) {
    this.snap = snap;
    this.work = work;
    this.walks = new Map();
  }

  // Data set `name`'s folder.
  dir(name) {
    return path.join(this.work, 'snap', name);
  }

  // A folder of the scratch space of its own, not there yet.
  scratch(what) {
    return fs.mkdtempSync(path.join(this.work, `${what}-`));
  }

  // A native program built beside pillars-snap (pillars, pillars-level).
  tool(name) {
    return path.join(path.dirname(this.snap), name);
  }

  // The line a walk file names a level by (`text` its level file's text):
  // its name and the SHA-256 of its text; for the built-in level (no text),
  // of the text pillars-level export writes.
  levelLine(name = 'built-in', text = null) {
    if (text === null) {
      if (!this.builtIn) {
        const exported = spawnSync(this.tool('pillars-level'), ['export'], { timeout: WaitMs });
        if (exported.status !== 0) throw new Error(`pillars-level export: ${exported.stderr}`);
        this.builtIn = exported.stdout;
      }
      text = this.builtIn;
    }
    return `# level ${name} sha256 ${crypto.createHash('sha256').update(text).digest('hex')}\n`;
  }

  // The first lines of every walk the page records in the level (the
  // built-in one unless given), as pillars --record writes them.
  walkHeader(name = 'built-in', text = null) {
    return '# A walk through pillars, one key per line (*N: N times).\n' +
           '# Replay it: pillars-snap --keys-file FILE\n' + this.levelLine(name, text);
  }

  // pillars-snap with `args` in data set `name`'s folder.
  spawn(name, args, more = {}) {
    return spawnSync(this.snap, args, { cwd: this.dir(name), timeout: WaitMs, ...more });
  }

  // pillars-snap --keys KEYS (one string): its exit code and what it printed.
  run(name, keys, pngDir = null, more = []) {
    const args = ['--keys', keys, ...more];
    if (pngDir) args.push('--png', pngDir);
    const result = this.spawn(name, args, { encoding: 'latin1', timeout: WaitMs * 2 });
    if (result.error) throw new Error(`pillars-snap: ${result.error.message}`);
    if (result.status === null) throw new Error(`pillars-snap ended on signal ${result.signal}`);
    return { code: result.status, stdout: result.stdout.replace(/\r\n?/g, '\n') };
  }

  // The frames (and with `map`, the maps) pillars-snap shows for `keys`
  // (its key names; Escape is added), run once for all who ask:
  // { frame(n), map(n) }.
  walk(keys, { data = 'full', map = false } = {}) {
    const key = `${data} ${map} ${keys.join(' ')}`;
    if (!this.walks.has(key)) {
      const png = path.join(this.work, 'png', String(this.walks.size));
      const run = this.run(data, [...keys, 'esc'].join(' '), png, map ? ['--map', png] : []);
      if (run.code !== 0) throw new Error(`pillars-snap ended with ${run.code}: ${run.stdout}`);
      this.walks.set(key, { frame: (n) => snapFrame(png, n), map: (n) => snapFrame(png, n, 'map') });
    }
    return this.walks.get(key);
  }
}
