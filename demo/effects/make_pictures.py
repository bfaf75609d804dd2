#!/usr/bin/env python3
"""Draws the pictures of the demo's effects (standard library only).

Run once to make the committed images/*.png of this folder (straight alpha):
  spark.png       the particles' soft dot
  star.png        a yellow star, and ring.png the ring it turns into (sparkle.plist)
  ball.png        the ball of the stepped animation (bounce.xml)
  portrait.png    a face on a square background, and round_mask.png the soft disc that cuts it
The effect, particle, action and animation files beside it are written by hand; the build
(demo/CMakeLists.txt) copies this folder into the app package as fx/.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), y down."""
    rows = b''
    for y in range(height):
        rows += b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    with open(os.path.join(HERE, 'images', name), 'wb') as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(round(v))))


def soft_disc(size, radius, softness, colour):
    c = (size - 1) / 2

    def pixel(x, y):
        d = math.hypot(x - c, y - c)
        a = 1 - min(1, max(0, (d - radius + softness) / softness))
        return colour + (clamp(255 * a),)
    return pixel


def star(x, y, size=48, points=5):
    c = (size - 1) / 2
    dx, dy = x - c, c - y
    r = math.hypot(dx, dy)
    angle = math.atan2(dy, dx) - math.pi / 2
    sector = (angle % (2 * math.pi / points)) / (2 * math.pi / points)
    reach = 22 - 12 * abs(sector * 2 - 1)  # 22 at the tips, 10 between them
    inside = max(0, min(1, reach - r + 0.5))
    return (255, clamp(200 + 40 * inside), 40, clamp(255 * inside))


def ring(x, y, size=48):
    c = (size - 1) / 2
    d = abs(math.hypot(x - c, y - c) - 16)
    a = max(0, min(1, 4.5 - d))
    return (255, 140, 30, clamp(255 * a))


def ball(x, y, size=32):
    c = (size - 1) / 2
    d = math.hypot(x - c, y - c)
    a = max(0, min(1, 14.5 - d))
    light = max(0, 1 - math.hypot(x - c + 5, y - c + 5) / 14)
    return (clamp(200 + 55 * light), clamp(40 + 150 * light), clamp(50 + 150 * light), clamp(255 * a))


def portrait(x, y, size=96):
    c = size / 2
    colour = (40, 150, 160)  # background
    if math.hypot(x - c, y - 92) < 34:
        colour = (230, 80, 60)  # shoulders
    if ((x - c) / 26) ** 2 + ((y - 44) / 30) ** 2 < 1:
        colour = (245, 205, 170)  # face
        if y < 26 or (y < 40 and abs(x - c) > 20):
            colour = (90, 50, 30)  # hair
        if math.hypot(x - (c - 10), y - 42) < 3.5 or math.hypot(x - (c + 10), y - 42) < 3.5:
            colour = (30, 30, 40)  # eyes
        if 52 < y < 58 and abs(x - c) < 11 and y - 52 > abs(x - c) / 3:
            colour = (190, 60, 70)  # smile
    return colour + (255,)


if __name__ == '__main__':
    os.makedirs(os.path.join(HERE, 'images'), exist_ok=True)
    write_png('spark.png', 32, 32, soft_disc(32, 15, 14, (255, 255, 255)))
    write_png('star.png', 48, 48, star)
    write_png('ring.png', 48, 48, ring)
    write_png('ball.png', 32, 32, ball)
    write_png('portrait.png', 96, 96, portrait)
    write_png('round_mask.png', 96, 96, soft_disc(96, 44, 8, (255, 255, 255)))
