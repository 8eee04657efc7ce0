// Walk files and clips as the browser test reads them: a walk's presses and
// their times (as docs/walks.md says they are read), and a GIF's delays.

const DefaultPace = 1 / 15;  // a key with no time of its own

// A walk file's comment lines, its presses as { key, at } (seconds from the
// first frame), and when it ends (a wait after its last key, else a
// fifteenth of a second on).
export function walkPresses(text) {
  const comments = [], presses = [];
  let clock = 0, wait = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('#')) comments.push(line);
    for (const token of line.split('#')[0].split(/[ \t\r]+/).filter(Boolean)) {
      if (token.startsWith('wait:')) {
        wait = (wait || 0) + Number(token.slice(5));
        continue;
      }
      let name = token, pace = null, group = 1, count = 1;
      const at = name.lastIndexOf('@');
      if (at > 0) {
        const [every, n] = name.slice(at + 1).split('/');
        pace = Number(every);
        if (n !== undefined) group = Number(n);
        name = name.slice(0, at);
      }
      const star = name.lastIndexOf('*');
      if (star > 0) {
        count = Number(name.slice(star + 1));
        name = name.slice(0, star);
      }
      for (let i = 0; i < count; ++i) {
        if (i === 0 && wait !== null) clock += wait;
        else if (pace === null) clock += DefaultPace;
        else if (i % group === 0) clock += pace;
        presses.push({ key: name, at: clock });
      }
      if (count > 0) wait = null;
    }
  }
  return { comments, presses, end: clock + (wait === null ? DefaultPace : wait), endWait: wait };
}

// Every line of keys of a recorded walk has its time: a wait, or a pace on
// a run.
export function everyLineTimed(text) {
  return text.split('\n').filter((line) => line && !line.startsWith('#'))
    .every((line) => line.includes('wait:') || line.includes('@'));
}

// The delays of a GIF's frames, in hundredths of a second, in order.
export function gifDelays(bytes) {
  let at = 13;
  if (bytes[10] & 0x80) at += 3 << ((bytes[10] & 7) + 1);
  const delays = [];
  const skipBlocks = () => {
    while (bytes[at] !== 0) at += bytes[at] + 1;
    ++at;
  };
  while (at < bytes.length && bytes[at] !== 0x3B) {
    if (bytes[at] === 0x21) {
      if (bytes[at + 1] === 0xF9) delays.push(bytes[at + 4] | bytes[at + 5] << 8);
      at += 2;
      skipBlocks();
    } else if (bytes[at] === 0x2C) {
      const packed = bytes[at + 9];
      at += 10;
      if (packed & 0x80) at += 3 << ((packed & 7) + 1);
      ++at;  // the LZW code size
      skipBlocks();
    } else {
      throw new Error(`not a GIF block at byte ${at}`);
    }
  }
  return delays;
}
