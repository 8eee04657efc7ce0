// The end of the walk so far, as a walk file gives it: a wait after the
// last key, for as long as the frame on show has been on screen. Written
// as walks/key_tokens.cpp's WaitTokens writes a wait (the browser test
// holds the two to each other); the walk's times are ticks of 1/30000 s,
// rounded to hundredths of a second in a wait.
const TicksPerMs = 30;
const TicksPerHundredth = 300;
const LongestWait = 9999999;  // hundredths: wait:99999.99

// Hundredths of a second as a wait gives them: "1.25", "0.5", "3".
export function secondsText(hundredths) {
  const whole = Math.floor(hundredths / 100), part = hundredths % 100;
  if (part === 0) return String(whole);
  return `${whole}.${String(part).padStart(2, '0').replace(/0$/, '')}`;
}

// The wait tokens for `ticks`, rounded to the hundredth: "wait:1.25", or
// several past the longest one.
export function waitTokens(ticks) {
  let hundredths = Math.floor((ticks + TicksPerHundredth / 2) / TicksPerHundredth);
  const tokens = [];
  for (; hundredths > LongestWait; hundredths -= LongestWait) tokens.push(`wait:${secondsText(LongestWait)}`);
  tokens.push(`wait:${secondsText(hundredths)}`);
  return tokens.join(' ');
}

// The line that ends a walk whose last key comes `written` ticks after its
// first frame, shown at `origin`, at `now` (both performance.now()
// milliseconds).
export function walkEndLine(written, origin, now) {
  const since = Math.max(0, Math.round((now - origin) * TicksPerMs));
  return `${waitTokens(Math.max(0, since - written))}\n`;
}
