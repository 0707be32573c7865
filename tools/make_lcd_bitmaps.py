#!/usr/bin/env python3
"""Draws the LCD signal pictures lcd-sign1.bmp .. lcd-sign10.bmp (our own
artwork): ten bars of rising height, the first N lit, on the LCD's green.
Run once; the pictures are kept in assets/lcd."""
import struct, sys, os

W, H = 40, 20
BG = (0x9c, 0xbc, 0x54)      # LCD green
LIT = (0x20, 0x30, 0x10)     # dark segment
DIM = (0x86, 0xa4, 0x48)     # unlit segment

def bmp(pixels):
    row = W * 3
    pad = (4 - row % 4) % 4
    data = bytearray()
    for y in range(H - 1, -1, -1):
        for x in range(W):
            r, g, b = pixels[y][x]
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data

def draw(level):
    px = [[BG] * W for _ in range(H)]
    for i in range(10):
        x0 = 1 + i * 4
        h = 2 + (i * 16) // 9
        colour = LIT if i < level else DIM
        for y in range(H - 1 - h, H - 1):
            for x in range(x0, x0 + 3):
                px[y][x] = colour
    return px

out = sys.argv[1] if len(sys.argv) > 1 else "assets/lcd"
os.makedirs(out, exist_ok=True)
for n in range(1, 11):
    with open(os.path.join(out, "lcd-sign%d.bmp" % n), "wb") as f:
        f.write(bmp(draw(n)))
