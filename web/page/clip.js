// "Save clip" and "Share": the walk so far as an animated GIF, made in a
// worker (clip-worker.js) by the same program and encoder that pillars-snap
// --keys-file --gif runs, in the level the page walks (--level), so the
// page's clip of a walk is pillars-snap's, byte for byte. "Share" hands the clip to the system's share sheet, where
// the browser can share files.
import { saveFile } from './screen.js';

export const ClipName = 'pillars-walk.gif';

// How long "Saved pillars-walk.gif" stays beside the picture.
const SavedNoticeMs = 2000;

export class ClipMaker {
  constructor() {
    this.worker = null;
    this.waiting = new Map();  // id -> { resolve, reject }
    this.next = 1;
    this.last = null;          // { walk, files, level, gif }: the clip made last
  }

  start() {
    if (this.worker) return;
    this.worker = new Worker('clip-worker.js');
    this.worker.onmessage = ({ data }) => {
      const call = this.waiting.get(data.id);
      if (!call) return;
      this.waiting.delete(data.id);
      if (data.error) call.reject(new Error(data.error));
      else call.resolve(data.gif);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      const error = new Error(event.message || 'the clip maker could not start');
      for (const call of this.waiting.values()) call.reject(error);
      this.waiting.clear();
      this.worker.terminate();
      this.worker = null;
    };
  }

  // The clip of `walk` (a walk file's text) on `files` ([name, bytes]
  // pairs) in `level` ({ text, fileName }, or null for the built-in level):
  // a Uint8Array of the GIF's bytes.
  async make(walk, files, level = null) {
    const last = this.last;
    if (last && last.walk === walk && last.files.length === files.length &&
        last.files.every(([name, bytes], i) => name === files[i][0] && bytes === files[i][1]) &&
        (last.level === level || (last.level && level && last.level.text === level.text &&
                                  last.level.fileName === level.fileName)))
      return last.gif;
    this.start();
    const id = this.next++;
    const copies = files.map(([name, bytes]) => [name, bytes.slice()]);
    const given = level ? { bytes: new TextEncoder().encode(level.text), fileName: level.fileName } : null;
    const gif = await new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, walk, files: copies, level: given });
    });
    this.last = { walk, files, level, gif };
    return gif;
  }
}

function gifFile(gif) {
  return new File([gif], ClipName, { type: 'image/gif' });
}

// Whether the browser's share sheet takes a GIF file.
function canShareClips() {
  try {
    return typeof navigator.share === 'function' && typeof navigator.canShare === 'function' &&
           navigator.canShare({ files: [gifFile(new Uint8Array(0))] });
  } catch {
    return false;
  }
}

// Wires the buttons: `screen` (enabled once a frame is shown), `walk()` the
// walk so far, `files()` the run's data files (a Promise), `level()` the
// level walked ({ text, fileName } or null), `savedText` the notice beside
// the picture, `notice(lines)` the page's notice, and `changed(state)` told
// 'making', 'saved', 'shared' or 'failed'.
export function setUpClip({ saveButton, shareButton, screen, walk, files, level = () => null, savedText, notice,
                            changed = () => {} }) {
  const maker = new ClipMaker();
  let savedTimer = 0;
  let busy = false;
  const update = () => {
    saveButton.disabled = busy || !screen.hasFrame;
    shareButton.disabled = busy || !screen.hasFrame;
  };
  screen.onChange(update);
  shareButton.hidden = !canShareClips();
  update();

  async function clip() {
    busy = true;
    update();
    changed('making');
    try {
      return await maker.make(walk(), await files(), level());
    } finally {
      busy = false;
      update();
    }
  }

  saveButton.addEventListener('click', async () => {
    try {
      const gif = await clip();
      saveFile(ClipName, new Blob([gif], { type: 'image/gif' }));
      savedText.textContent = `Saved ${ClipName}`;
      clearTimeout(savedTimer);
      savedTimer = setTimeout(() => { savedText.textContent = ''; }, SavedNoticeMs);
      changed('saved');
    } catch (error) {
      notice([`The clip could not be saved: ${error.message || error}`]);
      changed('failed');
    }
  });

  shareButton.addEventListener('click', async () => {
    try {
      const gif = await clip();
      await navigator.share({ files: [gifFile(gif)], title: 'A walk through pillars' });
      changed('shared');
    } catch (error) {
      if (error && error.name === 'AbortError') return;  // the person closed the share sheet
      // A clip that took long to make outlives the press that asked for
      // it: it is kept, and the next press shares it at once.
      const again = error && error.name === 'NotAllowedError' ? ' (press Share again)' : '';
      notice([`The clip could not be shared: ${error.message || error}${again}`]);
      changed('failed');
    }
  });
  return maker;
}
