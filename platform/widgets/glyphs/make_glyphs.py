#!/usr/bin/env python3
"""Draws the 16 x 16 button glyphs of the widgets resource as PNG files (no imaging library needed)."""
import struct
import zlib

SIZE = 16


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        img[y0][x] = colour
        img[y1][x] = colour
    for y in range(y0, y1 + 1):
        img[y][x0] = colour
        img[y][x1] = colour


def sheet(img, edge, paper):
    # a small worksheet: paper with ruled lines
    rect(img, 1, 1, 11, 14, paper)
    frame(img, 1, 1, 11, 14, edge)
    for y in (4, 7, 10):
        for x in range(3, 10):
            img[y][x] = edge


def arrow_right(img, y, x0, x1, colour):
    for x in range(x0, x1 + 1):
        img[y][x] = colour
        img[y + 1][x] = colour
    for d in range(1, 4):
        img[y - d][x1 - d] = colour
        img[y + 1 + d][x1 - d] = colour


def arrow_left(img, y, x0, x1, colour):
    for x in range(x0, x1 + 1):
        img[y][x] = colour
        img[y + 1][x] = colour
    for d in range(1, 4):
        img[y - d][x0 + d] = colour
        img[y + 1 + d][x0 + d] = colour


def grey(img):
    out = canvas()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b, a = img[y][x]
            v = (r * 30 + g * 59 + b * 11) // 100
            v = 128 + v // 3
            out[y][x] = (v, v, v, a * 2 // 3)
    return out


GREEN = (0, 128, 0, 255)
BLUE = (0, 70, 170, 255)
EDGE = (60, 60, 60, 255)
PAPER = (255, 255, 240, 255)
GEAR = (200, 120, 0, 255)

imp = canvas()
sheet(imp, EDGE, PAPER)
arrow_left(imp, 7, 6, 15, GREEN)
png("import.png", imp)

gen = canvas()
sheet(gen, EDGE, PAPER)
rect(gen, 9, 9, 14, 14, GEAR)
rect(gen, 11, 11, 12, 12, PAPER)
for x, y in ((11, 8), (11, 15), (8, 11), (15, 11), (12, 8), (12, 15), (8, 12), (15, 12)):
    gen[y][x] = GEAR
png("generate.png", gen)

exp = canvas()
sheet(exp, EDGE, PAPER)
arrow_right(exp, 7, 6, 15, BLUE)
png("export.png", exp)
png("export_disabled.png", grey(exp))
