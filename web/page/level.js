// The level the page walks: the built-in one, a level file a person opened
// ("Open level…", or dropped on the page), one a link carries, or one made
// in the map's editor. A level is read by the reader every front end reads
// it with (page/level-tool.js) before anything walks it: one that does not
// read is refused with its FILE:LINE message, and the page walks on as it
// was. Opened or made here, it is kept in the browser for the next visit;
// a link's level is walked while the address carries the link.
import { MaxLevelBytes, loadLevelTool } from './level-tool.js';
import { isLevelLink, readLink } from './level-link.js';
import { keptLevel } from './level-store.js';

// The name walk files give the built-in level, and the names the page
// gives a level that comes with no file: a link's, and one made in the
// editor from the built-in level.
export const BuiltInName = 'built-in';
export const LinkFileName = 'link.level';
export const MadeFileName = 'my-level.level';

// A walk a link carries plays as pillars --play plays it, at its own pace
// (one without times, 15 keys a second): the rate the page's program takes
// for that. (A rate above 0 would play that many keys a second, 0 every
// key at once.)
export const OwnPace = -1;

const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const encoder = new TextEncoder();

// What walk files and the map call the level in a file: its name without
// its folder and a ".level" ending, as levels::LevelName gives it.
export function levelName(fileName) {
  const name = fileName.slice(fileName.lastIndexOf('/') + 1);
  return name.length > 6 && name.endsWith('.level') ? name.slice(0, -6) : name;
}

