// "Full screen": the whole page (the picture, the pad and the controls) on
// the whole screen, with the Fullscreen API, where the browser has it; the
// button is not shown where it does not. The browser's own way out (Escape,
// a swipe) works as well.

// `button` toggles; `failed(text)` hears why the browser refused.
export function setUpFullscreen({ button, failed }) {
  const root = document.documentElement;
  if (!document.fullscreenEnabled || typeof root.requestFullscreen !== 'function') {
    button.hidden = true;
    return;
  }
  button.hidden = false;
  const update = () => button.setAttribute('aria-pressed', String(document.fullscreenElement !== null));
  document.addEventListener('fullscreenchange', update);
  update();
  button.addEventListener('click', async () => {
    try {
      if (document.fullscreenElement) await document.exitFullscreen();
      else await root.requestFullscreen({ navigationUI: 'hide' });
    } catch (error) {
      failed(`Full screen: ${error.message || error}`);
    }
  });
}
