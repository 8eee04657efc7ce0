// The browser test of the web page: runs the page in headless Chromium and
// holds what it shows against pillars-snap, the native headless front end,
// run on the same data files with the same keys.
//
//   node web/test/web_test.mjs --page BUILD-WEB/web --snap BUILD/pillars-snap
//        [--chromium PATH] [--timeout SECONDS] [--only TEXT] [--jobs N]
//
// --page is the built page (index.html, pillars.js, pillars.wasm and, if it
// has them, texlib3.raw and 3.pal; without them the test draws its own).
// The browser is --chromium PATH, else $PILLARS_CHROMIUM, else chromium on
// PATH. The cases are in web/test/cases/, a file for each subject; --only
// runs those whose subject or name holds TEXT. --jobs is how many cases
// run at once (default 2): the cases spend most of their time waiting for
// the page. Those that time what the page does, or change the site, run
// alone (`alone: true`).
//
// Every case starts from a fresh page of its own, in the one browser; the
// browser contexts are shared, cleared between cases of what the page
// keeps, and made anew after a case that failed (web/test/context_pool.mjs),
// so a case that fails leaves nothing behind for the next. A case fails on
// a failed check, on a script error on any page it opened, or when it takes
// longer than its time limit. Prints one line per case and "N passed, N
// failed"; exits 1 on any failure, and gives up (exit 1) after --timeout
// seconds (default 240).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  Tally, baseUrl, chromiumPath, expect, launchChromium, launchWithProfile, loadChromium, parseOptions, serve, watchdog,
} from './harness.mjs';
import { BlankPage, BlankPath, ContextPool } from './context_pool.mjs';
import { WaitMs, openPage, waitForFrameAfter, waitForRun } from './page_driver.mjs';
import { Reference, buildSite, pageData } from './reference.mjs';

// The subjects, in the order they run: web/test/cases/NAME.mjs.
const Subjects = ['start', 'keys', 'touch', 'map', 'saving', 'files', 'levels', 'accessibility', 'layout', 'states',
                  'panels', 'ending', 'guidance', 'sizing', 'offline', 'timing'];
const CaseLimitMs = 120000;  // the longest one case may take, unless it says
const DesktopContext = { viewport: { width: 1000, height: 760 } };

// What one case is given: the test's shared, read-only things (`world`)
// and pages of its own. The contexts it makes for itself (with a script of
// their own, or a profile) are closed when it ends; the shared ones are
// settled by the pool.
class CaseRun {
  constructor(world, pool) {
    this.world = world;
    this.pool = pool;
    this.errors = [];  // script errors and failed requests on the case's pages
    this.notes = [];   // what it measured, printed with its result
    this.note = (text) => this.notes.push(text);
    this.own = [];
    this.shared = [];
  }

  // A context made with `options`: one of the pool's, or with
  // `initScript` (run in its pages before theirs) one of its own.
  async newContext(options = DesktopContext, initScript = null) {
    if (!initScript) {
      const context = await this.pool.take(options);
      if (!this.shared.includes(context)) this.shared.push(context);
      return context;
    }
    const context = await this.world.browser.newContext(options);
    this.own.push(context);
    await context.addInitScript(initScript);
    return context;
  }

  // A browser with a fresh profile of its own on disk (a person's browser,
  // not an incognito window): a context too.
  async newProfile(options = DesktopContext) {
    const { chromium, browserPath, reference } = this.world;
    const context = await launchWithProfile(chromium, browserPath, reference.scratch('profile'), options,
                                            { timeout: WaitMs });
    this.own.push(context);
    return context;
  }

  // A fresh page at `where` (under the site: /full/ is the page with all
  // its data), in a context made with `contextOptions` (or a fresh
  // profile) unless `context` is given. Requests for the files in `absent`
  // may fail. `wait`: 'frame' (the program shows its first frame and waits
  // for a key), 'run' (it waits for its first key or has ended), or null.
  async open(where = '/full/', { context = null, contextOptions = DesktopContext, initScript = null,
                                 profile = false, absent = [], wait = null } = {}) {
    const into = context || (profile ? await this.newProfile(contextOptions)
                                     : await this.newContext(contextOptions, initScript));
    const page = await openPage(into, `${this.world.base}${where}`, this.errors, absent);
    if (wait === 'frame') await waitForFrameAfter(page, 0);
    if (wait === 'run') await waitForRun(page, 1);
    return page;
  }

  async close(failed) {
    await Promise.all(this.own.map((context) => context.close().catch(() => {})));
    for (const context of this.shared) await this.pool.settle(context, failed);
  }
}

