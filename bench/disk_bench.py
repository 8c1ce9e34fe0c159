#!/usr/bin/env python3
"""Taking every file out of a disk image: kelvaro beside cbmconvert, one run.

A full 170 KiB D64 (cc1541 writes it: 40 SEQ files of random bytes, 640 of
the disk's 664 blocks) has every file extracted, as the files' bytes, by
`kelvaro --raw -d DIR IMAGE` and by `cbmconvert -N -d IMAGE` (into an empty
directory each run); the median time of a whole run of each, taken in turn,
and their ratio. Also kelvaro converting the files as text (-d without
--raw), and its peak resident memory over a D64 and over a D81 four and a
half times its size: the memory the image adds, against the image's size.

Prints the figures and whether each target is met.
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TARGET_X_CBMCONVERT = 2.0
# The memory an image may add to a run, in multiples of its size.
TARGET_RSS_PER_IMAGE_BYTE = 4.0
# The peak of any run of the programs, whatever the input.
TARGET_PEAK_KIB = 4096


def make_image(cc1541, work, name, files, size, seed):
    rng = random.Random(seed)
    args = [cc1541, "-n", "bench", "-i", "bn 2a"]
    for i in range(files):
        source = os.path.join(work, f"f{i}.bin")
        with open(source, "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(size)))
        args += ["-f", f"file {i:02}", "-T", "SEQ", "-w", source]
    image = os.path.join(work, name)
    subprocess.run(args + [image], check=True, stdout=subprocess.DEVNULL)
    return image


def run_fresh(cmd, cwd):
    """The time of one run of `cmd` in an empty directory `cwd`."""
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_rss_kib(cmd, cwd):
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    report = os.path.join(os.path.dirname(cwd), "time-v.txt")
    subprocess.run(["/usr/bin/time", "-v", "-o", report] + cmd, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.split(":")[1])
    return -1


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kelvaro", default=os.path.join(ROOT, "build/release/kelvaro"))
    parser.add_argument("--runs", type=int, default=41, help="runs of each command")
    args = parser.parse_args()
    kelvaro = os.path.abspath(args.kelvaro)
    cc1541 = shutil.which("cc1541")
    cbmconvert = shutil.which("cbmconvert")
    if not os.access(kelvaro, os.X_OK):
        sys.exit(f"disk_bench: {kelvaro}: no such program (build the release preset)")
    if not cc1541:
        print("cc1541 is not installed (tools/install-deps.sh test): no disk image to time")
        return

    with tempfile.TemporaryDirectory() as work:
        d64 = make_image(cc1541, work, "full.d64", 40, 4000, 64)
        d81 = make_image(cc1541, work, "full.d81", 190, 4000, 81)
        out = os.path.join(work, "out")
        raw = [kelvaro, "--raw", "-d", ".", d64]
        text = [kelvaro, "-d", ".", d64]
        peer = [cbmconvert, "-N", "-d", d64] if cbmconvert else None
        times = {"raw": [], "text": [], "peer": []}
        for _ in range(args.runs):
            times["raw"].append(run_fresh(raw, out))
            times["text"].append(run_fresh(text, out))
            if peer:
                times["peer"].append(run_fresh(peer, out))
        med = {k: statistics.median(v) for k, v in times.items() if v}
        print(f"Every file of a full D64 ({os.path.getsize(d64)} bytes, 40 files), "
              f"median of {args.runs} runs of the whole program")
        print(f"  kelvaro --raw -d (the files' bytes)   {med['raw'] * 1000:8.2f} ms")
        print(f"  kelvaro -d (the files as text)        {med['text'] * 1000:8.2f} ms")
        if peer:
            ratio = med["raw"] / med["peer"]
            print(f"  cbmconvert -N -d                      {med['peer'] * 1000:8.2f} ms")
            print(f"  ratio kelvaro --raw / cbmconvert      {ratio:8.2f}   target <= "
                  f"{TARGET_X_CBMCONVERT}: {verdict(ratio <= TARGET_X_CBMCONVERT)}")
            print(f"  ratio kelvaro -d / cbmconvert         {med['text'] / med['peer']:8.2f}")
        else:
            print("  cbmconvert is not installed (tools/install-deps.sh test): no ratio")

        small = peak_rss_kib(raw, out)
        large = peak_rss_kib([kelvaro, "--raw", "-d", ".", d81], out)
        grown = (large - small) * 1024
        image_growth = os.path.getsize(d81) - os.path.getsize(d64)
        per_byte = grown / image_growth
        print(f"  peak RSS, kelvaro --raw -d, D64       {small:8d} KiB")
        print(f"  peak RSS, kelvaro --raw -d, D81       {large:8d} KiB "
              f"({os.path.getsize(d81)} bytes, 190 files)   target < {TARGET_PEAK_KIB}: "
              f"{verdict(0 < large < TARGET_PEAK_KIB)}")
        print(f"  RSS added per byte the image adds     {per_byte:8.2f}   target <= "
              f"{TARGET_RSS_PER_IMAGE_BYTE}: {verdict(per_byte <= TARGET_RSS_PER_IMAGE_BYTE)}")


if __name__ == "__main__":
    main()
