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
import path from 'node:path';
import {
  baseUrl, chromiumPath, launchChromium, loadChromium, parseOptions, serve, watchdog,
} from './harness.mjs';

const Page = '<!doctype html><meta charset="utf-8"><title>pillars frame benchmark</title>' +
             '<script src="pillars-bench.js"></script>';

async function main() {
  const options = parseOptions(process.argv.slice(2), {
    program: 'frame_bench',
    defaults: { bench: null, chromium: null, 'min-time': 0.2, 'frame-crcs': '', walk: '', timeout: 600 },
    required: ['bench'],
    usage: '--bench DIR [--chromium PATH] [--min-time SECONDS] [--frame-crcs "NAME CRC ..."] ' +
           '[--walk "SEED KEYS DIGEST"] [--timeout SECONDS]',
  });
  const timer = watchdog(Number(options.timeout), () => console.error(`frame_bench: not done within ${options.timeout} s`));
  const chromium = await loadChromium();
  const browserPath = chromiumPath(options.chromium);

  // The page below, beside pillars-bench.js and pillars-bench.wasm.
  const server = await serve(path.resolve(options.bench), { pages: { '/': Page } });
  let browser = null;
  let mismatches = 0;
  try {
    browser = await launchChromium(chromium, browserPath);
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${baseUrl(server)}/`);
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
    clearTimeout(timer);
  }
  return mismatches === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.error(`frame_bench: ${error && error.stack || error}`);
  process.exit(1);
});
