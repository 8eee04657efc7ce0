#!/usr/bin/python3
"""Draws the page's icons from a frame of the walk-through.

    make-icons.py FRAME.png OUT-DIR

FRAME.png is a 640x480 frame as pillars-snap --png writes it; OUT-DIR gets
icon-192.png and icon-512.png: a square from the frame's full height,
around the view of the pillars, scaled with a Lanczos filter.
"""
import os
import sys

from PIL import Image

# The square taken from the frame: its full height, from this column on.
CropLeft = 62
Sizes = (192, 512)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    frame_path, out_dir = argv[1], argv[2]
    with Image.open(frame_path) as frame:
        frame = frame.convert('RGB')
        width, height = frame.size
        if (width, height) != (640, 480):
            sys.stderr.write(f'make-icons.py: {frame_path} is {width}x{height}, not 640x480\n')
            return 1
        square = frame.crop((CropLeft, 0, CropLeft + height, height))
    os.makedirs(out_dir, exist_ok=True)
    for size in Sizes:
        path = os.path.join(out_dir, f'icon-{size}.png')
        square.resize((size, size), Image.LANCZOS).save(path + '.part', format='PNG', optimize=True)
        os.replace(path + '.part', path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
