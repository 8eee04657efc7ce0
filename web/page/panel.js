// The panel under the picture scrolls on a small screen: a section opened
// from one of its buttons is brought into sight there, its top a little
// below the panel's, scrolling as little as it must, so that a tap always
// shows what it opened.
export function showInPanel(section) {
  const panel = section.parentElement;
  const top = section.getBoundingClientRect().top, frame = panel.getBoundingClientRect();
  if (top > frame.bottom - 48 || top < frame.top) panel.scrollTop += top - frame.top - 8;
}
