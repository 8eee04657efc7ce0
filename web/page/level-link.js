// Links to a level, and to a walk through it: the page's address followed
// by `#level=` and the level file's bytes compressed with raw DEFLATE and
// written in base64url without padding, then, if a walk goes with it,
// `&walk=` and the walk file's bytes, compressed and written the same way.
// Opening such a link starts the walk in that level (and plays the walk).

// The longest link the page makes, address and all: every browser opens
// far longer ones, and it still fits in one message of the common
// messengers (WhatsApp, Signal, Slack, Teams, Matrix) and in any e-mail.
export const MaxLinkLength = 16000;

// The most bytes a link's level or walk gives: one past the most a level
// file holds (the reader then says it is too long), and as much for a walk.
const MaxLinkBytes = (1 << 20) + 1;

async function transform(bytes, stream) {
  const writer = stream.writable.getWriter();
  writer.write(bytes).catch(() => {});
  writer.close().catch(() => {});
  return readAll(stream.readable, Infinity);
}

// Everything a stream gives, up to `most` bytes (reading stops there).
async function readAll(readable, most) {
  const reader = readable.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    size += value.length;
    if (size >= most) {
      reader.cancel().catch(() => {});
      break;
    }
  }
  const bytes = new Uint8Array(Math.min(size, most));
  let at = 0;
  for (const part of parts) {
    const n = Math.min(part.length, bytes.length - at);
    bytes.set(part.subarray(0, n), at);
    at += n;
    if (at === bytes.length) break;
  }
  return bytes;
}

export function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The bytes of base64url text without padding; null when it is not that.
export function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - text.length % 4) % 4));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

export async function deflate(bytes) {
  return transform(bytes, new CompressionStream('deflate-raw'));
}

// The inflated bytes, at most `most` of them; throws when `bytes` is no raw
// DEFLATE stream.
export async function inflate(bytes, most = MaxLinkBytes) {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const written = writer.write(bytes).then(() => writer.close());
  written.catch(() => {});
  const out = await readAll(stream.readable, most);
  if (out.length < most) await written;  // a stream cut short or with junk after it fails here
  return out;
}

const encoder = new TextEncoder();

// The link to `level` (a level file's text) and, if given, `walk` (a walk
// file's text) at the page's address `base` (without any #).
export async function makeLink(base, level, walk = null) {
  let link = `${base}#level=${base64url(await deflate(encoder.encode(level)))}`;
  if (walk !== null) link += `&walk=${base64url(await deflate(encoder.encode(walk)))}`;
  return link;
}

// Whether an address's fragment (location.hash) is a level link's.
export function isLevelLink(hash) {
  return hash.startsWith('#level=');
}

// What a level link's fragment holds: { level, walk } (Uint8Arrays; walk
// null when none goes with it); throws an Error that says plainly what is
// wrong when it does not decode.
export async function readLink(hash) {
  const parts = new Map();
  for (const part of hash.replace(/^#/, '').split('&')) {
    const at = part.indexOf('=');
    const name = at < 0 ? part : part.slice(0, at);
    if (parts.has(name)) throw new Error(`it has "${name}=" twice`);
    parts.set(name, at < 0 ? null : part.slice(at + 1));
  }
  const unknown = [...parts.keys()].find((name) => name !== 'level' && name !== 'walk');
  if (unknown !== undefined) throw new Error(`it has a part "${unknown.slice(0, 40)}" that no link of the page has`);
  const decode = async (name, what) => {
    const text = parts.get(name);
    if (!text) throw new Error(`its ${what} is empty`);
    const packed = fromBase64url(text);
    if (!packed) throw new Error(`its ${what} is not base64url text (letters, digits, "-" and "_")`);
    try {
      return await inflate(packed);
    } catch {
      throw new Error(`its ${what} is not compressed as the page compresses it (raw DEFLATE): ` +
                      'the link may have been cut short');
    }
  };
  const level = await decode('level', 'level');
  const walk = parts.has('walk') ? await decode('walk', 'walk') : null;
  return { level, walk };
}
