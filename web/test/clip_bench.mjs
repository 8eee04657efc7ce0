// The page's "Save clip" timed in headless Chromium: the page's own clip
// worker (clip-worker.js, pillars-clip.wasm) makes the clip of each walk
// from a fresh instance, as the page asks it, and the time from the
// request to the clip's bytes is taken with performance.now(). Held to one
// core, the figure is a phone's "Save clip" at that core's speed.
//
//   node web/test/clip_bench.mjs --page BUILD-WEB/web [--chromium PATH]
//        [--runs N] [--snap PILLARS-SNAP] [--timeout SECONDS]
//
// Prints one line per walk, "web/clip/NAME,KEYS,BYTES,MIN_MS,MEDIAN_MS", of
// runs clips each (after three untimed ones).
// With --snap (a native pillars-snap) it checks that each clip is
// pillars-snap --keys-file --gif's, byte for byte: "MISMATCH ..." and exit
// code 1 if not.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumPath } from './browser.mjs';

// Turning on the spot, which changes nearly every pixel of every frame;
// walking among the pillars (pillars-gif-bench's walks, whose walk ends
// standing still); and going back and forth and turning, every key a new
// frame. turn1 is the cost of a clip of one frame: starting the module.
const Walk = 'up*40 right*12 up*30 left*30 up*28 right*20 down*20 left*8 up*12';
const Wander = 'up*10 right*15 down*10 left*15\n';
const Walks = [
  ['turn1', 'right*1\n'],
  ['turn200', 'right*200\n'],
  ['walk200', `${Walk}\n`],
  ['wander200', Wander.repeat(4)],
  ['turn1000', 'right*1000\n'],
  ['wander1000', Wander.repeat(20)],
];

function parseArguments(argv) {
  const options = { page: null, chromium: process.env.PILLARS_CHROMIUM || null, runs: 3, snap: null, timeout: 900 };
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in options) || i + 1 >= argv.length) {
      console.error('usage: node clip_bench.mjs --page DIR [--chromium PATH] [--runs N] [--snap PILLARS-SNAP] ' +
                    '[--timeout SECONDS]');
      process.exit(2);
    }
    options[name] = argv[++i];
  }
  if (!options.page) {
    console.error('clip_bench: --page is needed');
    process.exit(2);
  }
  return options;
}

const Served = ['/clip-worker.js', '/pillars-clip.js', '/pillars-clip.wasm', '/texlib3.raw', '/3.pal'];

function serve(root) {
  const types = { '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname;
    if (name === '/') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
        .end('<!doctype html><meta charset="utf-8"><title>pillars clip benchmark</title>');
      return;
    }
    if (!Served.includes(name)) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(path.join(root, name), (error, data) => {
      if (error) response.writeHead(404).end();
      else response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' })
        .end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// The clip of walk as pillars-snap makes it, in a folder with the page's
// data files.
function snapClip(snap, page, walk) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pillars-clip-bench-'));
  try {
    for (const name of ['texlib3.raw', '3.pal']) fs.copyFileSync(path.join(page, name), path.join(work, name));
    fs.writeFileSync(path.join(work, 'walk.txt'), walk);
    execFileSync(path.resolve(snap), ['--keys-file', 'walk.txt', '--gif', 'clip.gif'], { cwd: work, stdio: 'ignore' });
    return fs.readFileSync(path.join(work, 'clip.gif'));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// Runs the walk runs times through the worker; the times in milliseconds,
// and the last clip's size and SHA-256.
async function timeWalk(page, walk, runs) {
  return page.evaluate(async ([text, n]) => {
    const files = await Promise.all(['texlib3.raw', '3.pal'].map(async (name) =>
      [name, new Uint8Array(await (await fetch(name)).arrayBuffer())]));
    const worker = new Worker('clip-worker.js');
    const ask = (id) => new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => (data.error ? reject(new Error(data.error)) : resolve(data.gif));
      worker.postMessage({ id, walk: text, files: files.map(([name, bytes]) => [name, bytes.slice()]) });
    });
    const times = [];
    let gif = null;
    for (let i = 0; i < n; ++i) {
      const start = performance.now();
      gif = await ask(i);
      times.push(performance.now() - start);
    }
    worker.terminate();
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', gif));
    return { times, size: gif.length, digest: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
  }, [walk, runs]);
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const watchdog = setTimeout(() => {
    console.error(`clip_bench: not done within ${options.timeout} s`);
    process.exit(1);
  }, Number(options.timeout) * 1000);

  const here = path.dirname(fileURLToPath(import.meta.url));
  const { chromium } = await import(path.join(here, '..', 'node_modules', 'playwright-core', 'index.mjs'));
  const root = path.resolve(options.page);
  const server = await serve(root);
  let browser = null;
  let mismatches = 0;
  try {
    const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
    browser = await chromium.launch({
      executablePath: chromiumPath(options.chromium),
      headless: true,
      chromiumSandbox: !isRoot,
      args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
             '--disable-sync', '--no-first-run'],
    });
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    // Clips untimed first, so that the figures are those of the optimised
    // code: the browser compiles WebAssembly quickly first and optimises
    // what runs often a little later.
    await timeWalk(page, 'right*60\n', 3);
    for (const [name, walk] of Walks) {
      const { times, size, digest } = await timeWalk(page, walk, Number(options.runs));
      const sorted = [...times].sort((a, b) => a - b);
      const keys = walk.match(/\*(\d+)/g).reduce((sum, count) => sum + Number(count.slice(1)), 0);
      console.log(`web/clip/${name},${keys},${size},${sorted[0].toFixed(1)},` +
                  `${sorted[Math.floor(sorted.length / 2)].toFixed(1)}`);
      if (options.snap && createHash('sha256').update(snapClip(options.snap, root, walk)).digest('hex') !== digest) {
        console.log(`MISMATCH clip of ${name}: the page's is not pillars-snap's`);
        ++mismatches;
      }
    }
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.close();
    clearTimeout(watchdog);
  }
  return mismatches === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.error(`clip_bench: ${error && error.stack || error}`);
  process.exit(1);
});
