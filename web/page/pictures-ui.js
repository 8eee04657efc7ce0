// "Your pictures": four or five pictures made into the walls on the page,
// as pillars-textures pack makes them. Five slots in the tool's order, each
// changeable (a tap opens the file chooser, or a picture is dropped on
// it) and movable; the background colour, fitting and dithering as pack
// takes them. The packing runs in a worker (pack-worker.js); its
// texlib3.raw and 3.pal go to the page as a person's own data files. One
// pack runs at a time, and the last one asked for wins: a pack asked for
// while another runs stops that one (its worker with it), whose result is
// never used, so that the walls and the lines always belong to the newest
// choice. The section shows and hides with its button.

import { LibraryName, PaletteName } from './datafiles.js';
import { showInPanel } from './panel.js';
import { saveFile } from './screen.js';
import { pressWord } from './words.js';

export const SlotNames = ['the room', 'one of the first two pillars', 'the other of the first two pillars', 'the other two pillars',
                          'unused (a copy of 0 when empty)'];
// What a slot's label says under its picture, short enough for five slots
// in a row on a phone.
const SlotLabels = ['room', 'pillar', 'pillar', '2 pillars', 'unused'];
const Needed = 4;

// `use(files)` takes [{ name, from, bytes }] as the page's own data files;
// `dataFiles()` gives the files the program runs on now ([name, bytes]).
export function setUpPictures({ openButton, section, input, pickButton, slotInput, slotList, fit, background, dither,
                                packButton, progress, saveButton, shareButton, sharePictureButton, picture, use,
                                dataFiles }) {
  const slots = new Array(SlotNames.length).fill(null);  // File or null
  const thumbnails = new Array(SlotNames.length).fill(null);  // ImageBitmaps
  const packer = new Packer();
  let slotAsked = 0;

  const state = {
    packs: 0,         // packs finished and used
    stopped: 0,       // packs given up for a newer one
    lastMs: null,     // how long the last one took
    lastLine: '',     // the progress line
    packing: () => packer.running !== null,
    slots: () => slots.map((file) => (file ? file.name : null)),
  };

  const say = (text) => {
    state.lastLine = text;
    progress.textContent = text;
  };

  // The files in the order pack takes them: 0 to 3, and 4 if given.
  function packOrder() {
    return slots.filter((file, i) => file && (i < 4 || slots.slice(0, 4).every(Boolean)));
  }

  function render() {
    // Focus stays on the control it was on.
    const focused = slotList.contains(document.activeElement) ? document.activeElement : null;
    const refocus = focused && [focused.closest('.slot').dataset.slot, focused.className,
                                [...focused.parentElement.children].indexOf(focused)];
    slotList.replaceChildren();
    slots.forEach((file, i) => {
      const item = document.createElement('li');
      item.className = 'slot';
      item.dataset.slot = String(i);
      const choose = document.createElement('button');
      choose.type = 'button';
      choose.className = 'slot-choose';
      choose.setAttribute('aria-label', `Picture ${i}, for ${SlotNames[i]}: ${file ? file.name : 'none'}. Change it`);
      if (file && thumbnails[i]) {
        const small = document.createElement('canvas');
        small.width = thumbnails[i].width;
        small.height = thumbnails[i].height;
        small.getContext('2d').drawImage(thumbnails[i], 0, 0);
        choose.append(small);
      } else {
        const empty = document.createElement('span');
        empty.className = 'slot-empty';
        empty.textContent = '+';
        empty.setAttribute('aria-hidden', 'true');
        choose.append(empty);
      }
      choose.addEventListener('click', () => {
        slotAsked = i;
        slotInput.click();
      });
      // The label, short under the picture in a row of five, whole beside it
      // in a list (the style sheet shows one).
      const label = document.createElement('span');
      label.className = 'slot-label';
      label.setAttribute('aria-hidden', 'true');
      const short = document.createElement('span');
      short.className = 'slot-short';
      short.textContent = `${i} ${SlotLabels[i]}`;
      const long = document.createElement('span');
      long.className = 'slot-long';
      long.textContent = `${i} ${SlotNames[i]}${file ? `: ${file.name}` : ''}`;
      label.append(short, long);
      const moves = document.createElement('span');
      moves.className = 'slot-moves';
      for (const [step, word] of [[-1, 'earlier'], [1, 'later']]) {
        const move = document.createElement('button');
        move.type = 'button';
        move.className = `slot-move ${word}`;  // its arrow comes from the style sheet
        move.setAttribute('aria-label', `Move picture ${i} ${word}`);
        move.disabled = !file || i + step < 0 || i + step >= slots.length;
        move.addEventListener('click', () => {
          [slots[i], slots[i + step]] = [slots[i + step], slots[i]];
          [thumbnails[i], thumbnails[i + step]] = [thumbnails[i + step], thumbnails[i]];
          render();
          slotList.querySelector(`[data-slot="${i + step}"] .slot-choose`).focus();
        });
        moves.append(move);
      }
      item.append(choose, label, moves);
      // A picture dropped on a slot takes that slot (and no other drop
      // handler of the page sees it).
      item.addEventListener('dragover', (event) => {
        event.preventDefault();
        event.stopPropagation();
        item.classList.add('drop-here');
      });
      item.addEventListener('dragleave', () => item.classList.remove('drop-here'));
      item.addEventListener('drop', (event) => {
        event.preventDefault();
        event.stopPropagation();
        item.classList.remove('drop-here');
        document.getElementById('drop-zone').hidden = true;
        const files = [...(event.dataTransfer ? event.dataTransfer.files : [])];
        if (files.length > 0) place(i, files);
      });
      slotList.append(item);
    });
    if (refocus) {
      const item = slotList.querySelector(`[data-slot="${refocus[0]}"]`);
      const again = item && [...item.querySelectorAll(`.${refocus[1]}`)][refocus[1] === 'slot-move' ? refocus[2] : 0];
      if (again) again.focus();
    }
    packButton.disabled = !slots.slice(0, Needed).every(Boolean);
  }

  // A slot's picture, and its thumbnail decoded small by the browser (a
  // phone photo drawn as it is would be decoded whole on the page's thread).
  function setSlot(i, file) {
    slots[i] = file;
    thumbnails[i]?.close();
    thumbnails[i] = null;
    if (!file) return;
    createImageBitmap(file, { imageOrientation: 'from-image', resizeHeight: 144, resizeQuality: 'medium' })
      .then((bitmap) => {
        const at = slots.indexOf(file);
        if (at < 0) return;
        thumbnails[at] = bitmap;
        render();
      }, () => {});
  }

  // Files given at slot `from`: they fill it and the ones after it.
  function place(from, files) {
    files.slice(0, slots.length - from).forEach((file, k) => setSlot(from + k, file));
    render();
  }

  function show(on = true) {
    section.hidden = !on;
    openButton.setAttribute('aria-expanded', String(on));
    if (on) showInPanel(section);
  }

  // The button opens the section (and, while no slot has a picture, the
  // file chooser for them), and closes it again.
  openButton.addEventListener('click', () => {
    const open = section.hidden;
    show(open);
    if (open && slots.every((file) => !file)) input.click();
  });
  pickButton.addEventListener('click', () => input.click());
  input.addEventListener('change', () => {
    const files = [...input.files];
    input.value = '';
    if (files.length === 0) return;
    show();
    // A new choice is the newest wish: a pack still running for an older
    // one is given up, whatever this one turns out to be.
    if (packer.stop()) state.stopped++;
    if (files.length > slots.length) {
      say(`${files.length} pictures chosen: the walls take four or five. The walls are as they were.`);
      return;
    }
    slots.forEach((_, i) => setSlot(i, null));
    place(0, files);
    if (files.length < Needed) {
      say(`${files.length === 1 ? 'One picture' : `${files.length} pictures`} chosen: four or five are needed ` +
          `(${pressWord('tap')} an empty slot to add one). The walls are as they were.`);
      return;
    }
    packNow();
  });
  slotInput.addEventListener('change', () => {
    const files = [...slotInput.files];
    slotInput.value = '';
    if (files.length > 0) place(slotAsked, files);
  });
  packButton.addEventListener('click', () => packNow());

  async function packNow() {
    const missing = slots.slice(0, Needed).findIndex((file) => !file);
    if (missing >= 0) {
      say(`Picture ${missing}, for ${SlotNames[missing]}, is missing: four or five are needed. ` +
          'The walls are as they were.');
      return false;
    }
    const files = packOrder();
    if (packer.stop()) state.stopped++;
    say('Packing…');
    const result = await packer.pack(files, { fit: fit.value, background: background.value, dither: dither.checked },
                                     say);
    if (result.kind === 'stopped') return false;  // a newer pack has the line now
    if (result.kind !== 'done') {
      say(`${result.text}. The walls are as they were.`.replace('..', '.'));
      return false;
    }
    state.packs++;
    state.lastMs = result.ms;
    say(`Packed ${files.length} pictures in ${(result.ms / 1000).toFixed(1)} s: the walk-through starts on them.`);
    await use([{ name: LibraryName, from: 'your pictures', bytes: result.library },
               { name: PaletteName, from: 'your pictures', bytes: result.palette }]);
    return true;
  }

  // Saving and sharing the data files the program runs on.
  const asFiles = async () => (await dataFiles()).map(([name, bytes]) =>
    new File([bytes], name, { type: 'application/octet-stream' }));
  saveButton.addEventListener('click', async () => {
    for (const file of await asFiles()) saveFile(file.name, file);
  });
  const canShareFiles = typeof navigator.canShare === 'function' &&
      navigator.canShare({ files: [new File([new Uint8Array(1)], LibraryName)] });
  shareButton.hidden = sharePictureButton.hidden = !canShareFiles;
  const share = async (files, title) => {
    try {
      if (navigator.canShare({ files })) await navigator.share({ files, title });
      else say('This browser does not share these files.');
    } catch (error) {
      if (error.name !== 'AbortError') say(`Sharing failed: ${error.message || error}`);
    }
  };
  shareButton.addEventListener('click', async () => share(await asFiles(), 'pillars data files'));
  sharePictureButton.addEventListener('click', async () => {
    const shot = await picture();
    if (shot) share([new File([shot.blob], shot.name, { type: 'image/png' })], 'pillars');
  });

  render();
  return { state, show, packNow };
}

