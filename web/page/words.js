// The page's words for the way it is worked: "tap" on a touch screen,
// "click" with a mouse. The first guess is the pointer the browser says it
// has (a coarse one: a finger), not the kind of device it claims to be;
// then every press on the page says which it was. Words in the page's text
// marked data-word="Tap" or "tap" follow, and body[data-input] is "touch"
// or "mouse" for the style sheet.

const Words = { touch: { Tap: 'Tap', tap: 'tap' }, mouse: { Tap: 'Click', tap: 'click' } };

let input = 'mouse';
const listeners = [];

// "touch" or "mouse".
export function inputKind() {
  return input;
}

// The word for `word` ("Tap" or "tap") as the page is worked now.
export function pressWord(word) {
  return Words[input][word] || word;
}

// Called with the new kind whenever it changes.
export function onInputChange(listener) {
  listeners.push(listener);
}

function use(kind) {
  if (kind === input && document.body.dataset.input === kind) return;
  input = kind;
  document.body.dataset.input = kind;
  for (const element of document.querySelectorAll('[data-word]'))
    element.textContent = pressWord(element.dataset.word);
  for (const listener of listeners) listener(kind);
}

export function setUpInputWords() {
  const coarse = window.matchMedia('(pointer: coarse)');
  use(coarse.matches ? 'touch' : 'mouse');
  coarse.addEventListener('change', () => use(coarse.matches ? 'touch' : 'mouse'));
  // A pen counts as touch: it taps too.
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') use('mouse');
    else if (event.pointerType === 'touch' || event.pointerType === 'pen') use('touch');
  }, true);
}
