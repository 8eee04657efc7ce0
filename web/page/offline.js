// Offline use: the service worker (sw.js, made by the build with the
// build's own cache name) keeps the page, the program and the data files, so
// that a page loaded once starts again without a network.

// Registers the service worker; `onUpdate(text)` hears when a newer build
// has been installed, which the next load of the page then runs.
export function keepOffline(onUpdate) {
  if (!('serviceWorker' in navigator)) return;
  const hadController = Boolean(navigator.serviceWorker.controller);
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (hadController) onUpdate('A newer version of the page is installed; it runs when the page is loaded again.');
  });
  navigator.serviceWorker.register('sw.js').catch((error) => {
    console.warn(`pillars: the page cannot be kept for offline use: ${error.message || error}`);
  });
}
