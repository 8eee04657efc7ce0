// The page around the walk-through: runs the program (pillars.js and
// pillars.wasm) in a fresh instance, shows its screen in the canvas and its
// console lines below it, feeds it the keyboard, the touch pad, gamepads
// and the mouse, lets a person give it their own data files, saves
// pictures of its frames, shows the overhead map of the frame on show,
// saves the walk so far as a walk file, and starts it again from the start
// ("Start again", or Home) as a new run; a run that has ended keeps its
// last frame on show, to save. It walks the built-in level, a level file a
// person opens, one a link carries or one made in the map's editor. Each
// concern has its module in page/.
import { listenToKeyboard, PadKeys } from './page/keys.js';
import { Screen, saveFile } from './page/screen.js';
import { ProgramRun } from './page/program.js';
import { DataFileNames, fetchBuiltInFiles, keptFiles } from './page/datafiles.js';
import { setUpFileChoice } from './page/files-ui.js';
import { setUpTouchPad } from './page/touchpad.js';
import { keepOffline } from './page/offline.js';
import { MapPanel } from './page/map.js';
import { listenToGamepads } from './page/gamepad.js';
import { setUpMouseTurn } from './page/mouse-turn.js';
import { setUpClip } from './page/clip.js';
import { setUpPictures } from './page/pictures-ui.js';
import { setUpInputWords } from './page/words.js';
import { Help } from './page/help.js';
import { LeaveQuestion } from './page/leave.js';
import { setUpFullscreen } from './page/fullscreen.js';
import { SavedLine, FailedMs } from './page/saved.js';
import { Levels } from './page/level.js';
import { isLevelLink } from './page/level-link.js';
import { setUpLevelControls } from './page/level-ui.js';
import { LevelEditor } from './page/level-editor.js';
import { walkEndLine } from './page/walk-time.js';
import { showInPanel } from './page/panel.js';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const statusText = $('status');
const restartButton = $('restart');
const pictureButton = $('save-picture');
const walkButton = $('save-walk');
const builtInButton = $('use-built-in');
const filesText = $('files');
const noticeText = $('notice');
const consoleArea = $('console');
const savedText = $('saved');
const wholeButton = $('whole-toggle');
const explainedText = $('explained');
const savedLine = new SavedLine(savedText);

setUpInputWords();

const screen = new Screen(canvas, $('view'));
let run = null;      // the current run of the program
let chosen = [];     // a person's own data files: [{ name, from, bytes }]
let walkText = '';   // the walk of the current run so far, as pillars --record writes it
let walkTime = null; // { written, origin }: when its last key comes, and when its first frame came (PageWalk's)
let walkEnd = null;  // { keys, text }: the walk `keys` with its end, as saved since its last key

// What the page is doing, for a person (the status line) and for scripts.
const page = {
  state: 'loading',  // loading, running, ended, failed
  runs: 0,
  frames: 0,         // frames presented in this walk (they are numbered on through its restarts)
  frame: null,       // the number of the frame on show
  keysTaken: 0,      // key presses the program has read in this run
  waiting: false,    // the program waits for a key with nothing queued
  exitCode: null,
  consoleText: () => consoleArea.textContent,
  explained: () => explainedText.textContent,
  dataFiles: () => chosen.map(({ name, from, bytes }) => ({ name, from, size: bytes.length })),
  notice: () => noticeText.textContent,
  mapShown: false,   // the map panel is shown
  mapFrame: null,    // the number of the frame the map panel shows
  mapsDrawn: 0,      // maps the program has sent (only while the panel is shown)
  walkText: () => walkToSave(),  // as "Save walk" saves it now (which fixes its end, as a save does)
  picture: () => screen.shown,  // where the picture is shown, in CSS pixels, and at what scale
  mouseTurn: 'off',  // turning with the mouse: off, locked, or unlocked (the browser refused the lock)
  levelName: 'built-in',  // what walk files and the map call the level walked
  link: null,        // the link made last ("Copy link…")
  camera: null,      // where the camera stands in the frame on show: { x, y, heading }
  playing: null,     // the walk a link carries, as far as it is played: { played, total, done }
  levelsTaken: 0,    // levels the running program changed to (the editor's steps), each drawn again
};
window.pillars = page;

