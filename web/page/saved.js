// The line beside the status under the picture that says what a save did:
// "Saved pillars-0003.png" for a moment, or why a save failed, for longer
// (a download the browser refused, a picture it could not make), where it
// is seen: never only in the notices further down the panel.

// How long each stays.
export const SavedMs = 2000;
export const FailedMs = 10000;

export class SavedLine {
  constructor(element) {
    this.element = element;
    this.timer = 0;
  }

  saved(name) {
    this.show(`Saved ${name}`, false, SavedMs);
  }

  // `what` is what was not saved ("The picture"), `error` why.
  failed(what, error) {
    const why = (error && error.message) || String(error || 'the browser gave no reason');
    this.show(`${what} was not saved: ${why}`, true, FailedMs);
  }

  show(text, failed, ms) {
    clearTimeout(this.timer);
    this.element.textContent = text;
    this.element.classList.toggle('failed', failed);
    this.timer = setTimeout(() => {
      this.element.textContent = '';
      this.element.classList.remove('failed');
    }, ms);
  }
}
