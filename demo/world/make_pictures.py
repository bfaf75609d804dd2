#!/usr/bin/env python3
"""Draws the pictures of the demo's world screen (world_screen.lua).

Run once to make the committed files of this folder (standard library only):
  floor.png  a floor tile's picture, 64 x 64: the three pieces a Tile cuts from it overlap,
             so it is one stone texture all over
  star.png   the hit-tested sprite: a star on a transparent ground; the build writes its hit
             mask into the copy it packages (vorn-hitmask, from the alpha)
  photo.png  the picture the dev server publishes for the web sprite (web/photo.png)
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixel):
    rows = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
    with open(os.path.join(HERE, path), 'wb') as f:
        f.write(data)


def noise(x, y):
    n = (x * 374761393 + y * 668265263) & 0xffffffff
    n = ((n ^ (n >> 13)) * 1274126177) & 0xffffffff
    return (n >> 24) / 255.0


def floor(x, y):
    # Light stone with a little grain; the script tints the tiles in two colours.
    v = 0.82 + 0.12 * noise(x, y) + 0.06 * math.sin(x * 0.7) * math.sin(y * 0.9)
    return (int(255 * min(1, v)), int(250 * min(1, v)), int(235 * min(1, v)), 255)


def star(x, y):
    # Five points, radius 76 outside and 32 inside, around (80, 80).
    dx, dy = x + 0.5 - 80, y + 0.5 - 80
    r = math.hypot(dx, dy)
    angle = (math.atan2(dy, dx) + math.pi / 2) % (2 * math.pi / 5)
    edge = 32 + (76 - 32) * abs(angle / (math.pi / 5) - 1)
    if r > edge:
        return (0, 0, 0, 0)
    shade = 1 - 0.35 * r / 76
    return (int(255 * shade), int(200 * shade), 40, 255)


def photo(x, y):
    # A landscape: sky, a sun, two hills.
    w, h = 200, 140
    if math.hypot(x - 150, y - 38) < 18:
        return (255, 230, 120, 255)
    hill1 = 95 + 18 * math.sin(x / 30.0)
    hill2 = 112 + 10 * math.sin(x / 17.0 + 1)
    if y > hill2:
        return (50, 140, 60, 255)
    if y > hill1:
        return (90, 175, 80, 255)
    t = y / h
    return (int(90 + 100 * t), int(150 + 70 * t), 235, 255)


write_png('floor.png', 64, 64, floor)
write_png('star.png', 160, 160, star)
write_png('photo.png', 200, 140, photo)
