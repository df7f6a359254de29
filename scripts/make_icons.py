#!/usr/bin/env python3
"""Writes the program's icons, resources/icons/vestrel.ico (107) and
small.ico (108): an oscilloscope screen with a grid, a trace and a trigger
mark, each icon holding 16x16 and 32x32 at 4 bits per pixel, and 16, 32 and
48 pixels square at 8 and 32 bits per pixel."""
import math
import os
import struct
import sys

SIZES = [(16, 4), (32, 4), (16, 8), (32, 8), (48, 8), (16, 32), (32, 32), (48, 32)]

# The 16 colours of the standard VGA palette; the 8-bit images use it too,
# padded with black, so every picture is the same at every depth.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]

BEZEL, SCREEN, GRID, TRACE, MARK = 8, 0, 2, 10, 11


def picture(size, trace_colour):
    """Palette indices, row 0 at the top, and a transparency mask."""
    px = [[BEZEL] * size for _ in range(size)]
    mask = [[0] * size for _ in range(size)]
    inset = max(1, size // 16)
    lo, hi = inset, size - 1 - inset
    for y in range(lo, hi + 1):
        for x in range(lo, hi + 1):
            px[y][x] = SCREEN
    for k in range(1, 4):
        g = lo + (hi - lo) * k // 4
        for t in range(lo, hi + 1, 2):
            px[g][t] = GRID
            px[t][g] = GRID
    mid = (lo + hi) / 2.0
    amp = (hi - lo) * 0.38
    prev = None
    for x in range(lo + 1, hi):
        phase = (x - lo) / float(hi - lo) * 2.0 * math.pi * 1.25
        y = int(round(mid - amp * math.sin(phase)))
        ys = [y] if prev is None else range(min(prev, y), max(prev, y) + 1)
        for yy in ys:
            px[yy][x] = trace_colour
        prev = y
    cx, cy, r = lo + (hi - lo) // 4, int(mid), max(1, size // 16)
    for dy in range(-r, r + 1):
        for dx in range(-r + abs(dy), r - abs(dy) + 1):
            px[cy + dy][cx + dx] = MARK
    # Round the corners off through the mask.
    for (x, y) in [(0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)]:
        mask[y][x] = 1
    return px, mask


def row_bytes(bits):
    return ((bits + 31) // 32) * 4


def image(size, bpp, trace_colour):
    px, mask = picture(size, trace_colour)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0, 0, 0, 0,
                         16 if bpp == 4 else (256 if bpp == 8 else 0), 0)
    palette = b''
    if bpp in (4, 8):
        colours = VGA + [(0, 0, 0)] * ((1 << bpp) - 16)
        palette = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in colours)
    xor = b''
    for y in range(size - 1, -1, -1):
        row = px[y]
        if bpp == 4:
            data = bytes((row[x] << 4) | row[x + 1] for x in range(0, size, 2))
        elif bpp == 8:
            data = bytes(row)
        else:
            data = b''.join(
                struct.pack('BBBB', VGA[c][2], VGA[c][1], VGA[c][0], 0 if mask[y][x] else 255)
                for x, c in enumerate(row))
        xor += data + b'\0' * (row_bytes(size * bpp) - len(data))
    andmask = b''
    for y in range(size - 1, -1, -1):
        bits = 0
        out = bytearray()
        for x in range(size):
            bits = (bits << 1) | mask[y][x]
            if x % 8 == 7:
                out.append(bits)
                bits = 0
        andmask += bytes(out) + b'\0' * (row_bytes(size) - len(out))
    return header + palette + xor + andmask


def icon(trace_colour):
    images = [(s, b, image(s, b, trace_colour)) for (s, b) in SIZES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (s, b, data) in images:
        colours = 16 if b == 4 else 0
        out += struct.pack('<BBBBHHII', s % 256, s % 256, colours, 0, 1, b, len(data), offset)
        offset += len(data)
    return out + b''.join(d for (_, _, d) in images)


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'icons')
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, 'vestrel.ico'), 'wb') as f:
        f.write(icon(TRACE))
    with open(os.path.join(outdir, 'small.ico'), 'wb') as f:
        f.write(icon(14))


if __name__ == '__main__':
    main()
