// Offline and installing: Chromium finds the page installable, it starts
// again with no network (the map's font too), and a new build replaces the
// service worker's cache. Each in a browser with a fresh profile of its own.
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from '../png.mjs';
import { expect } from '../harness.mjs';
import { SnapKeyToBrowser, WaitMs, difference, readCanvas, waitForFrameAfter } from '../page_driver.mjs';
import { StepKeys } from '../reference.mjs';

export const title = 'offline and installing';

// The page each case asks for: in a browser with a fresh profile, showing
// its first frame.
const InstalledPage = { profile: true, absent: ['offline-probe'] };

// Once its service worker controls the page: the page and its context.
async function installed(op) {
  await op.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: WaitMs });
  return { op, installed: op.context() };
}

export function cases({ reference, pageDir, site }) {
  return [
    { name: 'Chromium finds the page installable: manifest, icons, service worker', page: InstalledPage,
      run: async (t, page) => {
      const { op, installed: context } = await installed(page);
      const cdp = await context.newCDPSession(op);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      const manifest = await cdp.send('Page.getAppManifest');
      await cdp.detach();
      expect(installabilityErrors.length === 0, `Chromium says ${JSON.stringify(installabilityErrors)}`);
      expect(manifest.errors.length === 0, `the manifest has errors: ${JSON.stringify(manifest.errors)}`);
      const app = JSON.parse(manifest.data);
      expect(app.name === 'pillars' && app.display === 'standalone', `the manifest says ${manifest.data}`);
      for (const icon of app.icons) {
        const png = decodePng(fs.readFileSync(path.join(pageDir, icon.src)));
        expect(`${png.width}x${png.height}` === icon.sizes,
               `${icon.src} is ${png.width}x${png.height}, not ${icon.sizes}`);
        const colours = new Set();
        for (let i = 0; i < png.rgba.length; i += 4) colours.add(png.rgba.readUInt32BE(i));
        expect(colours.size > 100, `${icon.src} has only ${colours.size} colours`);
      }
    } },
    { name: 'offline: the page starts again with no network, its frames as before', page: InstalledPage,
      run: async (t, page) => {
      const { op, installed: context } = await installed(page);
      const steps = reference.walk(StepKeys);
      await context.setOffline(true);
      await op.reload();
      const network = await op.evaluate(() => fetch('offline-probe').then(() => 'online', () => 'offline'));
      expect(network === 'offline', 'the page still reaches the network');
      await waitForFrameAfter(op, 0);
      let why = difference(await readCanvas(op), steps.frame(0));
      expect(why === null, `the first frame: ${why}`);
      for (let i = 0; i < 3; ++i) {
        await op.keyboard.press(SnapKeyToBrowser[StepKeys[i]]);
        await waitForFrameAfter(op, i + 1);
        why = difference(await readCanvas(op), steps.frame(i + 1));
        expect(why === null, `frame ${i + 1}: ${why}`);
      }
      await context.setOffline(false);
    } },
    { name: 'offline: the map\'s font comes from the cache', page: InstalledPage, run: async (t, page) => {
      const { op, installed: context } = await installed(page);
      await context.setOffline(true);
      try {
        const loaded = await op.evaluate(() => Promise.all(['', 'bold '].map(
          (weight) => document.fonts.load(`${weight}16px "Pillars DejaVu Sans"`).then((faces) => faces.length,
                                                                                       () => 0))));
        expect(loaded.join(' ') === '1 1', `faces loaded offline: ${loaded.join(', ')}`);
      } finally {
        await context.setOffline(false);
      }
    } },
    // It changes the site's sw.js for a moment: alone, so that no other
    // case's page sees it.
    { name: 'a new build replaces the cache', page: InstalledPage, alone: true, run: async (t, page) => {
      const { op } = await installed(page);
      const workerFile = path.join(site, 'full', 'sw.js');
      const worker = fs.readFileSync(workerFile, 'utf8');
      const build = /const Build = '([^']+)'/.exec(worker);
      expect(build, 'sw.js names no build');
      const cachesNow = () => op.evaluate(() => caches.keys());
      const before = await cachesNow();
      expect(before.length === 1 && before[0].endsWith(` ${build[1]}`), `the caches are ${before.join(', ')}`);
      fs.writeFileSync(workerFile, worker.replace(build[0], `const Build = '${build[1]}-next'`));
      try {
        await op.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
        await op.waitForFunction(async (name) => {
          const names = await caches.keys();
          return names.length === 1 && names[0].endsWith(` ${name}`);
        }, `${build[1]}-next`, { timeout: WaitMs, polling: 100 });
      } finally {
        fs.writeFileSync(workerFile, worker);
      }
    } },
  ];
}
