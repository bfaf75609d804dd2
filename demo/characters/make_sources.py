#!/usr/bin/env python3
"""Draws the demo characters' source pictures and writes their descriptions.

Run once to make the committed files of this folder (standard library only):
  pieces/*.png    the pieces of every part, drawn as simple shapes (straight alpha)
  sign.png        the picture a character shows on its ad hoc layer at run time
  parts/*.json    vorn-charpack descriptions: which pieces a part holds, and where
  motions/*.json  vorn-motion descriptions of the dances
The build (demo/CMakeLists.txt) turns parts/ and motions/ into "charAtlas/<part>.png" and
"ani/<motion>" of the app package. layers.txt and adhoc_layers.lua are written by hand.

Picture space: x right, y down, the character's feet (its origin) at (75, 100).
"""

import json
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ------------------------------------------------------------------ pictures

class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour, top_only=False):
        for y in range(self.height):
            for x in range(self.width):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1 and (not top_only or y + 0.5 <= cy):
                    self.put(x, y, colour)

    def outlined_rect(self, colour, edge):
        self.rect(0, 0, self.width, self.height, edge)
        self.rect(1, 1, self.width - 1, self.height - 1, colour)

    def write(self, path):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


INK = (40, 30, 40, 255)
SKIN = {"light": (244, 204, 164, 255), "dark": (160, 106, 72, 255)}
TROUSERS = (44, 56, 120, 255)
SHOES = (30, 24, 24, 255)
SHIRTS = {"red": (222, 52, 64, 255), "teal": (34, 172, 160, 255), "gold": (242, 190, 44, 255)}
HAIR = {"brown": (116, 64, 32, 255), "pink": (240, 112, 184, 255), "black": (36, 36, 48, 255)}


def leg():
    c = Canvas(12, 36)
    c.outlined_rect(TROUSERS, INK)
    c.rect(0, 30, 12, 36, SHOES)
    return c


def body(skin):
    c = Canvas(34, 44)
    c.outlined_rect(skin, INK)
    c.rect(1, 32, 33, 43, TROUSERS)
    return c


def arm(skin):
    c = Canvas(10, 36)
    c.ellipse(5, 5, 5, 5, INK)
    c.rect(0, 5, 10, 31, INK)
    c.ellipse(5, 31, 5, 5, INK)
    c.ellipse(5, 5, 4, 4, skin)
    c.rect(1, 5, 9, 31, skin)
    c.ellipse(5, 31, 4, 4, skin)
    return c


def head(skin):
    c = Canvas(36, 36)
    c.ellipse(18, 18, 18, 18, INK)
    c.ellipse(18, 18, 17, 17, skin)
    return c


def shirt(colour):
    c = Canvas(40, 32)
    c.outlined_rect(colour, INK)
    c.rect(15, 1, 25, 6, INK)  # collar
    c.rect(16, 1, 24, 5, (250, 250, 250, 255))
    return c


def face(kind):
    c = Canvas(24, 14)
    c.rect(4, 2, 8, 7, INK)
    c.rect(16, 2, 20, 7, INK)
    c.rect(5, 3, 6, 4, (255, 255, 255, 255))
    c.rect(17, 3, 18, 4, (255, 255, 255, 255))
    if kind == "smile":
        c.rect(7, 11, 17, 13, INK)
        c.rect(5, 9, 7, 11, INK)
        c.rect(17, 9, 19, 11, INK)
    else:  # "wow": an open mouth
        c.ellipse(12, 11, 3, 3, INK)
        c.ellipse(12, 11, 1.5, 1.8, (200, 60, 60, 255))
    return c


def hair(colour):
    c = Canvas(42, 20)
    c.ellipse(21, 20, 21, 20, INK, top_only=True)
    c.ellipse(21, 20, 20, 19, colour, top_only=True)
    c.rect(0, 14, 5, 20, colour)  # side locks
    c.rect(37, 14, 42, 20, colour)
    return c


def crown():
    c = Canvas(30, 20)
    gold, jewel = (250, 212, 52, 255), (60, 120, 230, 255)
    c.rect(0, 10, 30, 20, INK)
    c.rect(1, 11, 29, 19, gold)
    for i, x in enumerate(range(0, 30, 10)):
        for y in range(0, 11):
            half = (10 - y) // 2
            for dx in range(-half, half + 1):
                c.put(x + 5 + dx, y, gold)
    c.rect(13, 13, 17, 17, jewel)
    return c


