// How long a key takes to reach the canvas (printed, not a pass mark).
import { expect } from '../harness.mjs';
import { describeLatency, measureKeyToFrame } from '../latency.mjs';

export const title = 'key to frame';

const LatencyKeys = 300;  // keys timed from keydown to frame

export function cases() {
  return [
    // Timed: alone.
    { name: 'key-to-frame time (printed, not a pass mark)', page: {}, alone: true, run: async (t, page) => {
      const result = await measureKeyToFrame(page, LatencyKeys);
      t.note(`key-to-frame: ${describeLatency(result)}`);
      expect(result.count === LatencyKeys, `${result.count} frames for ${LatencyKeys} keys`);
    } },
  ];
}