// The level walked (window.pillars.level: its text, as a level file holds
// it; null for the built-in level). A level changed while the program runs
// is walked on from where the
// camera stands; changed after the walk ended, the walk so far is played
// again at once in the new level (but for the Escape that ended it), so
// that the view shows it from there.
const levels = new Levels({
  changed: (how) => {
    if (how === 'start') start();
    else if (run && ['running', 'loading'].includes(page.state)) run.changeLevel(levels.forRun());
    else if (run && page.state === 'ended') start({ bytes: new TextEncoder().encode(keysOf(walkText)), rate: 0 });
  },
  notice: (lines) => notice(lines),
});
// A walk's keys without its comment lines (the level it names is the old one).
const keysOf = (walk) => walk.split('\n').filter((line) => !line.startsWith('#')).join('\n');
Object.defineProperty(page, 'level', { enumerable: true, get: () => levels.text });
levels.onChange(() => { page.levelName = levels.name; });

const padButtons = [...document.querySelectorAll('#pad button')];

function setState(state, text) {
  page.state = state;
  document.body.dataset.state = state;
  statusText.textContent = text;
  for (const button of padButtons) button.disabled = state !== 'running';
}

function appendConsole(text) {
  const atEnd = consoleArea.scrollTop + consoleArea.clientHeight >= consoleArea.scrollHeight - 2;
  consoleArea.append(text);
  if (atEnd) consoleArea.scrollTop = consoleArea.scrollHeight;
}

function notice(lines) {
  noticeText.textContent = lines.join('\n');
}

screen.onChange(() => {
  page.frame = screen.number;
  pictureButton.disabled = !screen.hasFrame;
});

const mapPanel = new MapPanel({
  box: $('map-box'),
  canvas: $('map'),
  header: $('map-header'),
  toggle: $('map-toggle'),
  legend: $('map-legend'),
  legendItems: $('map-legend-items'),
  legendToggle: $('legend-toggle'),
  request: () => run && run.requestMap(),
});
mapPanel.onChange(() => {
  page.mapShown = mapPanel.shown;
  page.mapFrame = mapPanel.shown ? mapPanel.number : null;
});

// In a wide window, the picture and the map side by side or one over the
// other, whichever makes them larger; with the pad shown, one over the
// other unless that makes them a third smaller, the map on top: the
// buttons at the window's sides then flank the picture, not the map. (In
// a tall one the map is always under the picture: the style sheet.)
const display = $('display');
new ResizeObserver(() => {
  const { width, height } = display.getBoundingClientRect();
  if (width === 0 || height === 0) return;
  const beside = Math.min(width / 2, height * 4 / 3), under = Math.min(width, height * 2 / 3);
  const padOn = document.body.classList.contains('pad-on');
  document.body.classList.toggle('map-stacked', under >= beside * (padOn ? 2 / 3 : 1));
}).observe(display);

function setWalk(text, time = null) {
  walkText = text;
  walkTime = time;
  walkButton.disabled = walkText === '';
}

// The walk as "Save walk" and "Save clip" save it. While the program runs
// it ends with a wait for as long as the frame on show has been on screen,
// taken at the first save after the last key and kept until the next key,
// so that a walk and a clip saved meanwhile end alike: the clip is
// pillars-snap --keys-file --gif's of the walk, byte for byte. A walk that
// ended with Escape ends there.
function walkToSave() {
  if (page.state !== 'running' || !walkTime || walkTime.origin < 0) return walkText;
  if (!walkEnd || walkEnd.keys !== walkText) {
    walkEnd = { keys: walkText, text: walkText + walkEndLine(walkTime.written, walkTime.origin, performance.now()) };
  }
  return walkEnd.text;
}

// --------------------------------------------------------------- the run

function ended(code) {
  page.waiting = false;
  page.exitCode = code;
  const again = '“Start again” (or Home) starts it again, and the walk goes on.';
  if (code < 0) setState('ended', `The program stopped on an error. ${again}`);
  else setState('ended', `The program ended with exit code ${code}. ${again}`);
  help.hideHint();
  restartButton.focus();
  showLast();
}

function failed(text) {
  page.waiting = false;
  setState('failed', text);
  help.hideHint();
  showLast();
}

// What the program said last, in sight in the panel.
function showLast() {
  const last = !explainedText.hidden ? explainedText : consoleArea.textContent !== '' ? consoleArea : null;
  if (last) last.scrollIntoView({ block: 'nearest' });
}