// Runs case `c` with the contexts of `pool`: the fresh page it asks for
// (`page`: where and open's options, waiting for the first frame unless it
// says otherwise) opened, then its body, `run(t, page)`, within its time
// limit (`limitMs`); then no script errors on its pages. Its pages are
// closed however it ends.
async function runCase(tally, world, pool, c) {
  const { name, run: body, page: wanted = null, limitMs = CaseLimitMs } = c;
  const started = Date.now();
  const t = new CaseRun(world, pool);
  let timer = null;
  const overrun = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the case did not finish within ${limitMs / 1000} s`)), limitMs);
  });
  const run = async () => {
    let page = null;
    if (wanted) {
      const { where = '/full/', ...options } = wanted;
      page = await t.open(where, { wait: 'frame', ...options });
    }
    await body(t, page);
  };
  let failure = null;
  try {
    const ran = run();
    ran.catch(() => {});  // after an overrun it ends when its pages close
    await Promise.race([ran, overrun]);
    expect(t.errors.length === 0, `script errors on the case's pages:\n${t.errors.join('\n')}`);
  } catch (error) {
    failure = error;
  } finally {
    clearTimeout(timer);
  }
  await t.close(failure !== null);
  tally.record(name, failure, t.notes);
  world.seconds.push([name, (Date.now() - started) / 1000]);
}

// The shared things every case may read: the site and its server, the
// browser, pillars-snap.
async function makeWorld(options, work) {
  const jobs = Math.max(1, Math.floor(Number(options.jobs)));
  const pageDir = path.resolve(options.page);
  const data = pageData(pageDir);
  const site = buildSite(work, pageDir, data);
  const server = await serve(site, { pages: { [BlankPath]: BlankPage } });
  const chromium = await loadChromium();
  const browserPath = chromiumPath(options.chromium);
  const browser = await launchChromium(chromium, browserPath, { timeout: WaitMs });
  const base = baseUrl(server);
  return { pageDir, data, site, server, base, chromium, browserPath, browser,
           lanes: Array.from({ length: jobs }, () => new ContextPool(browser, base)),
           reference: new Reference(path.resolve(options.snap), work), seconds: [] };
}

// The cases of every subject, each with its subject's title.
async function allCases(world, only) {
  const all = [];
  for (const subject of Subjects) {
    const module = await import(`./cases/${subject}.mjs`);
    for (const c of module.cases(world))
      if (!only || subject.includes(only) || c.name.includes(only)) all.push({ ...c, title: module.title, subject });
  }
  return all;
}

// Runs one subject's cases, as many at once as there are lanes (each lane
// with contexts of its own); a case that times what the page does, or
// changes the site (`alone`), runs with no other.
async function runSubject(tally, world, cases) {
  for (let i = 0; i < cases.length;) {
    if (cases[i].alone) {
      await runCase(tally, world, world.lanes[0], cases[i++]);
      continue;
    }
    let end = i;
    while (end < cases.length && !cases[end].alone) ++end;
    const batch = cases.slice(i, end);
    i = end;
    let next = 0;
    await Promise.all(world.lanes.map(async (pool) => {
      while (next < batch.length) await runCase(tally, world, pool, batch[next++]);
    }));
  }
}

// Runs the subjects one after the other, each under its title.
async function runCases(tally, world, cases) {
  for (const subject of Subjects) {
    const ones = cases.filter((c) => c.subject === subject);
    if (ones.length === 0) continue;
    console.log(`# ${ones[0].title} (cases/${subject}.mjs)`);
    await runSubject(tally, world, ones);
  }
}

async function main() {
  const options = parseOptions(process.argv.slice(2), {
    program: 'web_test',
    defaults: { page: null, snap: null, chromium: null, timeout: 240, only: null, jobs: 2 },
    required: ['page', 'snap'],
    usage: '--page DIR --snap PATH [--chromium PATH] [--timeout SECONDS] [--only TEXT] [--jobs N]',
  });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pillars-web-test-'));
  const tally = new Tally();
  const timer = watchdog(Number(options.timeout), () => {
    tally.fail(`the test, within ${options.timeout} s`, new Error('it did not finish in time'));
    tally.finish();
    fs.rmSync(work, { recursive: true, force: true });
  });
  let world = null;
  try {
    world = await makeWorld(options, work);
    const started = Date.now();
    await runCases(tally, world, await allCases(world, options.only));
    const slowest = [...world.seconds].sort((a, b) => b[1] - a[1]).slice(0, 3);
    console.log(`# ${world.seconds.length} cases in ${((Date.now() - started) / 1000).toFixed(1)} s, ` +
                `${world.lanes.length} at a time; the longest: ` +
                slowest.map(([name, s]) => `${s.toFixed(1)} s, ${name}`).join('; '));
  } catch (error) {
    tally.fail('setting up the test', error);
  } finally {
    if (world) {
      for (const pool of world.lanes) await pool.close();
      await world.browser.close().catch(() => {});
      world.server.close();
    }
    fs.rmSync(work, { recursive: true, force: true });
    clearTimeout(timer);
  }
  return tally.finish();
}

main().then((code) => process.exit(code), (error) => {
  console.log(`FAILED - ${error && error.stack || error}`);
  process.exit(1);
});
