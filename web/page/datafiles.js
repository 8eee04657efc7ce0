// The program's two data files: the page's own (fetched from the server, or
// from the offline cache), or a person's own, chosen on the page and kept in
// the browser (IndexedDB) until they go back to the page's own.
import { keptStore } from './kept-store.js';

// Their names, as the program opens them (the build holds them to
// datafiles/data_files.h's).
export const LibraryName = 'texlib3.raw';
export const PaletteName = '3.pal';
export const DataFileNames = [LibraryName, PaletteName];

// Larger files are refused: the program reads 81920 bytes of the texture
// library and 259 lines of the palette, and the page keeps what it is given.
export const MaxFileBytes = 16 * 1024 * 1024;

// The name the program reads a file under: its own name in any case, else null.
export function programName(fileName) {
  const lower = fileName.toLowerCase();
  return DataFileNames.includes(lower) ? lower : null;
}

// The page's own data files as [name, bytes] pairs; a missing one is simply
// not there for the program, which then says so itself.
export async function fetchBuiltInFiles() {
  const files = [];
  for (const name of DataFileNames) {
    try {
      const response = await fetch(name, { cache: 'no-cache' });
      if (response.ok) files.push([name, new Uint8Array(await response.arrayBuffer())]);
    } catch (error) {
      console.warn(`pillars: cannot fetch ${name}: ${error}`);
    }
  }
  return files;
}

// Sorts files a person gave (from a file input or a drop) into those the
// program reads and those it does not: { accepted: [{ name, from, bytes }],
// refused: [line] }.
export async function readChosenFiles(fileList) {
  const accepted = [];
  const refused = [];
  for (const file of fileList) {
    const name = programName(file.name);
    if (!name) {
      refused.push(`"${file.name}" is not used: the program reads only ${LibraryName} and ${PaletteName} ` +
                   '(their names in capitals or not).');
    } else if (file.size > MaxFileBytes) {
      refused.push(`"${file.name}" is not used: at ${file.size} bytes it is larger than the page keeps ` +
                   `(${MaxFileBytes} bytes).`);
    } else {
      try {
        accepted.push({ name, from: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
      } catch (error) {
        refused.push(`"${file.name}" could not be read: ${error.message || error}`);
      }
    }
  }
  // Two files for the same name: the later one counts.
  const last = new Map(accepted.map((entry) => [entry.name, entry]));
  return { accepted: [...last.values()], refused };
}

// The files a person chose, kept across reloads.
const DatabaseName = 'pillars';
const StoreName = 'data-files';

const transaction = keptStore(DatabaseName, StoreName, { keyPath: 'name' });

export const keptFiles = {
  // [{ name, from, bytes }] in the program's order; [] when none are kept.
  async load() {
    const entries = await transaction('readonly', (store) => store.getAll());
    const byName = new Map(entries.map((entry) => [entry.name, entry]));
    return DataFileNames.filter((name) => byName.has(name)).map((name) => {
      const { from, bytes } = byName.get(name);
      return { name, from, bytes: new Uint8Array(bytes) };
    });
  },

  async put(entries) {
    await transaction('readwrite', (store) => {
      for (const { name, from, bytes } of entries) store.put({ name, from, bytes });
      return {};
    });
  },

  async clear() {
    await transaction('readwrite', (store) => store.clear());
  },
};
