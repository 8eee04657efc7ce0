// The level a person opened or made on the page, kept in the browser
// (IndexedDB) across visits, as their data files are, until they go back
// to the built-in level.
import { keptStore } from './kept-store.js';

const DatabaseName = 'pillars-level';
const StoreName = 'level';
const Key = 'current';

const transaction = keptStore(DatabaseName, StoreName);

export const keptLevel = {
  // { fileName, text, from } or null.
  async load() {
    const kept = await transaction('readonly', (store) => store.get(Key));
    if (!kept || typeof kept.text !== 'string' || typeof kept.fileName !== 'string') return null;
    return { fileName: kept.fileName, text: kept.text, from: kept.from === 'editor' ? 'editor' : 'file' };
  },

  async put({ fileName, text, from }) {
    await transaction('readwrite', (store) => store.put({ fileName, text, from }, Key));
  },

  async clear() {
    await transaction('readwrite', (store) => store.delete(Key));
  },
};
