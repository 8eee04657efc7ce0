// "Leave the walk?": the pad's Escape asks before it ends the program,
// since a finger that meant another button may land on it. "Leave" gives
// the program its Escape; "Keep walking", Escape on the keyboard or a tap
// beside the question close it and the walk goes on as it was. A long press
// on the pad's Escape leaves without asking (page/touchpad.js).

export class LeaveQuestion {
  // `dialog` is the question, `yes` and `no` its buttons; `leave()` gives
  // the program its Escape.
  constructor({ dialog, yes, no, leave }) {
    this.dialog = dialog;
    this.returnFocus = null;
    yes.addEventListener('click', () => {
      this.close();
      leave();
    });
    no.addEventListener('click', () => this.close());
    // A tap on the backdrop, outside the question's box.
    dialog.addEventListener('pointerdown', (event) => {
      if (event.target !== dialog) return;
      const r = dialog.getBoundingClientRect();
      const inside = event.clientX >= r.left && event.clientX <= r.right && event.clientY >= r.top &&
                     event.clientY <= r.bottom;
      if (!inside) this.close();
    });
    dialog.addEventListener('close', () => {
      const back = this.returnFocus;
      this.returnFocus = null;
      if (back && back.isConnected) back.focus({ preventScroll: true });
    });
  }

  get open() {
    return this.dialog.open;
  }

  ask() {
    if (this.dialog.open) return;
    const screen = document.getElementById('screen');
    this.returnFocus = document.activeElement && document.activeElement !== document.body
        ? document.activeElement : screen;
    // The pad's buttons never keep the focus: the screen gets it back.
    if (this.returnFocus.closest && this.returnFocus.closest('#pad')) this.returnFocus = screen;
    this.dialog.showModal();
  }

  close() {
    if (this.dialog.open) this.dialog.close();
  }
}
