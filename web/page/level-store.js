// The level a person opened or made on the page, kept in the browser
// (IndexedDB) across visits, as their data files are, until they go back
// to the built-in level.
const DatabaseName = 'pillars-level';
const StoreName = 'level';
const Key = 'current';

function openDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DatabaseName, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(StoreName);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('the browser\'s storage is busy'));
  });
}

async function transaction(mode, work) {
  const db = await openDatabase();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(StoreName, mode);
      const request = work(tx.objectStore(StoreName));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('the browser\'s storage refused'));
    });
  } finally {
    db.close();
  }
}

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
