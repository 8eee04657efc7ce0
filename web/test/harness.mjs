// What the page's browser tests and the frame benchmark share: their
// options, the Chromium they launch, the small web server for the page, and
// the checks with their "ok - NAME" / "FAILED - NAME" lines.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const Here = path.dirname(fileURLToPath(import.meta.url));
export const NodeModules = path.join(Here, '..', 'node_modules');
export const AxeScript = path.join(NodeModules, 'axe-core', 'axe.min.js');

// ------------------------------------------------------------- options

// `--name value` pairs over `defaults` (every option has a default, null
// for one with none); the names in `required` must be given. A wrong
// command line prints `usage` and exits 2.
export function parseOptions(argv, { program, defaults, required = [], usage }) {
  const options = { ...defaults };
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i].replace(/^--/, '');
    if (!argv[i].startsWith('--') || !(name in options) || i + 1 >= argv.length) {
      console.error(`usage: node ${program}.mjs ${usage}`);
      process.exit(2);
    }
    options[name] = argv[++i];
  }
  const missing = required.filter((name) => !options[name]);
  if (missing.length) {
    console.error(`${program}: ${missing.map((name) => `--${name}`).join(' and ')} ${missing.length > 1 ? 'are' : 'is'} needed`);
    process.exit(2);
  }
  return options;
}

// Ends the process (exit 1) after `seconds`, once `lastWords` has run: a
// step that never settles still ends there (the timer is kept
// referenced), and the browser goes with the process. Gives the timer, for
// clearTimeout.
export function watchdog(seconds, lastWords) {
  return setTimeout(() => {
    lastWords();
    process.exit(1);
  }, seconds * 1000);
}

// ------------------------------------------------------------- Chromium

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

// The browser to run: the one given (--chromium, or $PILLARS_CHROMIUM),
// else chromium (or chromium-browser, or google-chrome) on PATH.
export function chromiumPath(given) {
  const found = given || process.env.PILLARS_CHROMIUM || findOnPath(['chromium', 'chromium-browser', 'google-chrome']);
  if (!found) throw new Error('no chromium on PATH (give --chromium PATH or PILLARS_CHROMIUM)');
  return found;
}

// playwright-core's chromium, from web/node_modules (no browser download).
export async function loadChromium() {
  const { chromium } = await import(path.join(NodeModules, 'playwright-core', 'index.mjs'));
  return chromium;
}

const BrowserArgs = ['--headless', '--disable-gpu', '--disable-quic', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync', '--no-first-run'];

// Chromium will not start as root with its sandbox: only then is it off
// (playwright-core then passes --no-sandbox).
function launchOptions(executablePath, timeout) {
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return { executablePath, headless: true, chromiumSandbox: !isRoot, timeout, args: BrowserArgs };
}

export function launchChromium(chromium, executablePath, { timeout = 30000 } = {}) {
  return chromium.launch(launchOptions(executablePath, timeout));
}

// A browser with a profile of its own on disk, as a person's is (Chromium
// offers to install a page only outside an incognito window).
export function launchWithProfile(chromium, executablePath, profile, contextOptions = {}, { timeout = 30000 } = {}) {
  return chromium.launchPersistentContext(profile, { ...launchOptions(executablePath, timeout), ...contextOptions });
}

// ------------------------------------------------------------ the server

const ContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
};

// Serves the folder `root` on 127.0.0.1 at a free port (a folder's URL
// gives its index.html), and `pages`, { PATHNAME: HTML }, as given. Resolves
// to the server; its address is baseUrl(server).
export function serve(root, { pages = {} } = {}) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname in pages) {
      response.writeHead(200, { 'Content-Type': ContentTypes['.html'] }).end(pages[url.pathname]);
      return;
    }
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (!file.startsWith(root + path.sep) && file !== root) {
      response.writeHead(403).end();
      return;
    }
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      const type = ContentTypes[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Content-Length': data.length }).end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

export function baseUrl(server) {
  return `http://127.0.0.1:${server.address().port}`;
}

// ------------------------------------------------------------ the checks

export function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// Checks by name, each printed as it ends (after the notes it made); a
// failed one prints its error and the next still runs.
export class Tally {
  constructor() {
    this.passed = 0;
    this.failed = [];
  }

  async check(name, body) {
    try {
      await body();
    } catch (error) {
      this.record(name, error);
      return false;
    }
    this.record(name, null);
    return true;
  }

  // A check that ended: with `error` null it passed.
  record(name, error, notes = []) {
    for (const note of notes) console.log(`# ${note}`);
    if (error) {
      this.failed.push(name);
      console.log(`FAILED - ${name}\n    ${String(error && error.stack || error).split('\n').join('\n    ')}`);
    } else {
      ++this.passed;
      console.log(`ok - ${name}`);
    }
  }

  fail(name, error) {
    this.record(name, error);
  }

  // Prints "N passed, N failed" (and the failed ones' names) and gives the
  // exit code: 0 only when something ran and nothing failed.
  finish() {
    if (this.failed.length) console.log(`failed:\n${this.failed.map((name) => `  ${name}`).join('\n')}`);
    console.log(`${this.passed} passed, ${this.failed.length} failed`);
    return this.failed.length === 0 && this.passed > 0 ? 0 : 1;
  }
}
