#!/usr/bin/env python3
"""How closely a CBM conversion shows an ANSI screen.

For each ANSI screen given, ansilove (the art scene's reference renderer) draws
the screen, `dusmeri --ansi` converts it and `kelvaro --png` draws the CBM
screen that the conversion prints. Both pictures are cut into their cells, and
each cell is reduced to the colours it shows and how much of the cell each
covers, the PC's colours taken as the nearest of the CBM's 16 in CIELAB (as
dusmeri takes them). A cell matches when the two differ by at most a quarter
of the cell (the total variation of their coverages).

It prints, for each screen, the share of cells that match, what loses the
rest, and how far (CIELAB, CIE 1976) the PC's colours lie from the CBM's:

  beyond the width     cells the CBM screen has no column for (40 columns)
  one background       cells of two colours of which neither is the screen's
                       background: a CBM cell shows its colour and the
                       background only
  glyph                cells of the same colours whose glyph covers another
                       share of the cell (the nearest CBM glyph of a PC one)

Usage: tools/ansi_compare.py [--width=40|80] [--build=DIR] FILE...
Needs ansilove (Debian ansilove) and a build of both programs (build/test by
default). Pure Python: the PNG files are read with zlib.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

# The 16 CBM colours as dusmeri and kelvaro take them (chars/cbm_palette.h).
CBM = [(0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF), (0x68, 0x37, 0x2B), (0x70, 0xA4, 0xB2),
       (0x6F, 0x3D, 0x86), (0x58, 0x8D, 0x43), (0x35, 0x28, 0x79), (0xB8, 0xC7, 0x6F),
       (0x6F, 0x4F, 0x25), (0x43, 0x39, 0x00), (0x9A, 0x67, 0x59), (0x44, 0x44, 0x44),
       (0x6C, 0x6C, 0x6C), (0x9A, 0xD2, 0x84), (0x6C, 0x5E, 0xB5), (0x95, 0x95, 0x95)]
CBM_NAMES = ["blk", "wht", "red", "cyn", "pur", "grn", "blu", "yel", "orng", "brn", "lred",
             "gry1", "gry2", "lgrn", "lblu", "gry3"]
MATCH_LIMIT = 0.25  # the share of a cell two cells may differ by
ANSILOVE_CELL_HEIGHT = 16  # its 80x25 font
# kelvaro --png at scale 2: a cell of 16 x 16 pixels, where the font's glyphs
# are drawn pixel for pixel (at scale 1 fine patterns run together).
CBM_SCALE = 2
CBM_CELL = 8 * CBM_SCALE
MAX_ROWS = 999  # kelvaro --png draws at most 1000 rows; one stays for the cursor


def read_png(path):
    """Width, height and rows of (r, g, b) pixels of a non-interlaced PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if interlace:
        raise ValueError(path + ": interlaced PNG files are not read")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    step = max(1, channels * depth // 8)
    stride = (width * channels * depth + 7) // 8
    raw = zlib.decompress(idat)
    previous = bytearray(stride)
    pixels, at = [], 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        row = []
        for x in range(width):
            if depth < 8:
                bit = x * depth
                values = [(line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)]
            else:
                size = depth // 8
                values = list(line[x * channels * size:(x + 1) * channels * size:size])
            if colour_type == 3:
                row.append(palette[values[0]])
            elif colour_type in (0, 4):
                row.append((values[0],) * 3)
            else:
                row.append(tuple(values[:3]))
        pixels.append(row)
    return width, height, pixels


def lab(rgb):
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    def f(t):
        d = 6.0 / 29.0
        return t ** (1.0 / 3.0) if t > d ** 3 else t / (3 * d * d) + 4.0 / 29.0

    r, g, b = (linear(c) for c in rgb)
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883
    return 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))


def distance(p, q):
    return sum((a - b) ** 2 for a, b in zip(p, q)) ** 0.5


CBM_LAB = [lab(c) for c in CBM]
_nearest = {}


def nearest(rgb):
    """The CBM colour nearest to `rgb` and how far it lies."""
    if rgb not in _nearest:
        point = lab(rgb)
        far = [distance(point, c) for c in CBM_LAB]
        best = min(range(16), key=lambda i: (far[i], i))
        _nearest[rgb] = (best, far[best])
    return _nearest[rgb]


def cells(pixels, x0, y0, cell_width, cell_height, columns, rows, colour_of):
    """Each cell as {colour: share of the cell}."""
    grid = []
    for row in range(rows):
        line = []
        for col in range(columns):
            counts = {}
            for y in range(y0 + row * cell_height, y0 + (row + 1) * cell_height):
                for x in range(x0 + col * cell_width, x0 + (col + 1) * cell_width):
                    c = colour_of(pixels[y][x])
                    counts[c] = counts.get(c, 0) + 1
            total = float(cell_width * cell_height)
            line.append({c: n / total for c, n in counts.items()})
        grid.append(line)
    return grid


