// The map editor's model: the level file's text itself. Every step of the
// editor (a wall drawn, moved, flipped, given another texture, deleted; a
// ring placed; the start set) is an edit of its lines, and the text it
// gives is read by the level reader before it is taken: a step whose text
// does not read is refused with the reader's message. Lines the editor does
// not touch, comments and all, stay as they were. Undo and redo go back and
// forth between the texts.

// The first field of a line, as the level reader splits it (what stands
// before any # and the first blank or tab).
export function firstField(line) {
  const statement = line.replace(/\r?\n$/, '').replace(/\r$/, '').split('#')[0];
  const match = /^[ \t]*([^ \t]*)/.exec(statement);
  return match[1];
}

// The lines of a text, each with its line end.
export function splitLines(text) {
  return text === '' ? [] : text.split(/(?<=\n)/);
}

// "wall X1 Y1 X2 Y2 USTART UEND TEXTURE", as levels::WallLine writes it.
export function wallStatement({ x1, y1, x2, y2, u0, u1, texture }) {
  return `wall ${x1} ${y1} ${x2} ${y2} ${u0} ${u1} ${texture}`;
}

// A line with its statement replaced: its comment (after the blanks before
// it) and its line end kept.
export function replaceStatement(line, statement) {
  const end = /\r?\n$/.exec(line)?.[0] ?? '';
  const body = line.slice(0, line.length - end.length);
  const hash = body.indexOf('#');
  if (hash < 0) return statement + end;
  const before = body.slice(0, hash);
  const gap = /[ \t]*$/.exec(before)[0] || ' ';
  return statement + gap + body.slice(hash) + end;
}

// The line end a text uses (a file written on Windows keeps its own).
function lineEnd(text) {
  return text.includes('\r\n') ? '\r\n' : '\n';
}

// The texture columns of a new wall: texels square up to 600 units (a wall
// as long as it is tall shows the whole texture square), the whole texture
// once on a longer wall.
export function wallColumns(x1, y1, x2, y2) {
  const length = Math.hypot(x2 - x1, y2 - y1);
  return { u0: 0, u1: Math.max(0, Math.min(127, Math.round(128 * length / 600) - 1)) };
}

// The walls of a closed ring through wall `index` (each ending where the
// next begins, back to it), or just [index] when it is in none.
export function ringOf(walls, index) {
  const first = walls[index];
  const ring = [index];
  let at = first;
  while (ring.length <= walls.length) {
    if (ring.length > 1 && at.x2 === first.x1 && at.y2 === first.y1) return ring.sort((a, b) => a - b);
    const next = walls.findIndex((w, i) => !ring.includes(i) && w.x1 === at.x2 && w.y1 === at.y2);
    if (next < 0) break;
    ring.push(next);
    at = walls[next];
  }
  return [index];
}

export class LevelModel {
  // `read(text)` is the level reader: { walls, start } or { error }.
  constructor(read, text) {
    this.read = read;
    this.undone = [];  // texts to go back to
    this.redone = [];  // texts undone, to go forward to again
    this.set(text);
  }

  set(text) {
    const read = this.read(text);
    if (read.error) throw new Error(read.error);
    this.text = text;
    this.walls = read.walls;
    this.start = read.start;
    this.parsed = read;
  }

  // Takes `text` as the level's, if it reads: { ok: true } or { error }.
  apply(text) {
    if (text === this.text) return { ok: true, same: true };
    const read = this.read(text);
    if (read.error) return { error: read.error };
    this.undone.push(this.text);
    this.redone = [];
    this.text = text;
    this.walls = read.walls;
    this.start = read.start;
    this.parsed = read;
    return { ok: true };
  }

  undo() {
    if (this.undone.length === 0) return false;
    this.redone.push(this.text);
    this.set(this.undone.pop());
    return true;
  }

  redo() {
    if (this.redone.length === 0) return false;
    this.undone.push(this.text);
    this.set(this.redone.pop());
    return true;
  }

  // The texts of the steps below; each gives the level's new text.

  // Walls changed in place: { index: wall } (each wall's line rewritten).
  withWalls(changes) {
    const lines = splitLines(this.text);
    for (const [index, wall] of changes) {
      const at = this.walls[index].line - 1;
      lines[at] = replaceStatement(lines[at], wallStatement(wall));
    }
    return lines.join('');
  }

  // A new wall from (x1, y1) to (x2, y2), seen from the right-hand side of
  // that way, after the others.
  withNewWall(x1, y1, x2, y2, texture) {
    return this.withLines(wallStatement({ x1, y1, x2, y2, ...wallColumns(x1, y1, x2, y2), texture }));
  }

  // Lines (one or more, separated by line feeds) after the last.
  withLines(text) {
    const end = lineEnd(this.text);
    const body = this.text === '' || this.text.endsWith('\n') ? this.text : this.text + end;
    return body + text.replace(/\n$/, '').split('\n').join(end) + end;
  }

  withoutWalls(indices) {
    const gone = new Set(indices.map((i) => this.walls[i].line - 1));
    return splitLines(this.text).filter((_, i) => !gone.has(i)).join('');
  }

  // Each seen from the other side: its endpoints swapped, its texture
  // columns as they were (the texture then reads left to right from there).
  withFlipped(indices) {
    return this.withWalls(indices.map((i) => {
      const w = this.walls[i];
      return [i, { ...w, x1: w.x2, y1: w.y2, x2: w.x1, y2: w.y1 }];
    }));
  }

  withTexture(indices, texture) {
    return this.withWalls(indices.map((i) => [i, { ...this.walls[i], texture }]));
  }

  // Every endpoint at (fromX, fromY) moved to (toX, toY): the walls that
  // meet there stay joined.
  withPointMoved(fromX, fromY, toX, toY) {
    const changes = [];
    this.walls.forEach((w, i) => {
      const first = w.x1 === fromX && w.y1 === fromY, second = w.x2 === fromX && w.y2 === fromY;
      if (!first && !second) return;
      changes.push([i, { ...w, ...(first ? { x1: toX, y1: toY } : {}), ...(second ? { x2: toX, y2: toY } : {}) }]);
    });
    return this.withWalls(changes);
  }

  // The walls moved by (dx, dy).
  withMoved(indices, dx, dy) {
    return this.withWalls(indices.map((i) => {
      const w = this.walls[i];
      return [i, { ...w, x1: w.x1 + dx, y1: w.y1 + dy, x2: w.x2 + dx, y2: w.y2 + dy }];
    }));
  }

  // The start line put in place of the level's, or after its first line.
  withStart(statement) {
    const lines = splitLines(this.text);
    const at = lines.findIndex((line) => firstField(line) === 'start');
    if (at >= 0) {
      lines[at] = replaceStatement(lines[at], statement);
      return lines.join('');
    }
    const first = lines.findIndex((line) => firstField(line) !== '');
    const end = /\r?\n$/.exec(lines[first])?.[0] || lineEnd(this.text);
    if (!lines[first].endsWith('\n')) lines[first] += end;
    lines.splice(first + 1, 0, statement + end);
    return lines.join('');
  }
}
