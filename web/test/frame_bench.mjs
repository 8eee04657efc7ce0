// The frame benchmark in headless Chromium: loads the WebAssembly build of
// bench/web_bench.cpp and times a whole frame, as the program's loop draws
// it, at each benchmarked view on the linear and the banked path, and the
// floor (a memset and a memcpy of one frame), all with performance.now().
//
//   node web/test/frame_bench.mjs --bench BUILD-WEB/bench [--chromium PATH]
//        [--min-time SECONDS] [--frame-crcs "NAME CRC ..."]
//        [--walk "SEED KEYS DIGEST"] [--timeout SECONDS]
//
// Prints one line per figure, "name,microseconds": web/floor/memset+memcpy,
// web/frame/linear/VIEW, web/frame/banked/VIEW, and the stages alone as
// pillars-bench times them: web/stage/transform/VIEW, web/stage/walls/VIEW,
// web/stage/clear_frame, web/stage/present/linear. With --frame-crcs (what
// pillars-bench --frame-crcs prints, natively) it checks that each view's
// frame in the browser has the native CRC-32; with --walk (a seed, a key
// count and what pillars-bench --walk-digest prints for them) it checks a
// whole random walk's frames. A check that fails prints "MISMATCH ..." and
// makes the exit code 1.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumPath } from './browser.mjs';

function parseArguments(argv) {
  const options = { bench: null, chromium: process.env.PILLARS_CHROMIUM || null, 'min-time': 0.2,
                    'frame-crcs': '', walk: '', timeout: 600 };
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in options) || i + 1 >= argv.length) {
      console.error('usage: node frame_bench.mjs --bench DIR [--chromium PATH] [--min-time SECONDS] ' +
                    '[--frame-crcs "NAME CRC ..."] [--walk "SEED KEYS DIGEST"] [--timeout SECONDS]');
      process.exit(2);
    }
    options[name] = argv[++i];
  }
  if (!options.bench) {
    console.error('frame_bench: --bench is needed');
    process.exit(2);
  }
  return options;
}

const Page = '<!doctype html><meta charset="utf-8"><title>pillars frame benchmark</title>' +
             '<script src="pillars-bench.js"></script>';

function serve(root) {
  const types = { '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname;
    if (name === '/') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(Page);
      return;
    }
    if (!['/pillars-bench.js', '/pillars-bench.wasm'].includes(name)) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(path.join(root, name), (error, data) => {
      if (error) response.writeHead(404).end();
      else response.writeHead(200, { 'Content-Type': types[path.extname(name)] }).end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const watchdog = setTimeout(() => {
    console.error(`frame_bench: not done within ${options.timeout} s`);
    process.exit(1);
  }, Number(options.timeout) * 1000);

  const here = path.dirname(fileURLToPath(import.meta.url));
  const { chromium } = await import(path.join(here, '..', 'node_modules', 'playwright-core', 'index.mjs'));
  const browserPath = chromiumPath(options.chromium);

  const server = await serve(path.resolve(options.bench));
  let browser = null;
  let mismatches = 0;
  try {
    const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
    browser = await chromium.launch({
      executablePath: browserPath,
      headless: true,
      chromiumSandbox: !isRoot,
      args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
             '--disable-sync', '--no-first-run'],
    });
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.evaluate(async () => {
      window.bench = await createPillarsBench();
    });

    const minTime = Number(options['min-time']);
    const views = await page.evaluate(() => {
      const m = window.bench;
      const names = [];
      for (let i = 0; i < m._pillars_bench_view_count(); ++i) names.push(m.UTF8ToString(m._pillars_bench_view_name(i)));
      return names;
    });

    if (options['frame-crcs']) {
      const words = options['frame-crcs'].trim().split(/\s+/);
      const expected = {};
      for (let i = 0; i + 1 < words.length; i += 2) expected[words[i]] = words[i + 1];
      const crcs = await page.evaluate((n) => {
        const out = [];
        for (let i = 0; i < n; ++i) out.push((window.bench._pillars_bench_frame_crc(i) >>> 0).toString(16).padStart(8, '0'));
        return out;
      }, views.length);
      views.forEach((name, i) => {
        if (expected[name] !== crcs[i]) {
          console.log(`MISMATCH frame at ${name}: browser ${crcs[i]}, native ${expected[name]}`);
          ++mismatches;
        }
      });
    }
    if (options.walk) {
      const [seed, keys, digest] = options.walk.trim().split(/\s+/);
      const got = await page.evaluate(([s, k]) => window.bench.UTF8ToString(
          window.bench._pillars_bench_walk_digest(Number(s), Number(k))), [seed, keys]);
      if (got !== digest) {
        console.log(`MISMATCH walk ${seed} of ${keys} keys: browser ${got || '(failed)'}, native ${digest}`);
        ++mismatches;
      }
    }

    // The browser compiles WebAssembly quickly first and optimises what
    // runs often a little later: a second of every frame, untimed, so that
    // the figures are those of the optimised code.
    await page.evaluate((n) => {
      for (let round = 0; round < 2; ++round)
        for (let i = 0; i < n; ++i)
          for (const linear of [1, 0]) window.bench._pillars_bench_frame(i, linear, 0.05);
      window.bench._pillars_bench_floor(0.05);
    }, views.length);

    const floor = await page.evaluate((t) => window.bench._pillars_bench_floor(t), minTime);
    console.log(`web/floor/memset+memcpy,${floor.toFixed(3)}`);
    for (const [path_, linear] of [['linear', 1], ['banked', 0]]) {
      for (let i = 0; i < views.length; ++i) {
        const us = await page.evaluate(([v, l, t]) => window.bench._pillars_bench_frame(v, l, t), [i, linear, minTime]);
        if (us < 0) throw new Error(`the ${path_} frame at ${views[i]} failed in the browser`);
        console.log(`web/frame/${path_}/${views[i]},${us.toFixed(3)}`);
      }
    }
    const stages = [['transform', 0, true], ['walls', 2, true], ['clear_frame', 1, false], ['present/linear', 3, false]];
    for (const [name, stage, perView] of stages) {
      for (let i = 0; i < (perView ? views.length : 1); ++i) {
        const us = await page.evaluate(([s, v, t]) => window.bench._pillars_bench_stage(s, v, t), [stage, i, minTime]);
        if (us < 0) throw new Error(`the stage ${name} failed in the browser`);
        console.log(`web/stage/${name}${perView ? '/' + views[i] : ''},${us.toFixed(3)}`);
      }
    }
    if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.close();
    clearTimeout(watchdog);
  }
  return mismatches === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.error(`frame_bench: ${error && error.stack || error}`);
  process.exit(1);
});
