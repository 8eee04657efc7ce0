// Key-to-frame time on the page: from a key's keydown event (its timeStamp,
// when the browser took the key) to the moment the frame that key brings is
// on the canvas (the putImageData call that draws it has returned). Measured
// inside the page, so the test's own round trips do not count; the keys come
// one at a time, each after the frame of the one before and a random pause,
// so that every key finds the program waiting.

// Installs the clocks on a page whose program waits for its next key.
async function installClocks(page) {
  await page.evaluate(() => {
    const clocks = { keyAt: null, samples: [] };
    window.pillarsLatency = clocks;
    window.addEventListener('keydown', (event) => { clocks.keyAt = event.timeStamp; }, true);
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      put.apply(this, args);
      if (clocks.keyAt !== null) {
        clocks.samples.push(performance.now() - clocks.keyAt);
        clocks.keyAt = null;
      }
    };
  });
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// Presses `count` keys (Left and Right in turn, so that the view stays the
// same two frames) and gives { count, median, p90, min, max } in ms.
export async function measureKeyToFrame(page, count) {
  await installClocks(page);
  for (let i = 0; i < count; ++i) {
    await page.waitForTimeout(Math.random() * 15);
    await page.keyboard.press(i % 2 ? 'ArrowRight' : 'ArrowLeft');
    await page.waitForFunction((n) => window.pillarsLatency.samples.length >= n, i + 1, { polling: 1 });
  }
  const samples = await page.evaluate(() => window.pillarsLatency.samples);
  const sorted = [...samples].sort((a, b) => a - b);
  return {
    count: sorted.length,
    median: percentile(sorted, 0.5),
    p90: percentile(sorted, 0.9),
    min: sorted[0],
    max: sorted[sorted.length - 1],
  };
}

export function describeLatency(result) {
  const ms = (v) => v.toFixed(2);
  return `median ${ms(result.median)} ms, 90th percentile ${ms(result.p90)} ms, ` +
         `min ${ms(result.min)} ms, max ${ms(result.max)} ms over ${result.count} keys`;
}