// The SHA-256 of `bytes` in 64 lower-case hexadecimal digits, as walk files
// name a level by; null where the browser has no crypto.subtle (a page not
// served over https or from this machine).
export async function sha256Hex(bytes) {
  if (!globalThis.crypto || !crypto.subtle) return null;
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The page's address without its fragment: where links to a level lead.
export function pageAddress() {
  return location.href.replace(/#.*$/, '');
}

export class Levels {
  // `changed(how)` is told when the level changes: 'start' (a new run is
  // to walk it) or 'walls' (the running program is to walk on in it);
  // `notice(lines)` says what went wrong.
  constructor({ changed, notice }) {
    this.changed = changed;
    this.notice = notice;
    this.current = null;  // { fileName, text, from: 'file' | 'link' | 'editor', walls, digest } or null: built-in
    this.play = null;     // the walk a link carries, for the next run to play: Uint8Array
    this.listeners = [];
  }

  get name() {
    return this.current ? levelName(this.current.fileName) : BuiltInName;
  }

  // The level's text, or null for the built-in level.
  get text() {
    return this.current ? this.current.text : null;
  }

  // The level's text, the built-in level's too (as pillars-level export
  // writes it).
  async fullText() {
    return this.current ? this.current.text : (await loadLevelTool()).builtInText();
  }

  onChange(listener) {
    this.listeners.push(listener);
  }

  // The level at the start of a visit: a link's, else the one kept from
  // an earlier visit, else the built-in level.
  async startUp() {
    if (isLevelLink(location.hash)) {
      await this.openLink(location.hash, false);
      return;
    }
    try {
      const kept = await keptLevel.load();
      if (kept) {
        const read = await this.read(kept.text, kept.fileName);
        if (read.error) console.warn(`pillars: the level kept from an earlier visit does not read: ${read.error}`);
        else this.set({ ...kept, walls: read.walls, start: read.start });
      }
    } catch (error) {
      console.warn(`pillars: the level kept from an earlier visit cannot be read: ${error.message || error}`);
    }
    await this.settle();
  }

  // Reads a level file's bytes (or text): { walls, start } or { error }.
  async read(bytes, fileName) {
    const tool = await loadLevelTool();
    return tool.read(bytes, fileName);
  }

  // A level file a person chose or dropped: walked from its start when it
  // reads (and kept), refused with its message when not.
  async openFile(file) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.slice(0, MaxLevelBytes + 1).arrayBuffer());
    } catch (error) {
      this.notice([`"${file.name}" could not be read: ${error.message || error}`]);
      return false;
    }
    let read;
    try {
      read = await this.read(bytes, file.name);
    } catch (error) {
      this.notice([`The page cannot read level files: ${error.message || error}`]);
      return false;
    }
    if (read.error) {
      this.notice([`${read.error}`, 'The level is not used; the walk goes on as it was.']);
      return false;
    }
    this.leaveLink();
    this.set({ fileName: file.name, text: decoder.decode(bytes), from: 'file', walls: read.walls, start: read.start });
    this.notice([]);
    await this.keep();
    await this.settle();
    this.changed('start');
    return true;
  }

  // A link's level (and walk): walked when it decodes and reads; said
  // plainly when it does not, and the built-in level walked instead.
  async openLink(hash, restart = true) {
    let link;
    let problem = null;
    try {
      link = await readLink(hash);
    } catch (error) {
      problem = `The link does not hold a level the page can open: ${error.message}.`;
    }
    let read = null;
    if (!problem) {
      try {
        read = await this.read(link.level, LinkFileName);
        if (read.error) problem = `The level in the link does not read: ${read.error}`;
      } catch (error) {
        problem = `The page cannot read level files: ${error.message || error}`;
      }
    }
    if (problem) {
      this.set(null);
      this.play = null;
      this.notice([problem, 'The built-in level is walked instead.']);
    } else {
      this.set({ fileName: LinkFileName, text: decoder.decode(link.level), from: 'link', walls: read.walls,
                 start: read.start });
      this.play = link.walk;
      this.notice([]);
    }
    await this.settle();
    if (restart) this.changed('start');
  }

  async useBuiltIn() {
    this.leaveLink();
    this.set(null);
    this.notice([]);
    try {
      await keptLevel.clear();
    } catch (error) {
      this.notice([`The browser could not forget your level: ${error.message || error}`]);
    }
    await this.settle();
    this.changed('start');
  }

  // A level the editor made (its text read already): the running program
  // walks on in it ('walls'), or a new run walks it from its start ('start').
  async fromEditor(text, read, how = 'walls') {
    const was = this.current;
    const fileName = was ? was.fileName : MadeFileName;
    this.leaveLink();
    const level = { fileName, text, from: 'editor', walls: read.walls, start: read.start };
    this.set(level);
    await this.settle();
    // A later step has taken its place meanwhile: that one is walked.
    if (this.current !== level) return;
    this.changed(how);
    await this.keep();
  }

  // The level for a run: { bytes, fileName, digest } (bytes null for the
  // built-in level, whose digest the run works out).
  forRun() {
    const c = this.current;
    if (!c) return { bytes: null, fileName: '', digest: null };
    return { bytes: encoder.encode(c.text), fileName: c.fileName, digest: c.digest };
  }

  // The walk the next run is to play, once: { bytes, rate } or null.
  takePlay() {
    const play = this.play;
    this.play = null;
    return play ? { bytes: play, rate: OwnPace } : null;
  }

  set(level) {
    this.current = level;
  }

  // Once the level is set: its digest worked out, and the listeners told
  // (unless another level has come meanwhile).
  async settle() {
    const c = this.current;
    if (c && c.digest === undefined) {
      try {
        c.digest = await sha256Hex(encoder.encode(c.text));
      } catch {
        c.digest = null;
      }
    }
    if (this.current !== c) return;
    for (const listener of this.listeners) listener(this);
  }

  async keep() {
    const c = this.current;
    if (!c || c.from === 'link') return;
    try {
      await keptLevel.put(c);
    } catch (error) {
      this.notice([`The browser does not keep your level for the next visit: ${error.message || error}`]);
    }
  }

  // The address no longer carries a link once the level is another.
  leaveLink() {
    if (isLevelLink(location.hash)) history.replaceState(history.state, '', pageAddress());
  }
}