// The page's own data files, with the chosen ones in place of theirs.
async function dataFiles() {
  const files = new Map(await fetchBuiltInFiles());
  for (const { name, bytes } of chosen) files.set(name, bytes);
  return DataFileNames.filter((name) => files.has(name)).map((name) => [name, files.get(name)]);
}

// A new run of the program, in the level walked; `play` ({ bytes, rate })
// is a walk for it to play first (else a link's walk, the first time).
async function start(play = levels.takePlay()) {
  if (run) run.abandon();
  const thisRun = new ProgramRun({
    // Back in text mode at the end: the last frame (and its map) stay.
    screenMode: (graphics) => {
      if (graphics) return;
      if (screen.hasFrame) {
        screen.keep();
      } else {
        screen.blank();
        mapPanel.clear();
      }
    },
    frame: (pixels, number, border) => {
      screen.frame(pixels, number, border);
      page.frames = number + 1;
    },
    output: appendConsole,
    keyTaken: () => {
      page.waiting = false;
      page.keysTaken++;
    },
    waiting: () => {
      page.waiting = true;
    },
    mapShown: () => mapPanel.shown && !editor.shown,
    mapWanted: () => mapPanel.shown && !editor.shown && mapPanel.wanted,
    map: (json, where) => {
      page.mapsDrawn++;
      mapPanel.draw(json, where, screen.number);
    },
    walk: (from, text, written, origin) => setWalk(walkText.slice(0, from) + text, { written, origin }),
    restarted: () => newRun(),
    explained: (text) => {
      explainedText.textContent = text.trimEnd();
      explainedText.hidden = false;
    },
    camera: (x, y, heading) => {
      page.camera = { x, y, heading };
      editor.paint();
    },
    textures: (rgba) => editor.setTextures(rgba),
    played: (played, total, done) => {
      page.keysTaken += played - (page.playing ? page.playing.played : 0);
      page.playing = { played, total, done };
      if (page.state === 'running' && play && play.rate !== 0) {
        statusText.textContent = done ? 'Running.' : `Playing the link's walk: ${played} of ${total} keys ` +
                                                     '(a key of yours takes over).';
      }
    },
    levelRefused: (text) => notice([text]),
    levelTaken: () => { page.levelsTaken++; },
    note: (text) => notice([text]),
    failed,
  }, { level: levels.forRun(), play });
  run = thisRun;
  leaveQuestion.close();
  clearRunsLines();
  screen.blank();
  mapPanel.clear();
  setWalk('');
  walkEnd = null;
  page.frames = 0;
  page.keysTaken = 0;
  page.waiting = false;
  page.exitCode = null;
  page.camera = null;
  page.playing = null;
  page.levelsTaken = 0;
  setState('loading', 'Loading…');
  try {
    const files = await dataFiles();
    if (run !== thisRun) return;
    await thisRun.load(files);
  } catch (error) {
    if (run === thisRun) failed(`The page could not start the program: ${error.message || error}`);
    return;
  }
  if (run !== thisRun) return;
  page.runs++;
  await runToItsEnd(thisRun, () => thisRun.run());
}

// The run's console lines and what a data file did to it, cleared for the
// next.
function clearRunsLines() {
  consoleArea.textContent = '';
  explainedText.textContent = '';
  explainedText.hidden = true;
}

// The program runs (`running` starts it) until it ends, is abandoned for a
// newer walk, or stops on an error.
async function runToItsEnd(thisRun, running) {
  setState('running', 'Running.');
  help.startHint();
  if (document.activeElement === document.body || document.activeElement === restartButton) {
    canvas.focus({ preventScroll: true });
  }
  try {
    const code = await running();
    if (run === thisRun) ended(code);
  } catch (error) {
    if (run === thisRun && page.state !== 'failed') failed(`The program stopped: ${error.message || error}`);
  }
}

// The PC was reset: a new run of the program in the same walk.
function newRun() {
  leaveQuestion.close();
  clearRunsLines();
  page.runs++;
  page.keysTaken = 0;
  page.waiting = false;
  page.exitCode = null;
}

// Home and "Start again": the program again from the start, as Home does in
// the window, the walk going on with a restart (Save walk saves it whole).
// A walk that has not begun (no frame yet, or the page could not run the
// program) starts afresh.
async function startAgain() {
  const thisRun = run;
  if (thisRun && page.state === 'running' && page.frames > 0) {
    thisRun.restart();
    return;
  }
  if (!thisRun || page.state !== 'ended' || page.frames === 0) {
    start();
    return;
  }
  await runToItsEnd(thisRun, async () => {
    const code = await thisRun.runAgain();
    if (code === -2 && run === thisRun) start();
    return code;
  });
}

