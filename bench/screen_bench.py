#!/usr/bin/env python3
"""Speed and memory of kelvaro's screens, each beside its reference in one run.

1. A 40 x 25 CBM screen to PNG (kelvaro --png on a real full-screen file)
   against ansilove drawing an 80 x 25 ANSI screen (generated, fixed seed) to
   PNG: the time of a whole run of each, median of many.
2. kelvaro --screen on the 64 MiB CBM text of the main benchmark against
   kelvaro -u on the same file.
3. The peak resident memory of --screen on 1 GiB streamed through a pipe,
   on a long run of cursor-downs (blank rows scrolled off) then a letter, and
   on Petmate's JSON: the corpus's file of 5 frames and one of 200 frames
   (generated, fixed seed), each through a pipe; of --png on a full screen,
   of --png --scroll-back on 21,800 rows of random cells (near the most rows
   a picture holds) and of --gif --scale=16 (generated, fixed seeds).
4. Whole-screen operations on the tallest, widest screen (--rows=1000
   --width=80): 1 MiB of clears, and of clears each after a row drawn at the
   bottom, against 1 MiB of letters on the same screen.

Prints the medians, the ratios and whether each target is met.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402  (the generator of the benchmark's CBM text)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MIB = 1 << 20
TARGET_PNG_X_ANSILOVE = 1.0
TARGET_SCREEN_X_UTF8 = 3.0
TARGET_RSS_KIB = 8192
# The peak of any run of the programs, whatever the input.
TARGET_PEAK_KIB = 4096
TARGET_FLAT_RATIO = 1.2
TARGET_CLEARS_X_LETTERS = 3.0


def ansi_screen(seed):
    """80 x 25 cells of code page 437 blocks and letters in the 16 colours, on
    the 8 backgrounds, as ANSI art is drawn: SGR colours, each row of 80 ending
    where the screen wraps (a CR LF after it would leave an empty row)."""
    rng = random.Random(seed)
    glyphs = [0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2, 0x20] + list(range(0x41, 0x5B))
    out = bytearray(b"\x1b[0m")
    for _ in range(25):
        for _ in range(80):
            if rng.random() < 0.3:
                fg = rng.randrange(16)
                out += b"\x1b[%d;%d;%dm" % (1 if fg >= 8 else 22, 30 + fg % 8, 40 + rng.randrange(8))
            out.append(rng.choice(glyphs))
        out += b"\x1b[0m"
    return bytes(out)


def random_cells(seed, count):
    """`count` cells of CBM text, each a random colour, reverse or not, and a
    random printable code (no quote, so that quote mode never starts), after
    a switch to the text set: rows that neither repeat nor pack small."""
    rng = random.Random(seed)
    colours = [5, 28, 30, 31, 144, 156, 158, 159, 129, 149, 150, 151, 152, 153, 154, 155]
    printable = [c for c in list(range(32, 128)) + list(range(160, 256)) if c != 34]
    out = bytearray([14])
    for _ in range(count):
        out += bytes((rng.choice(colours), rng.choice((18, 146)), rng.choice(printable)))
    return bytes(out)


def median_time(cmd, runs, cwd):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def peak_rss_kib(cmd, stdin_source, size, cwd):
    """Peak resident memory of `cmd` fed `size` bytes of `stdin_source` repeated."""
    tv = os.path.join(cwd, "time.txt")
    proc = subprocess.Popen(["/usr/bin/time", "-v", "-o", tv] + cmd, cwd=cwd,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    with open(stdin_source, "rb") as f:
        block = f.read()
    sent = 0
    while sent < size:
        proc.stdin.write(block)
        sent += len(block)
    proc.stdin.close()
    proc.wait()
    with open(tv) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.split(":")[1])
    return -1


def petmate_file(frames, seed):
    """A Petmate workspace of `frames` 40 x 25 frames of random cells."""
    rng = random.Random(seed)
    bufs = []
    for n in range(frames):
        rows = ",".join("[" + ",".join('{"code":%d,"color":%d}' % (rng.randrange(256),
                                                                    rng.randrange(16))
                                       for _ in range(40)) + "]" for _ in range(25))
        bufs.append('{"width":40,"height":25,"backgroundColor":%d,"borderColor":3,'
                    '"charset":"upper","name":"f%d","framebuf":[%s]}' % (n % 16, n, rows))
    screens = ",".join(str(n) for n in range(frames))
    return ('{"version":3,"screens":[%s],"framebufs":[%s]}' % (screens, ",".join(bufs))).encode()


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kelvaro", default=os.path.join(ROOT, "build/release/kelvaro"))
    parser.add_argument("--data", default=os.path.join(ROOT, "build/bench-data"),
                        help="where the generated texts are kept between runs")
    parser.add_argument("--runs", type=int, default=30, help="runs of each picture")
    parser.add_argument("--large-mib", type=int, default=64)
    parser.add_argument("--huge-mib", type=int, default=1024, help="0 leaves the memory out")
    args = parser.parse_args()

    kelvaro = os.path.abspath(args.kelvaro)
    ansilove = shutil.which("ansilove")
    if not os.access(kelvaro, os.X_OK):
        sys.exit(f"screen_bench: {kelvaro}: no such program (build the release preset)")
    args.data = os.path.abspath(args.data)  # the runs start in a scratch directory
    os.makedirs(args.data, exist_ok=True)
    screen = os.path.join(ROOT, "tests/corpus/cbm/bart.seq")

    with tempfile.TemporaryDirectory() as work:
        print("Pictures, median of %d runs of the whole program" % args.runs)
        png = median_time([kelvaro, "-f", "--png", "--charset=graphics", screen, "bart.png"],
                          args.runs, work)
        print(f"  kelvaro --png, 40 x 25 CBM screen      {png * 1000:8.2f} ms")
        if ansilove:
            ans = os.path.join(work, "screen.ans")
            with open(ans, "wb") as f:
                f.write(ansi_screen(18))
            ref = median_time([ansilove, "-q", "-o", "screen.png", ans], args.runs, work)
            ratio = png / ref
            print(f"  ansilove, 80 x 25 ANSI screen          {ref * 1000:8.2f} ms")
            print(f"  ratio kelvaro / ansilove               {ratio:8.2f}   target < "
                  f"{TARGET_PNG_X_ANSILOVE}: {verdict(ratio < TARGET_PNG_X_ANSILOVE)}")
        else:
            print("  ansilove is not installed (tools/install-deps.sh test): no ratio")

        size = args.large_mib * MIB
        text = run_bench._prepare(args.data, f"CBM{args.large_mib}.SEQ", 6401, size,
                                  run_bench._cbm_classes(), b"\r")
        runs = 5
        print(f"\nA {args.large_mib} MiB CBM text, median of {runs} runs")
        utf8 = median_time([kelvaro, "-f", "-u", text, "out.txt"], runs, work)
        scr = median_time([kelvaro, "-f", "--screen", text, "out.txt"], runs, work)
        col = median_time([kelvaro, "-f", "--screen", "--color=always", text, "out.txt"], runs,
                          work)
        print(f"  kelvaro -u                             {utf8 * 1000:8.1f} ms")
        print(f"  kelvaro --screen                       {scr * 1000:8.1f} ms   "
              f"ratio {scr / utf8:5.2f}   target <= {TARGET_SCREEN_X_UTF8}: "
              f"{verdict(scr / utf8 <= TARGET_SCREEN_X_UTF8)}")
        print(f"  kelvaro --screen --color=always        {col * 1000:8.1f} ms   "
              f"ratio {col / utf8:5.2f}")

        if args.huge_mib > 0:
            rss = peak_rss_kib([kelvaro, "--screen", "--color=always", "-", "-"], text,
                               args.huge_mib * MIB, work)
            print(f"\nPeak memory of --screen on {args.huge_mib} MiB through a pipe: {rss} KiB   "
                  f"target < {TARGET_RSS_KIB}: {verdict(0 < rss < TARGET_RSS_KIB)}")
        # Memory flat whatever the run's length: 16 times as long, the same peak.
        peaks = []
        for mib in (1, 16):
            downs = os.path.join(work, "downs.seq")
            with open(downs, "wb") as f:
                f.write(b"\x11" * (mib * MIB) + b"A")
            peaks.append(peak_rss_kib([kelvaro, "--screen", "--color=always", "-", "-"], downs,
                                      os.path.getsize(downs), work))
        ratio = peaks[1] / peaks[0]
        print(f"Peak memory of --screen on 1 and 16 MiB of cursor-downs, then a letter: "
              f"{peaks[0]} and {peaks[1]} KiB   ratio {ratio:4.2f}   target < "
              f"{TARGET_FLAT_RATIO}: {verdict(ratio < TARGET_FLAT_RATIO)}")
        highest = max(peaks)
        print(f"  the higher of them                     {highest:8d} KiB   target < "
              f"{TARGET_PEAK_KIB}: {verdict(0 < highest < TARGET_PEAK_KIB)}")
        # A Petmate file is read as it comes: the peak grows only by the cells
        # of its frames, two bytes each, not with the file.
        many = os.path.join(work, "many.petmate")
        with open(many, "wb") as f:
            f.write(petmate_file(200, 64))
        for name, path in (("5 frames, 59 KB", os.path.join(ROOT,
                                                            "tests/corpus/editor/vic20-5frame.petmate")),
                           ("200 frames, %.1f MB" % (os.path.getsize(many) / 1e6), many)):
            rss = peak_rss_kib([kelvaro, "--screen", "--frame=2", "-", "-"], path,
                               os.path.getsize(path), work)
            print(f"Peak memory of --screen on Petmate's JSON of {name}: {rss} KiB   target < "
                  f"{TARGET_PEAK_KIB}: {verdict(0 < rss < TARGET_PEAK_KIB)}")
        # Pictures: the glyphs are built in, a picture is drawn and compressed a
        # line at a time, the rows --scroll-back keeps are packed (and past
        # 64 KiB go to a temporary file), a GIF frame goes to giflib a line
        # at a time.
        rows = os.path.join(work, "rows.seq")
        with open(rows, "wb") as f:
            f.write(random_cells(6502, 21800 * 40))
        glyphs = os.path.join(work, "glyphs.seq")
        with open(glyphs, "wb") as f:
            f.write(random_cells(6503, 1000))
        pictures = (
            ("--png of a full screen (bart.seq)", ["--png"],
             os.path.join(ROOT, "tests/corpus/cbm/bart.seq")),
            ("--png --scroll-back --scale=1 of 21,800 rows of random cells",
             ["--png", "--scroll-back", "--scale=1"], rows),
            ("--gif --scale=16 of a screen of random cells", ["--gif", "--scale=16"], glyphs),
        )
        for name, options, path in pictures:
            rss = peak_rss_kib([kelvaro] + options + ["-", "-"], path, os.path.getsize(path), work)
            print(f"Peak memory of {name}: {rss} KiB   target < "
                  f"{TARGET_PEAK_KIB}: {verdict(0 < rss < TARGET_PEAK_KIB)}")

        # A clear costs the rows used since the last one, not the whole screen.
        tall = ["--screen", "--rows=1000", "--width=80"]
        storms = {
            "letters": b"ABCDEFGHIJ" * (MIB // 10),
            "clears": b"\x93" * MIB,
            "clears after a row at the bottom": (b"\x93" + b"\x11" * 999 + b"A") * (MIB // 1001),
        }
        times = {}
        for name, data in storms.items():
            path = os.path.join(work, "storm.seq")
            with open(path, "wb") as f:
                f.write(data)
            times[name] = median_time([kelvaro, "-f"] + tall + [path, "out.txt"], runs, work)
        print(f"\n1 MiB on a screen of 1000 rows of 80, median of {runs} runs")
        for name, t in times.items():
            line = f"  {name:38s} {t * 1000:8.1f} ms"
            if name != "letters":
                ratio = t / times["letters"]
                line += (f"   ratio {ratio:5.2f}   target < {TARGET_CLEARS_X_LETTERS}: "
                         f"{verdict(ratio < TARGET_CLEARS_X_LETTERS)}")
            print(line)

if __name__ == "__main__":
    main()