def cap():
    c = Canvas(44, 16)
    blue = (40, 92, 204, 255)
    c.ellipse(18, 12, 18, 12, INK, top_only=True)
    c.ellipse(18, 12, 17, 11, blue, top_only=True)
    c.rect(0, 11, 44, 16, INK)
    c.rect(1, 12, 43, 15, blue)  # the brim, longer to the right
    return c


def shadow():
    c = Canvas(30, 9)
    c.ellipse(15, 4.5, 15, 4.5, (0, 0, 0, 110))
    return c


def bubble():
    c = Canvas(24, 16)
    c.ellipse(12, 7, 12, 7, INK)
    c.ellipse(12, 7, 11, 6, (255, 255, 255, 255))
    c.rect(4, 13, 7, 16, INK)
    for x in (8, 12, 16):
        c.rect(x - 1, 6, x + 1, 8, INK)
    return c


def board():
    return Canvas(44, 44)  # the canvas of run-time pictures: transparent until one is drawn


def sign():
    """A placard: a red heart on a white board with a dark frame."""
    c = Canvas(40, 40)
    c.outlined_rect((255, 255, 255, 255), INK)
    c.rect(1, 1, 39, 3, INK)
    red = (226, 40, 70, 255)
    for y in range(40):
        for x in range(40):
            u, v = (x + 0.5 - 20) / 13, -(y + 0.5 - 21) / 13
            if (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0:
                c.put(x, y, red)
    return c


# ------------------------------------------------------------------ parts

# Where pieces sit in picture space (top-left corners).
PLACES = {
    "leg/left": (61, 64), "leg/right": (77, 64), "body": (58, 22),
    "arm/left": (47, 25), "arm/right": (93, 25), "head": (57, -14),
    "cloth": (55, 24), "face": (63, -2), "hair": (54, -20),
}


def part(slot, pieces):
    return {"slot": slot, "layerList": "../layers.txt", "pieces": pieces}


def piece(layer, image, x=None, y=None):
    if x is None and layer in PLACES:
        x, y = PLACES[layer]
    p = {"layer": layer, "image": "../pieces/" + image}
    if x is not None:
        p.update({"x": x, "y": y})
    return p


def write_parts():
    parts = {
        "effect": part(5, [piece("effect/shadow", "shadow.png"), piece("effect/board", "board.png"),
                           piece("effect/speechbubble", "bubble.png")]),
        "hat_crown": part(4, [piece("hat", "hat_crown.png", 60, -36)]),
        "hat_cap": part(4, [piece("hat", "hat_cap.png", 53, -26)]),
    }
    for skin in SKIN:
        parts["base_" + skin] = part(0, [
            piece("leg/left", "leg.png"), piece("leg/right", "leg.png"), piece("body", "body_%s.png" % skin),
            piece("arm/left", "arm_%s.png" % skin), piece("arm/right", "arm_%s.png" % skin),
            piece("head", "head_%s.png" % skin)])
    for name in SHIRTS:
        parts["shirt_" + name] = part(1, [piece("cloth", "shirt_%s.png" % name)])
    for name in HAIR:
        parts["hair_" + name] = part(2, [piece("hair", "hair_%s.png" % name)])
    for kind in ("smile", "wow"):
        parts["face_" + kind] = part(3, [piece("face", "face_%s.png" % kind)])
    for name, description in parts.items():
        write_json(os.path.join(HERE, "parts", name + ".json"), description)


# ------------------------------------------------------------------ motions

# Affine placements as vorn-motion takes them: (x, y) -> (x a + y c + tx, x b + y d + ty),
# in part coordinates (relative to the feet, y down).
IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def then(first, second):
    a1, b1, c1, d1, x1, y1 = first
    a2, b2, c2, d2, x2, y2 = second
    return (a1 * a2 + b1 * c2, a1 * b2 + b1 * d2, c1 * a2 + d1 * c2, c1 * b2 + d1 * d2,
            x1 * a2 + y1 * c2 + x2, x1 * b2 + y1 * d2 + y2)


def move(dx, dy):
    return (1.0, 0.0, 0.0, 1.0, dx, dy)


def turn(degrees, pivot):
    """Clockwise on screen, about a pivot."""
    r = math.radians(degrees)
    cos, sin = math.cos(r), math.sin(r)
    px, py = pivot
    return then(then(move(-px, -py), (cos, sin, -sin, cos, 0.0, 0.0)), move(px, py))


HIP = (0, -36)
NECK = (0, -78)
SHOULDER_LEFT = (-23, -73)
SHOULDER_RIGHT = (23, -73)
HEAD_LAYERS = ("head", "face", "hair", "hat")


def record(layer, placement):
    names = ("a", "b", "c", "d", "tx", "ty")
    r = {"layer": layer}
    for name, value, plain in zip(names, placement, IDENTITY):
        value = round(value, 4)
        if value != plain:
            r[name] = value
    return r


def figure(upper, legs, arms, head_tilt, extra=()):
    """One frame, back to front: legs, body, cloth, arms, the head's layers, then extras."""
    left_leg, right_leg = legs
    left_arm, right_arm = arms
    frame = [record("leg/left", left_leg), record("leg/right", right_leg),
             record("body", upper), record("cloth", upper),
             record("arm/left", then(turn(left_arm, SHOULDER_LEFT), upper)),
             record("arm/right", then(turn(right_arm, SHOULDER_RIGHT), upper))]
    head = then(turn(head_tilt, NECK), upper)
    frame += [record(layer, head) for layer in HEAD_LAYERS]
    return frame + [record(layer, placement) for layer, placement in extra]


def dance(count=24):
    frames = []
    for i in range(count):
        t = 2 * math.pi * i / count
        upper = then(turn(5 * math.sin(t), HIP), move(0, -3 * (0.5 - 0.5 * math.cos(2 * t))))
        legs = (move(0, -5 * max(0.0, math.sin(t))), move(0, -5 * max(0.0, -math.sin(t))))
        arms = (30 + 30 * math.sin(t), -(30 - 30 * math.sin(t)))
        frames.append(figure(upper, legs, arms, 4 * math.sin(t + 1)))
    return {"frames": frames}


def hop(count=16):
    frames = []
    for i in range(count):
        s = math.sin(math.pi * i / count)
        lift = move(0, -22 * s)
        arms = (110 + 40 * s, -(110 + 40 * s))
        extra = [("effect/speechbubble", move(44, -150 - 22 * s))] if 4 <= i < 12 else []
        frames.append(figure(lift, (lift, lift), arms, 0, extra))
    return {"frames": frames}


def cheer(count=24):
    """Holds up the run-time picture (layer "photo") in front of the chest."""
    frames = []
    for i in range(count):
        t = 2 * math.pi * i / count
        upper = then(turn(6 * math.sin(t), HIP), move(0, -4 * (0.5 - 0.5 * math.cos(2 * t))))
        legs = (move(0, -4 * max(0.0, math.sin(t))), move(0, -4 * max(0.0, -math.sin(t))))
        arms = (-28 + 8 * math.sin(2 * t), 28 - 8 * math.sin(2 * t))
        frames.append(figure(upper, legs, arms, -3 * math.sin(t), [("photo", upper)]))
    return {"frames": frames}


def write_json(path, value):
    """One piece, or one record of a frame, per line."""
    def lines(v, indent):
        pad = " " * indent
        if isinstance(v, dict) and any(isinstance(x, list) for x in v.values()):
            items = ['%s  %s: %s' % (pad, json.dumps(k), lines(x, indent + 2).lstrip()) for k, x in v.items()]
            return pad + "{\n" + ",\n".join(items) + "\n" + pad + "}"
        if isinstance(v, list):
            return pad + "[\n" + ",\n".join(lines(x, indent + 2) for x in v) + "\n" + pad + "]"
        return pad + json.dumps(v)

    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(lines(value, 0) + "\n")


def main():
    pieces = os.path.join(HERE, "pieces")
    os.makedirs(pieces, exist_ok=True)
    drawings = {"leg.png": leg(), "shadow.png": shadow(), "board.png": board(), "bubble.png": bubble(),
                "hat_crown.png": crown(), "hat_cap.png": cap(),
                "face_smile.png": face("smile"), "face_wow.png": face("wow")}
    for skin, colour in SKIN.items():
        drawings["body_%s.png" % skin] = body(colour)
        drawings["arm_%s.png" % skin] = arm(colour)
        drawings["head_%s.png" % skin] = head(colour)
    for name, colour in SHIRTS.items():
        drawings["shirt_%s.png" % name] = shirt(colour)
    for name, colour in HAIR.items():
        drawings["hair_%s.png" % name] = hair(colour)
    for name, canvas in drawings.items():
        canvas.write(os.path.join(pieces, name))
    sign().write(os.path.join(HERE, "sign.png"))
    write_parts()
    for name, motion in (("dance", dance()), ("hop", hop()), ("cheer", cheer())):
        write_json(os.path.join(HERE, "motions", name + ".json"), motion)


if __name__ == "__main__":
    main()