def mapped(cell):
    """A cell of PC colours in the nearest CBM colours."""
    out = {}
    for rgb, share in cell.items():
        c = nearest(rgb)[0]
        out[c] = out.get(c, 0.0) + share
    return out


def difference(a, b):
    return 0.5 * sum(abs(a.get(c, 0.0) - b.get(c, 0.0)) for c in set(a) | set(b))


def ansilove_cell_width(data):
    """8 pixels, or 9 where the SAUCE record asks for the 9-pixel font."""
    if len(data) >= 128 and data[-128:-121] == b"SAUCE00" and (data[-23] >> 1) & 3 == 2:
        return 9
    return 8


def commonest(grid):
    counts = {}
    for line in grid:
        for cell in line:
            colour = max(cell, key=cell.get)
            counts[colour] = counts.get(colour, 0) + 1
    return max(sorted(counts), key=counts.get) if counts else 0


def compare(path, width, build, work):
    data = open(path, "rb").read()
    ansilove_png = os.path.join(work, "ansilove.png")
    subprocess.run(["ansilove", "-q", "-S", "-o", ansilove_png, path], check=True,
                   stdout=subprocess.DEVNULL)
    w, h, pc_pixels = read_png(ansilove_png)
    # ansilove draws as many columns as the screen uses (its SAUCE width, or
    # the longest row of a file without one).
    cell_width = ansilove_cell_width(data)
    pc_columns = w // cell_width
    rows = h // ANSILOVE_CELL_HEIGHT
    pc_rgb = cells(pc_pixels, 0, 0, cell_width, ANSILOVE_CELL_HEIGHT, pc_columns, rows,
                   lambda rgb: rgb)
    pc = [[mapped(cell) for cell in line] for line in pc_rgb]
    if rows > MAX_ROWS:
        raise ValueError("%d rows: taller than kelvaro --png draws" % rows)
    seq = os.path.join(work, "screen.seq")
    cbm_png = os.path.join(work, "cbm.png")
    # dusmeri chooses the background and names it on its -v line.
    run = subprocess.run([os.path.join(build, "dusmeri"), "--ansi", "-v", "-f",
                          "--width=%d" % width, path, seq], check=True,
                         stderr=subprocess.PIPE, text=True)
    found = re.search(r"background (\w+)\n", run.stderr)
    background = CBM_NAMES.index(found.group(1)) if found else commonest(
        [line[:width] for line in pc])
    screen_rows = max(rows + 1, 2)
    subprocess.run([os.path.join(build, "kelvaro"), "--png", "-f", "--charset=text",
                    "--width=%d" % width, "--rows=%d" % screen_rows,
                    "--background=%d" % background, "--border=%d" % background,
                    "--scale=%d" % CBM_SCALE,
                    seq, cbm_png], check=True)
    cw, ch, cbm_pixels = read_png(cbm_png)
    x0 = (cw - width * CBM_CELL) // 2
    y0 = (ch - screen_rows * CBM_CELL) // 2
    cbm = cells(cbm_pixels, x0, y0, CBM_CELL, CBM_CELL, width, rows,
                lambda rgb: CBM.index(rgb) if rgb in CBM else nearest(rgb)[0])

    blank = {background: 1.0}
    lost = {"beyond the width": 0, "one background": 0, "glyph": 0}
    matched = compared = 0
    far_sum, far_count = 0.0, 0
    for row in range(rows):
        for col in range(pc_columns):
            want = pc[row][col]
            if col >= width:
                if difference(want, blank) > MATCH_LIMIT:
                    compared += 1
                    lost["beyond the width"] += 1
                continue
            compared += 1
            far_sum += sum(s * nearest(rgb)[1] for rgb, s in pc_rgb[row][col].items())
            far_count += 1
            if difference(want, cbm[row][col]) <= MATCH_LIMIT:
                matched += 1
            elif len([c for c, s in want.items() if s >= 0.1 and c != background]) >= 2:
                lost["one background"] += 1
            else:
                lost["glyph"] += 1
    return compared, matched, lost, far_sum / max(far_count, 1), background


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--width", type=int, choices=(40, 80), default=40)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..",
                                                        "build", "test"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    print("%-22s %6s %8s %9s %10s %6s %9s %4s" % ("screen", "cells", "match", "width",
                                                  "one bg", "glyph", "colour dE", "bg"))
    with tempfile.TemporaryDirectory() as work:
        for path in args.files:
            try:
                compared, matched, lost, far, background = compare(path, args.width,
                                                                   args.build, work)
            except (ValueError, OSError, subprocess.CalledProcessError) as e:
                print("%-22s not measured: %s" % (os.path.basename(path)[:22], e))
                continue
            share = lambda n: "%5.1f %%" % (100.0 * n / max(compared, 1))
            print("%-22s %6d %8s %9s %10s %6s %9.1f %4s" % (
                os.path.basename(path)[:22], compared, share(matched),
                share(lost["beyond the width"]), share(lost["one background"]),
                share(lost["glyph"]), far, CBM_NAMES[background]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
