// One object store of the browser's IndexedDB, for what the page keeps
// across visits (the data files, a level). storeOptions are those of
// createObjectStore; the database is opened for each transaction and
// closed after it.
export function keptStore(databaseName, storeName, storeOptions = undefined) {
  function openDatabase() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(databaseName, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(storeName, storeOptions);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('the browser\'s storage is busy'));
    });
  }

  // Runs work(store) in one transaction of the given mode; resolves with
  // the result of the request work returns once the transaction is done.
  return async function transaction(mode, work) {
    const db = await openDatabase();
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction(storeName, mode);
        const request = work(tx.objectStore(storeName));
        tx.oncomplete = () => resolve(request.result);
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error || new Error('the browser\'s storage refused'));
      });
    } finally {
      db.close();
    }
  };
}