// A key for the program, from the keyboard, the pad, a gamepad or the
// mouse: true when a running program takes it (a key beyond the 15 the
// buffer holds is lost, as on the PC). While the question "Leave the walk?"
// is open no key is the program's; while the help is shown, the first key
// only closes it.
function deliver(key) {
  if (!run || page.state !== 'running' || leaveQuestion.open) return false;
  if (help.takeKey()) return true;
  run.keys.push(key);
  return true;
}

// Home starts the program again from the start, as "Start again" does: a
// new run in the same walk (the program never sees the key). In a field
// that takes Home itself (a list, a text box) it stays the field's.
function listenToHome() {
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Home' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (event.target instanceof Element && event.target.closest('input, select, textarea')) return;
    if (leaveQuestion.open || help.shown) return;
    event.preventDefault();
    startAgain();
  });
}

// ------------------------------------------------------------ data files

function describeFiles() {
  const mine = new Map(chosen.map((entry) => [entry.name, entry]));
  const own = DataFileNames.filter((name) => !mine.has(name));
  const parts = chosen.map(({ name, from, bytes }) =>
    `your ${name} (${from === name ? '' : `from ${from}, `}${bytes.length} bytes)`);
  if (own.length > 0) parts.push(`the page's own ${own.join(' and ')}`);
  filesText.textContent = `Data files: ${parts.join(' and ')}.`;
  builtInButton.disabled = chosen.length === 0;
  document.body.classList.toggle('own-files', chosen.length > 0);
}

async function choose({ accepted, refused }) {
  const lines = [...refused];
  if (accepted.length > 0) {
    const byName = new Map(chosen.map((entry) => [entry.name, entry]));
    for (const entry of accepted) byName.set(entry.name, entry);
    chosen = DataFileNames.filter((name) => byName.has(name)).map((name) => byName.get(name));
    try {
      await keptFiles.put(accepted);
    } catch (error) {
      lines.push(`The browser does not keep your files for the next visit: ${error.message || error}`);
    }
  }
  notice(lines);
  describeFiles();
  if (accepted.length > 0) start();
}

async function useBuiltIn() {
  chosen = [];
  notice([]);
  describeFiles();
  try {
    await keptFiles.clear();
  } catch (error) {
    notice([`The browser could not forget your files: ${error.message || error}`]);
  }
  start();
}

// ---------------------------------------------------------------- set-up

const help = new Help({ overlay: $('help'), button: $('help-toggle'), hint: $('hint') });
const leaveQuestion = new LeaveQuestion({ dialog: $('leave'), yes: $('leave-yes'), no: $('leave-no'),
                                          leave: () => deliver(PadKeys.escape) });
listenToKeyboard(deliver);
listenToHome();
listenToGamepads(deliver);
setUpMouseTurn({ canvas, send: deliver, changed: (state) => { page.mouseTurn = state; } });

const showWhole = () => wholeButton.setAttribute('aria-pressed', String(screen.whole));
wholeButton.addEventListener('click', () => {
  screen.setWholeNumbers(!screen.whole);
  showWhole();
});
showWhole();

setUpTouchPad({ pad: $('pad'), toggle: $('pad-toggle'), send: deliver, askToLeave: () => leaveQuestion.ask() });
setUpFullscreen({ button: $('fullscreen-toggle'), failed: (text) => notice([text]) });

setUpFileChoice({
  input: $('file-input'),
  chooseButton: $('choose-files'),
  builtInButton,
  dropZone: $('drop-zone'),
  choose,
  useBuiltIn,
  openLevel: (file) => levels.openFile(file),
});

// "Your pictures": the walls made from a person's pictures, used as their
// own data files.
const pictures = setUpPictures({
  openButton: $('choose-pictures'),
  section: $('pictures'),
  input: $('picture-input'),
  pickButton: $('pick-pictures'),
  slotInput: $('slot-input'),
  slotList: $('picture-slots'),
  fit: $('picture-fit'),
  background: $('picture-background'),
  dither: $('picture-dither'),
  packButton: $('pack-pictures'),
  progress: $('pack-progress'),
  saveButton: $('save-data'),
  shareButton: $('share-data'),
  sharePictureButton: $('share-picture'),
  picture: () => screen.picture(),
  use: (accepted) => choose({ accepted, refused: [] }),
  dataFiles,
});
page.pictures = pictures.state;

