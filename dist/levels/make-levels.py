#!/usr/bin/env python3
"""Writes our own levels, hall.level, maze.level and gallery.level, into the
folder given (this one by default). They are made of straight runs of walls
about 600 units long, as tall as they are wide so the textures keep their
shape, and of rings of walls as pillars-level ring makes them.

    python3 dist/levels/make-levels.py [FOLDER]
"""
import math
import os
import random
import sys


def run(x1, y1, x2, y2, texture, pieces=None):
    """A straight run of walls from (x1, y1) to (x2, y2), seen from its
    right-hand side, cut into pieces of about 600 units, each showing the
    whole texture."""
    length = math.hypot(x2 - x1, y2 - y1)
    n = pieces or max(1, round(length / 600))
    walls = []
    for k in range(n):
        ax, ay = x1 + (x2 - x1) * k // n, y1 + (y2 - y1) * k // n
        bx, by = x1 + (x2 - x1) * (k + 1) // n, y1 + (y2 - y1) * (k + 1) // n
        walls.append((ax, ay, bx, by, 0, 127, texture))
    return walls


def two_sided(x1, y1, x2, y2, texture, pieces=None):
    """A run seen from both sides: the walls and their reverses."""
    walls = run(x1, y1, x2, y2, texture, pieces)
    return walls + [(bx, by, ax, ay, s, e, t) for (ax, ay, bx, by, s, e, t) in walls]


def ring(cx, cy, r, sides, texture, inside, ustep=None, uspan=None, turn=0.0):
    """A ring as pillars-level ring makes it: corner k at angle 2 pi k /
    sides from north, clockwise (turned on by turn sides); a room's walls
    from corner k to k + 1, a pillar's the other way round."""
    angles = [2 * math.pi * (k + turn) / sides for k in range(sides)]
    corners = [(round(r * math.sin(a)) + cx, round(r * math.cos(a)) + cy) for a in angles]
    walls = []
    for k in range(sides):
        (ax, ay), (bx, by) = corners[k], corners[(k + 1) % sides]
        low, high = (ustep * k, ustep * k + uspan) if ustep is not None else (0, 127)
        walls.append((ax, ay, bx, by, low, high, texture) if inside else (bx, by, ax, ay, high, low, texture))
    return walls


def rectangle(left, bottom, right, top, texture):
    """A room's four sides, clockwise on the map: seen from inside."""
    return (run(left, top, right, top, texture) + run(right, top, right, bottom, texture) +
            run(right, bottom, left, bottom, texture) + run(left, bottom, left, top, texture))


def hall():
    """A long hall of columns: masonry all round, two rows of six columns,
    white fluted marble and green marble in turn, and at the far end an
    apse of sandstone."""
    walls = rectangle(-3600, -1500, 3000, 1500, 0)
    # The apse at the east end, in place of the end wall's middle.
    east = [w for w in walls if w[0] == 3000 and w[2] == 3000]
    walls = [w for w in walls if w not in east]
    walls += run(3000, 1500, 3000, 700, 0, 1)
    apse = ring(3000, 0, 700, 16, 3, True)
    # The half of the ring east of x = 3000, from its north to its south.
    walls += [w for w in apse if w[0] >= 3000 and w[2] >= 3000]
    walls += run(3000, -700, 3000, -1500, 0, 1)
    for i, x in enumerate(range(-2700, 2701, 1080)):
        for y in (-700, 700):
            texture = 1 if (i + (y > 0)) % 2 == 0 else 2
            walls += ring(x, y, 110, 16, texture, False, 8, 7)
    return "A hall of columns", (-3200, 554, 512), walls


def maze():
    """A maze of 6 by 6 cells of 800 units in a sandstone court: its inner
    walls are seen from both sides (a wall and its reverse)."""
    cells, size, half = 6, 800, 2400
    rng = random.Random(32)
    # A maze by a walk that backs up where it is stuck: every cell reached,
    # one way between any two.
    opened = set()
    seen, stack = {(0, 0)}, [(0, 0)]
    while stack:
        x, y = stack[-1]
        nexts = [(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                 if 0 <= x + dx < cells and 0 <= y + dy < cells and (x + dx, y + dy) not in seen]
        if not nexts:
            stack.pop()
            continue
        n = rng.choice(nexts)
        opened.add(frozenset(((x, y), n)))
        seen.add(n)
        stack.append(n)
    walls = rectangle(-half, -half, half, half, 3)
    for x in range(cells):
        for y in range(cells):
            left, bottom = -half + x * size, -half + y * size
            if x + 1 < cells and frozenset(((x, y), (x + 1, y))) not in opened:
                walls += two_sided(left + size, bottom, left + size, bottom + size, 2, 1)
            if y + 1 < cells and frozenset(((x, y), (x, y + 1))) not in opened:
                walls += two_sided(left, bottom + size, left + size, bottom + size, 0, 1)
    # The camera in the south-west cell, the eye 554 units south of it,
    # looking north.
    return "A maze of two-sided walls", (-2000, -1446, 0), walls


def gallery():
    """An octagonal gallery of all five textures: masonry walls hung with the
    test card on the four slanting sides, a pillar of each column texture,
    and a free-standing screen of the test card, seen from both sides."""
    walls = []
    octagon = ring(0, 0, 3200, 8, 0, True, turn=0.5)
    for k, (ax, ay, bx, by, _, _, _) in enumerate(octagon):
        # Each side in three pieces; the middle one of a slanting side is a
        # picture.
        pieces = run(ax, ay, bx, by, 0, 3)
        if k % 2 == 0:
            pieces[1] = pieces[1][:6] + (4,)
        walls += pieces
    walls += ring(-1400, 1400, 220, 16, 1, False, 8, 7)
    walls += ring(1400, 1400, 220, 16, 2, False, 8, 7)
    walls += ring(1400, -1400, 220, 16, 3, False, 8, 7)
    walls += ring(-1400, -1400, 220, 19, 3, False, 7, 6)
    walls += two_sided(-450, 900, 450, 900, 4, 1)
    return "A gallery of all five textures", (0, -1200, 0), walls


def write(folder, name, made):
    title, (x, y, heading), walls = made
    with open(os.path.join(folder, name + ".level"), "w") as f:
        f.write("pillars-level 1\n")
        f.write("# %s: %d walls (made by dist/levels/make-levels.py).\n" % (title, len(walls)))
        f.write("start %d %d %d\n" % (x, y, heading))
        for w in walls:
            f.write("wall %d %d %d %d %d %d %d\n" % w)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, made in (("hall", hall()), ("maze", maze()), ("gallery", gallery())):
        write(folder, name, made)


if __name__ == "__main__":
    main()
