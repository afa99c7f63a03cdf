#!/usr/bin/env python3
"""Draws the program's own images into res/ (plain Python, no imaging library).

  lamp-lit.png    a red lamp on white, 48x48, lamp in the 10x10 corner
  lamp-unlit.png  the same lamp grey
  codewriter-32.png, codewriter-16.png  the program's icon: a projector beaming at a screen

Colours come from the classic 16-colour palette, so the lamp reads the same
on any screen depth.
Run it again only when a picture should change; the PNGs are committed.
"""
import os
import struct
import zlib

BLACK = (0, 0, 0)
MAROON = (128, 0, 0)
GREEN = (0, 128, 0)
NAVY = (0, 0, 128)
TEAL = (0, 128, 128)
GREY = (128, 128, 128)
SILVER = (192, 192, 192)
RED = (255, 0, 0)
YELLOW = (255, 255, 0)
BLUE = (0, 0, 255)
CYAN = (0, 255, 255)
WHITE = (255, 255, 255)
CLEAR = None  # transparent (icons only)


def png(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            raw.extend((0, 0, 0, 0) if p is None else (*p, 255))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def canvas(w, h, fill):
    return [[fill for _ in range(w)] for _ in range(h)]


def disc(px, cx, cy, r, colour):
    for y in range(len(px)):
        for x in range(len(px[0])):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                px[y][x] = colour


def rect(px, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            px[y][x] = colour


def lamp(body, rim, shine):
    px = canvas(48, 48, WHITE)
    disc(px, 5, 5, 5, rim)
    disc(px, 5, 5, 4, body)
    px[2][3] = px[2][4] = px[3][3] = shine
    return px


def icon(size):
    s = size / 32.0
    px = canvas(size, size, CLEAR)
    def r(x0, y0, x1, y1, c):
        rect(px, round(x0 * s), round(y0 * s), round(x1 * s), round(y1 * s), c)
    # screen on the right, beam from the lens to it
    r(22, 3, 31, 20, BLACK)
    r(23, 4, 30, 19, WHITE)
    r(24, 6, 29, 8, TEAL)
    r(24, 10, 28, 12, TEAL)
    for x in range(round(13 * s), round(23 * s)):
        t = (x - 13 * s) / (10 * s)
        top = (18 - t * 14) * s
        bottom = (22 - t * 3) * s
        for y in range(size):
            if top <= y + 0.5 <= bottom and px[y][x] is CLEAR:
                px[y][x] = YELLOW
    # projector body with its lens and feet
    r(1, 14, 20, 27, BLACK)
    r(2, 15, 19, 26, SILVER)
    r(2, 15, 19, 17, WHITE)
    disc(px, 14.5 * s, 20.5 * s, 4 * s, BLACK)
    disc(px, 14.5 * s, 20.5 * s, 3 * s, NAVY)
    disc(px, 14.5 * s, 20.5 * s, 1.5 * s, CYAN)
    r(4, 19, 9, 20, GREY)
    r(4, 21, 9, 22, GREY)
    px[round(23 * s) - 1][round(4 * s)] = RED
    r(3, 27, 6, 29, BLACK)
    r(15, 27, 18, 29, BLACK)
    return px


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(here, "lamp-lit.png"), lamp(RED, MAROON, WHITE))
    png(os.path.join(here, "lamp-unlit.png"), lamp(SILVER, GREY, WHITE))
    png(os.path.join(here, "codewriter-32.png"), icon(32))
    png(os.path.join(here, "codewriter-16.png"), icon(16))


if __name__ == "__main__":
    main()