restartButton.addEventListener('click', () => startAgain());

pictureButton.addEventListener('click', async () => {
  try {
    const picture = await screen.picture();
    if (picture) {
      saveFile(picture.name, picture.blob);
      savedLine.saved(picture.name);
    }
  } catch (error) {
    savedLine.failed('The picture', error);
  }
});

// The walk as pillars --record writes it, with its times: pillars-snap
// --keys-file replays it frame for frame, and pillars --play plays it at
// its pace.
walkButton.addEventListener('click', () => {
  try {
    saveFile('pillars-walk.txt', new Blob([walkToSave()], { type: 'text/plain' }));
  } catch (error) {
    savedLine.failed('The walk', error);
  }
});

// The clip's own lines: why it was not made or shared, beside the picture.
setUpClip({ saveButton: $('save-clip'), shareButton: $('share-clip'), screen, walk: walkToSave, files: dataFiles,
           level: () => levels.current && { text: levels.current.text, fileName: levels.current.fileName },
           savedText, notice: (lines) => savedLine.show(lines.join(' '), true, FailedMs),
           changed: (state) => { page.clip = state; } });

setUpLevelControls({
  levels,
  openButton: $('open-level'),
  builtInButton: $('use-built-in-level'),
  linkButton: $('copy-link'),
  input: $('level-input'),
  about: $('level-about'),
  dialog: $('link-dialog'),
  levelLinkButton: $('link-level'),
  walkLinkButton: $('link-walk'),
  closeButton: $('link-close'),
  said: $('link-said'),
  field: $('link-text'),
  walk: () => walkText,
  linkMade: (link) => { page.link = link; },
});
// The map's Edit mode.
const editor = new LevelEditor({
  levels,
  camera: () => page.camera,
  show: (on) => mapPanel.show(on, false),
  saveFile,
  elements: {
    toggle: $('edit-toggle'),
    box: $('editor'),
    tools: $('editor-tools'),
    canvas: $('editor-canvas'),
    said: $('editor-said'),
    linkField: $('editor-link-text'),
    linkMade: (link) => { page.link = link; },
    toolButtons: [...document.querySelectorAll('#editor-tools [data-tool]')],
    textureButtons: [...document.querySelectorAll('#editor-textures button')],
    sides: $('editor-sides'),
    flip: $('editor-flip'),
    ring: $('editor-ring'),
    remove: $('editor-delete'),
    undo: $('editor-undo'),
    redo: $('editor-redo'),
    start: $('editor-start'),
    fit: $('editor-fit'),
    zoomIn: $('editor-zoom-in'),
    zoomOut: $('editor-zoom-out'),
    save: $('editor-save'),
    copy: $('editor-link'),
  },
});
page.editor = editor.state;
// "Edit level" beside the map's own buttons while the map is shown; hiding
// the map leaves Edit mode, and back from it the map is drawn anew.
mapPanel.onChange(() => {
  $('edit-toggle').hidden = !mapPanel.shown;
  if (!mapPanel.shown && editor.shown) editor.toggle(false);
});
$('edit-toggle').hidden = !mapPanel.shown;
$('edit-level').addEventListener('click', () => editor.toggle(true));
const levelPanel = $('level-panel'), levelToggle = $('level-toggle');
levelToggle.addEventListener('click', () => {
  levelPanel.hidden = !levelPanel.hidden;
  levelToggle.setAttribute('aria-expanded', String(!levelPanel.hidden));
  if (!levelPanel.hidden) showInPanel(levelPanel);
});
editor.onChange(() => {
  if (editor.shown || !mapPanel.shown) return;
  mapPanel.wanted = true;
  if (run) run.requestMap();
});

// A level link opened in the page's own tab.
window.addEventListener('hashchange', () => {
  if (isLevelLink(location.hash)) levels.openLink(location.hash);
});

keepOffline((text) => notice([text]));

(async () => {
  try {
    chosen = await keptFiles.load();
  } catch (error) {
    console.warn(`pillars: the files kept from an earlier visit cannot be read: ${error.message || error}`);
  }
  describeFiles();
  if (chosen.some(({ from }) => from === 'your pictures')) pictures.show();
  try {
    await levels.startUp();
  } catch (error) {
    notice([`The page could not open the level: ${error.message || error}`]);
  }
  start();
})();
