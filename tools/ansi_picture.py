#!/usr/bin/env python3
"""How much of an ANSI screen's picture a CBM conversion keeps, pixel by pixel.

For each ANSI screen given, ansilove draws the PC's picture, `dusmeri --ansi`
converts the screen (with the options given after --) and `kelvaro --png`
draws the CBM screen at one pixel a pixel of the machine, on the background
dusmeri chose (its -v line names it). The PC's picture is taken at the CBM's
size (each PC cell of 8 or 9 by 16 pixels onto the CBM's 8 by 8; with --fit two
PC cells onto one), and each CBM pixel is compared with the PC pixels it stands
for, each as the nearest of the CBM's 16 colours in CIELAB.

It prints, for each screen and for all of them, the share of the PC's pixels
whose nearest CBM colour is the CBM pixel's colour, and the mean CIELAB
distance (CIE 1976) between the PC's pixels and the CBM's.

Usage: tools/ansi_picture.py [--build=DIR] [--fit] [--from=COLUMN] FILE... [-- OPTION...]
--fit takes two PC columns to a CBM column (for `dusmeri --fit`); --from=N
compares the CBM screen's first column with the PC's column N (from 1, for
`dusmeri --columns=N-...`). Needs ansilove and a build of both programs.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ansi_compare import (CBM, CBM_NAMES, ANSILOVE_CELL_HEIGHT, ansilove_cell_width,  # noqa: E402
                          lab, nearest, read_png)

CBM_LAB = [lab(c) for c in CBM]


def measure(path, build, options, fit, first_column, work):
    data = open(path, "rb").read()
    pc_png = os.path.join(work, "pc.png")
    subprocess.run(["ansilove", "-q", "-S", "-o", pc_png, path], check=True,
                   stdout=subprocess.DEVNULL)
    pw, ph, pc = read_png(pc_png)
    cell_width = ansilove_cell_width(data)
    rows = ph // ANSILOVE_CELL_HEIGHT

    seq = os.path.join(work, "screen.seq")
    run = subprocess.run([os.path.join(build, "dusmeri"), "--ansi", "-v", "-f"] + options +
                         [path, seq], check=True, stderr=subprocess.PIPE, text=True)
    found = re.search(r"background (\w+)", run.stderr)
    background = found.group(1) if found else "blk"
    width = 80 if "--width=80" in options else 40
    charset = "graphics" if "--charset=graphics" in options else "text"
    cbm_png = os.path.join(work, "cbm.png")
    screen_rows = min(max(rows + 1, 2), 1000)
    subprocess.run([os.path.join(build, "kelvaro"), "--png", "-f", "--charset=" + charset,
                    "--width=%d" % width, "--rows=%d" % screen_rows,
                    "--background=" + background, "--border=" + background, "--scale=1",
                    seq, cbm_png], check=True)
    cw, ch, cbm = read_png(cbm_png)
    x0 = (cw - width * 8) // 2
    y0 = (ch - screen_rows * 8) // 2

    pc_columns = pw // cell_width
    span = 2 if fit else 1  # PC cells to a CBM cell
    kept = total = 0.0
    far = 0.0
    for row in range(min(rows, screen_rows - 1)):
        for col in range(width):
            pc_col = first_column + col * span
            if pc_col >= pc_columns:
                break
            for y in range(8):
                for x in range(8):
                    got = cbm[y0 + row * 8 + y][x0 + col * 8 + x]
                    got_index = CBM.index(got) if got in CBM else nearest(got)[0]
                    left = pc_col * cell_width + x * span * cell_width // 8
                    right = pc_col * cell_width + (x + 1) * span * cell_width // 8
                    for py in range(row * 16 + 2 * y, row * 16 + 2 * y + 2):
                        for px in range(left, min(right, pw)):
                            want = nearest(pc[py][px])[0]
                            total += 1
                            if want == got_index:
                                kept += 1
                            far += sum((a - b) ** 2 for a, b in
                                       zip(lab(pc[py][px]), CBM_LAB[got_index])) ** 0.5
    return kept, total, far, background


def main():
    args = sys.argv[1:]
    options = []
    if "--" in args:
        options = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..",
                                                        "build", "test"))
    parser.add_argument("--fit", action="store_true")
    parser.add_argument("--from", dest="first", type=int, default=1)
    parser.add_argument("files", nargs="+")
    parsed = parser.parse_args(args)
    all_kept = all_total = all_far = 0.0
    print("%-22s %9s %8s %9s %4s" % ("screen", "pixels", "kept", "mean dE", "bg"))
    with tempfile.TemporaryDirectory() as work:
        for path in parsed.files:
            try:
                kept, total, far, bg = measure(path, parsed.build, options, parsed.fit,
                                               parsed.first - 1, work)
            except (ValueError, OSError, subprocess.CalledProcessError) as e:
                print("%-22s not measured: %s" % (os.path.basename(path)[:22], e))
                continue
            all_kept, all_total, all_far = all_kept + kept, all_total + total, all_far + far
            print("%-22s %9d %7.2f%% %9.2f %4s" % (os.path.basename(path)[:22], total,
                                                  100 * kept / max(total, 1),
                                                  far / max(total, 1), bg))
    if len(parsed.files) > 1:
        print("%-22s %9d %7.2f%% %9.2f" % ("all", all_total, 100 * all_kept / max(all_total, 1),
                                          all_far / max(all_total, 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
