// The page around the walk-through: runs the program (pillars.js and
// pillars.wasm) in a fresh instance, shows its screen in the canvas and its
// console lines below it, turns the keyboard into the BIOS key codes the
// program reads, and offers to start again when it ends.
'use strict';

(() => {
  const Width = 640;
  const Height = 480;
  const DataFiles = ['texlib3.raw', '3.pal'];
  // The BIOS keyboard buffer holds 15 key presses; more are dropped.
  const KeyBufferSize = 15;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const frame = context.createImageData(Width, Height);
  const statusText = document.getElementById('status');
  const restartButton = document.getElementById('restart');
  const consoleArea = document.getElementById('console');

  let wasmBinary = null;  // fetched once, instantiated afresh for every run
  let keys = [];          // queued key presses, each [code] or [0, scan code]
  let running = false;

  // What the page is doing, for a person (the status line) and for scripts.
  const page = {
    state: 'loading',  // loading, running, ended, failed
    runs: 0,
    frames: 0,         // frames presented in this run
    keysTaken: 0,      // key presses the program has read in this run
    waiting: false,    // the program waits for a key with nothing queued
    exitCode: null,
    consoleText: () => consoleArea.textContent,
  };
  window.pillars = page;

  function setState(state, text) {
    page.state = state;
    document.body.dataset.state = state;
    statusText.textContent = text;
  }

  function setBorder(rgb) {
    canvas.style.backgroundColor = '#' + rgb.toString(16).padStart(6, '0');
  }

  function clearScreen() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, Width, Height);
    setBorder(0);
  }

  function appendConsole(text) {
    const atEnd = consoleArea.scrollTop + consoleArea.clientHeight >= consoleArea.scrollHeight - 2;
    consoleArea.append(text);
    if (atEnd) consoleArea.scrollTop = consoleArea.scrollHeight;
  }

  // The program's console bytes: one byte a character, lines ending in CR LF.
  function consoleBytesToText(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 4096)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
    return text.replace(/\r\n?/g, '\n');
  }

  // A key as the BIOS hands it out, or null for a key the program never
  // sees; the same keys as the desktop program's. Keys held with Alt, Ctrl
  // or Meta stay the browser's (Alt+Left goes back, Ctrl+R reloads), but
  // for the arrows and their neighbours with Ctrl and characters typed
  // with AltGr.
  const extendedKeys = {
    ArrowUp: 72, ArrowLeft: 75, ArrowRight: 77, ArrowDown: 80,
    Home: 71, PageUp: 73, End: 79, PageDown: 81, Insert: 82, Delete: 83,
  };
  const controlKeys = { Escape: 27, Enter: 13, Backspace: 8 };
  function biosKey(event) {
    const altGr = event.getModifierState && event.getModifierState('AltGraph');
    if ((event.altKey && !altGr) || event.metaKey) return null;
    if (event.key in extendedKeys) return [0, extendedKeys[event.key]];
    if (event.key === 'Clear' && event.code === 'Numpad5') return [0, 76];
    if (event.ctrlKey && !altGr) return null;
    if (event.key in controlKeys) return [controlKeys[event.key]];
    if (event.key === 'Tab') return event.shiftKey ? [0, 15] : [9];
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (code >= 32 && code < 127) return [code];
    }
    return null;
  }

  window.addEventListener('keydown', (event) => {
    if (!running || event.isComposing) return;
    const key = biosKey(event);
    if (!key) return;
    event.preventDefault();  // no scrolling on the arrows, no focus moves on Tab
    if (keys.length < KeyBufferSize) keys.push(key);
  });

  // The front end's side of the boundary (frontends/web.cpp calls these).
  const host = {
    screenMode(graphics) {
      if (!graphics) clearScreen();
    },
    present(rgba, fresh, border) {
      frame.data.set(rgba);
      setBorder(border);
      context.putImageData(frame, 0, 0);
      if (fresh) page.frames++;
    },
    takeKey() {
      if (keys.length === 0) {
        page.waiting = true;
        return -1;
      }
      page.waiting = false;
      page.keysTaken++;
      const key = keys.shift();
      return key.length === 1 ? 1 | key[0] << 8 : 2 | key[0] << 8 | key[1] << 16;
    },
    output(bytes) {
      appendConsole(consoleBytesToText(bytes));
    },
  };

  // The data files the server has; a missing one is simply not there for
  // the program, which then says so itself.
  async function fetchDataFiles() {
    const files = [];
    for (const name of DataFiles) {
      try {
        const response = await fetch(name, { cache: 'no-cache' });
        if (response.ok) files.push([name, new Uint8Array(await response.arrayBuffer())]);
      } catch (error) {
        console.warn(`pillars: cannot fetch ${name}: ${error}`);
      }
    }
    return files;
  }

  function ended(code) {
    running = false;
    page.waiting = false;
    page.exitCode = code;
    if (code < 0) setState('ended', 'The program stopped on an error.');
    else setState('ended', `The program ended with exit code ${code}.`);
    restartButton.hidden = false;
    restartButton.focus();
  }

  function failed(text) {
    running = false;
    page.waiting = false;
    setState('failed', text);
    restartButton.hidden = !wasmBinary;
  }

  async function start() {
    restartButton.hidden = true;
    consoleArea.textContent = '';
    clearScreen();
    keys = [];
    page.frames = 0;
    page.keysTaken = 0;
    page.waiting = false;
    page.exitCode = null;
    setState('loading', 'Loading…');
    let module;
    try {
      if (!wasmBinary) {
        const response = await fetch('pillars.wasm');
        if (!response.ok) throw new Error(`pillars.wasm: ${response.status} ${response.statusText}`);
        wasmBinary = await response.arrayBuffer();
      }
      const files = await fetchDataFiles();
      module = await createPillars({
        wasmBinary,
        pillarsPage: host,
        print: (line) => appendConsole(line + '\n'),
        printErr: (line) => console.warn(line),
        onAbort: (what) => failed(`The program stopped: ${what}`),
      });
      for (const [name, data] of files) module.FS.writeFile(name, data);
    } catch (error) {
      failed(`The page could not start the program: ${error.message || error}`);
      return;
    }
    page.runs++;
    running = true;
    setState('running', 'Running.');
    try {
      const code = await module.ccall('pillars_run', 'number', [], [], { async: true });
      ended(code);
    } catch (error) {
      if (page.state !== 'failed') failed(`The program stopped: ${error.message || error}`);
    }
  }

  restartButton.addEventListener('click', () => {
    restartButton.blur();
    start();
  });

  clearScreen();
  start();
})();
