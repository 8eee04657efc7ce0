// The browser contexts the page's cases share, one for each set of
// context options. A fresh context costs the page's service worker a new
// install (it caches some 12 MB of the page's files) on top of the page's
// own start: about twice what a page costs in a context that has it. So
// every case opens fresh pages in a shared context; after a case that
// passed, its pages are closed and what the page keeps between visits
// (localStorage, IndexedDB, cookies) is cleared, and checked to be gone;
// after a case that failed, its contexts are closed and the next case gets
// new ones. The service worker and its cache stay, as they stay for a
// person who comes back.
import { WaitMs } from './page_driver.mjs';

// A page of the site's origin, outside every service worker's scope, to
// clear the origin's storage from.
export const BlankPath = '/blank.html';
export const BlankPage = '<!doctype html><meta charset="utf-8"><title>blank</title>';

// In the page: clears what the origin keeps, and says what is left.
async function clearStorage() {
  localStorage.clear();
  sessionStorage.clear();
  const deleted = (name) => new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = resolve;
    request.onerror = () => reject(request.error);
  });
  for (const { name } of await indexedDB.databases()) await deleted(name);
  return { stored: localStorage.length, databases: (await indexedDB.databases()).map(({ name }) => name) };
}

export class ContextPool {
  constructor(browser, base) {
    this.browser = browser;
    this.base = base;
    this.contexts = new Map();  // JSON of the options: the context's promise
    this.blanks = new Map();    // context: its blank page, kept open to clear the storage from
  }

  // The context's blank page (a page costs a renderer's start: one is kept).
  async blank(context) {
    let page = this.blanks.get(context);
    if (!page || page.isClosed()) {
      page = await context.newPage();
      await page.goto(`${this.base}${BlankPath}`, { timeout: WaitMs });
      this.blanks.set(context, page);
    }
    return page;
  }

  // The shared context made with `options`.
  take(options) {
    const key = JSON.stringify(options);
    if (!this.contexts.has(key)) this.contexts.set(key, this.browser.newContext(options));
    return this.contexts.get(key);
  }

  // After a case that used `context`: its pages closed, and the context
  // cleared for the next case, or (after a failure, or when clearing it
  // fails) closed and dropped from the pool.
  async settle(context, failed) {
    const blank = this.blanks.get(context);
    await Promise.all(context.pages().filter((page) => page !== blank).map((page) => page.close().catch(() => {})));
    if (!failed) {
      try {
        await context.setOffline(false);
        await context.clearCookies();
        const left = await (await this.blank(context)).evaluate(clearStorage);
        if (left.stored === 0 && left.databases.length === 0) return;
        console.log(`# a context kept ${JSON.stringify(left)} after clearing: closed`);
      } catch (error) {
        console.log(`# a context could not be cleared (${error.message.split('\n')[0]}): closed`);
      }
    }
    for (const [key, promise] of this.contexts) {
      if (await promise.catch(() => null) === context) this.contexts.delete(key);
    }
    this.blanks.delete(context);
    await context.close().catch(() => {});
  }

  async close() {
    for (const promise of this.contexts.values()) await (await promise.catch(() => null))?.close().catch(() => {});
    this.contexts.clear();
    this.blanks.clear();
  }
}
