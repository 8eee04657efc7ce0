// The browser the page's tests and benchmark run: the one given, else
// chromium (or chromium-browser, or google-chrome) on PATH.
import fs from 'node:fs';
import path from 'node:path';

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

export function chromiumPath(given) {
  const found = given || findOnPath(['chromium', 'chromium-browser', 'google-chrome']);
  if (!found) throw new Error('no chromium on PATH (give --chromium PATH or PILLARS_CHROMIUM)');
  return found;
}
