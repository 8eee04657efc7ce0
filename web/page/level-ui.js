// The page's level controls: "Open level…" (a level file, also dropped on
// the page), "Use the built-in level", "Copy link…" (a dialog that offers
// the link to the level alone, or to the level and the walk so far), and
// the line that says which level is walked.
import { MaxLinkLength, makeLink } from './level-link.js';
import { pageAddress } from './level.js';

const count = (n, one, more) => `${n.toLocaleString('en')} ${n === 1 ? one : more}`;

// What the line under the controls says of the level.
export function describeLevel(levels) {
  const c = levels.current;
  if (!c) return 'Level: the built-in room.';
  const walls = count(c.walls.length, 'wall', 'walls');
  if (c.from === 'link') return `Level: the link's (${walls}).`;
  if (c.from === 'editor') return `Level: ${levels.name}, made in the map's editor (${walls}).`;
  return `Level: your ${c.fileName} (${walls}).`;
}

// The link to the level (and the walk, if given) when it is short enough:
// { link } or { error }.
export async function levelLink(levelText, walkText = null) {
  const link = await makeLink(pageAddress(), levelText, walkText);
  if (link.length > MaxLinkLength) {
    return { error: `The link would be ${count(link.length, 'character', 'characters')} long, more than the ` +
                    `${MaxLinkLength.toLocaleString('en')} a link of the page may have (messengers cut longer ` +
                    'ones): save the level as a file instead.' };
  }
  return { link };
}

// Copies `link` to the clipboard; where the browser does not let the page,
// it is shown in `field`, selected, to copy by hand. What to say of it.
export async function copyLink(link, field) {
  const what = `a link of ${count(link.length, 'character', 'characters')}`;
  try {
    await navigator.clipboard.writeText(link);
    field.hidden = true;
    return `Copied ${what}.`;
  } catch {
    field.value = link;
    field.hidden = false;
    field.focus();
    field.select();
    return `The browser did not let the page copy ${what}: it is in the field below, selected, to copy.`;
  }
}

// `levels` (page/level.js), `walk()` the walk so far; `changed(link)` is
// told of every link made (for scripts: window.pillars.link).
export function setUpLevelControls({ levels, openButton, builtInButton, linkButton, input, about, dialog,
                                     levelLinkButton, walkLinkButton, closeButton, said, field, walk,
                                     linkMade = () => {} }) {
  openButton.addEventListener('click', () => input.click());
  input.addEventListener('change', () => {
    const [file] = input.files;
    input.value = '';  // the same file may be chosen again
    if (file) levels.openFile(file);
  });
  builtInButton.addEventListener('click', () => levels.useBuiltIn());
  levels.onChange(() => {
    about.textContent = describeLevel(levels);
    builtInButton.disabled = levels.current === null;
    document.body.classList.toggle('own-level', levels.current !== null);
  });

  linkButton.addEventListener('click', () => {
    said.textContent = '';
    field.hidden = true;
    // A walk without a key yet has nothing to play.
    walkLinkButton.disabled = !walk().split('\n').some((line) => line.trim() !== '' && !line.startsWith('#'));
    dialog.showModal();
  });
  closeButton.addEventListener('click', () => dialog.close());
  const offer = async (withWalk) => {
    const level = await levels.fullText();
    const made = await levelLink(level, withWalk ? walk() : null);
    if (made.error) {
      field.hidden = true;
      said.textContent = made.error;
      return;
    }
    linkMade(made.link);
    said.textContent = await copyLink(made.link, field);
  };
  levelLinkButton.addEventListener('click', () => offer(false));
  walkLinkButton.addEventListener('click', () => offer(true));
}
