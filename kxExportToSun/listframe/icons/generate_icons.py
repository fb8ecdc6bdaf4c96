#!/usr/bin/env python3
"""Draws the list frame's 30 image-list icons (16 x 16, transparent background) as PNG files.

Run from this folder: python3 generate_icons.py. Only the standard library is used.
"""
import struct
import zlib

SIZE = 16


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.dot(x, y, c)
                elif fill:
                    self.dot(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.dot(x, y, c)


BLACK = (40, 40, 40, 255)
WHITE = (255, 255, 255, 255)
PAPER = (250, 250, 245, 255)
COLOURS = [(200, 60, 50, 255), (50, 130, 200, 255), (60, 160, 80, 255), (220, 160, 40, 255),
           (140, 80, 180, 255), (40, 150, 150, 255)]


def page(cv):
    cv.rect(3, 1, 12, 14, BLACK, PAPER)


def draw(index):
    cv = Canvas()
    colour = COLOURS[index % len(COLOURS)]
    kind = index % 10
    if index == 2:        # new: page with a plus
        page(cv)
        cv.line(7, 5, 7, 11, colour); cv.line(4, 8, 10, 8, colour)
    elif index == 3:      # edit: page with a pencil
        page(cv)
        cv.line(5, 12, 12, 5, colour); cv.line(6, 12, 13, 5, colour)
    elif index == 4:      # delete: a cross
        cv.line(3, 3, 12, 12, colour); cv.line(3, 4, 11, 12, colour)
        cv.line(12, 3, 3, 12, colour); cv.line(12, 4, 4, 12, colour)
    elif index == 6:      # undo: a curved arrow
        cv.line(4, 6, 10, 6, colour); cv.line(10, 6, 12, 8, colour); cv.line(12, 8, 12, 11, colour)
        cv.line(4, 6, 7, 3, colour); cv.line(4, 6, 7, 9, colour)
    elif index == 11:     # refresh: a ring with an arrow head
        for y in range(SIZE):
            for x in range(SIZE):
                d = (x - 7.5) ** 2 + (y - 7.5) ** 2
                if 16 <= d <= 36 and not (x > 8 and y < 6):
                    cv.dot(x, y, colour)
        cv.line(9, 2, 13, 2, colour); cv.line(13, 2, 13, 6, colour)
    elif index == 12:     # close: a door
        cv.rect(4, 1, 11, 14, BLACK, colour); cv.dot(9, 8, WHITE)
    elif index == 19:     # open: a magnified page
        page(cv)
        cv.disc(8, 7, 3, colour); cv.line(10, 9, 13, 13, BLACK)
    elif index == 21:     # find: a magnifier
        cv.disc(6, 6, 4, colour); cv.disc(6, 6, 2, WHITE); cv.line(9, 9, 14, 14, BLACK)
        cv.line(9, 10, 13, 14, BLACK)
    elif index == 22:     # export: a sheet with an arrow
        cv.rect(1, 2, 10, 13, BLACK, (225, 245, 225, 255))
        cv.line(3, 5, 8, 5, colour); cv.line(3, 8, 8, 8, colour); cv.line(3, 11, 8, 11, colour)
        cv.line(9, 8, 14, 8, BLACK); cv.line(12, 6, 14, 8, BLACK); cv.line(12, 10, 14, 8, BLACK)
    elif index == 25:     # review: a tick
        cv.line(2, 8, 6, 12, colour); cv.line(2, 9, 6, 13, colour)
        cv.line(6, 12, 13, 3, colour); cv.line(6, 13, 13, 4, colour)
    elif index == 29:     # cancel review: a struck tick
        cv.line(2, 8, 6, 12, colour); cv.line(6, 12, 13, 3, colour)
        cv.line(3, 3, 13, 13, BLACK); cv.line(13, 3, 3, 13, BLACK)
    elif kind in (0, 5):
        cv.disc(7.5, 7.5, 6, colour); cv.disc(7.5, 7.5, 2, WHITE)
    elif kind in (1, 6):
        cv.rect(2, 2, 13, 13, BLACK, colour)
    elif kind in (2, 7):
        for y in range(3, 14):
            half = (y - 3) // 2
            for x in range(7 - half, 8 + half + 1):
                cv.dot(x, y, colour)
    elif kind in (3, 8):
        page(cv)
        for y in (4, 7, 10):
            cv.line(5, y, 10, y, colour)
    else:
        cv.disc(7.5, 7.5, 6, colour)
        cv.line(5, 7, 10, 7, WHITE); cv.line(5, 8, 10, 8, WHITE)
    return cv.px


for i in range(30):
    with open("%02d.png" % i, "wb") as out:
        out.write(png(draw(i)))