// The packing worker, one pack at a time. The worker is kept from one pack
// to the next (its packing code loaded once); stopping a pack ends the
// worker, and the next pack starts a new one.
class Packer {
  constructor() {
    this.worker = null;
    this.running = null;  // the pack under way: { finish(result) }
  }

  // Packs `files` with `options`: resolves to the worker's answer ({ kind:
  // 'done', library, palette, ms } or { kind: 'refused', text }), or to {
  // kind: 'stopped' } when stop() gave it up. `progress(text)` hears the
  // worker's lines while this pack is the one under way.
  pack(files, options, progress) {
    this.stop();
    if (!this.worker) this.worker = new Worker('pack-worker.js');
    const worker = this.worker;
    return new Promise((resolve) => {
      const pack = {
        finish: (result) => {
          if (this.running !== pack) return;
          this.running = null;
          resolve(result);
        },
      };
      this.running = pack;
      worker.onmessage = ({ data }) => {
        if (this.running !== pack) return;
        if (data.kind === 'progress') progress(data.text);
        else pack.finish(data);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        this.end(worker);
        pack.finish({ kind: 'refused',
                      text: `The packing code could not run: ${event.message || 'it failed to load'}` });
      };
      worker.postMessage({ files, options });
    });
  }

  // Gives up the pack under way, if any: true when there was one.
  stop() {
    const pack = this.running;
    if (!pack) return false;
    this.end(this.worker);
    pack.finish({ kind: 'stopped' });
    return true;
  }

  end(worker) {
    if (!worker) return;
    worker.onmessage = worker.onerror = null;
    worker.terminate();
    if (this.worker === worker) this.worker = null;
  }
}
