// Key-to-frame time on the page: from a key's keydown event to the moment
// the frame that key brings is on the canvas (the putImageData call that
// draws it has returned), counted from the event's timeStamp (when the
// browser took the key) and from the moment the page's key handlers get it.
// Measured inside the page, so the test's own round trips do not count; the
// keys come one at a time, each after the frame of the one before and a
// random pause, so that every key finds the program waiting.

// Installs the clocks on a page whose program waits for its next key.
async function installClocks(page) {
  await page.evaluate(() => {
    const clocks = { key: null, samples: [] };
    window.pillarsLatency = clocks;
    window.addEventListener('keydown', (event) => {
      clocks.key = { event: event.timeStamp, handler: performance.now() };
    }, true);
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      put.apply(this, args);
      if (clocks.key !== null) {
        const now = performance.now();
        clocks.samples.push([now - clocks.key.event, now - clocks.key.handler]);
        clocks.key = null;
      }
    };
  });
}

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  return { median: at(0.5), p90: at(0.9), min: sorted[0], max: sorted[sorted.length - 1] };
}

// Presses `count` keys (Left and Right in turn, so that the view stays the
// same two frames) and gives { count, event, handler }, each { median, p90,
// min, max } in ms: counted from the keydown event and from its handler.
export async function measureKeyToFrame(page, count) {
  await installClocks(page);
  for (let i = 0; i < count; ++i) {
    await page.waitForTimeout(Math.random() * 15);
    await page.keyboard.press(i % 2 ? 'ArrowRight' : 'ArrowLeft');
    await page.waitForFunction((n) => window.pillarsLatency.samples.length >= n, i + 1, { polling: 1 });
  }
  const samples = await page.evaluate(() => window.pillarsLatency.samples);
  return {
    count: samples.length,
    event: summary(samples.map(([fromEvent]) => fromEvent)),
    handler: summary(samples.map(([, fromHandler]) => fromHandler)),
  };
}

export function describeLatency(result) {
  const ms = (v) => v.toFixed(2);
  const line = (s) =>
    `median ${ms(s.median)} ms, 90th percentile ${ms(s.p90)} ms, min ${ms(s.min)} ms, max ${ms(s.max)} ms`;
  return `over ${result.count} keys, from the keydown event: ${line(result.event)}; ` +
         `from the page's key handler: ${line(result.handler)}`;
}
