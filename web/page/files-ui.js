// Choosing one's own data files: a file button, dropping files anywhere on
// the page, and a control that goes back to the page's own files. A level
// file dropped on the page (a name ending in .level) is the level's.
import { readChosenFiles } from './datafiles.js';

const isLevelFile = (file) => file.name.toLowerCase().endsWith('.level');

// `choose(result)` gets what readChosenFiles gives; `useBuiltIn()` goes back;
// `openLevel(file)` gets a level file dropped.
export function setUpFileChoice({ input, chooseButton, builtInButton, dropZone, choose, useBuiltIn,
                                  openLevel = () => {} }) {
  chooseButton.addEventListener('click', () => input.click());
  input.addEventListener('change', async () => {
    const files = [...input.files];
    input.value = '';  // the same file may be chosen again
    if (files.length > 0) choose(await readChosenFiles(files));
  });
  builtInButton.addEventListener('click', () => useBuiltIn());

  // Dragging files over the page shows where they go; dropping them
  // anywhere on it takes them. Other drags (text, links) stay the browser's.
  const carriesFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes('Files');
  let depth = 0;
  const hide = () => {
    depth = 0;
    dropZone.hidden = true;
  };
  document.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    ++depth;
    dropZone.hidden = false;
  });
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('dragleave', (event) => {
    if (!carriesFiles(event)) return;
    if (--depth <= 0) hide();
  });
  document.addEventListener('drop', async (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();  // the browser would open the file instead
    hide();
    const dropped = [...event.dataTransfer.files];
    const level = dropped.find(isLevelFile);
    const files = dropped.filter((file) => !isLevelFile(file));
    if (level) openLevel(level);
    if (files.length > 0) choose(await readChosenFiles(files));
  });
}
