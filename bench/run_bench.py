#!/usr/bin/env python3
"""End-to-end benchmark of kelvaro and dusmeri against a 512-byte dd copy and tr.

Generates reproducible CBM and IBM texts (fixed seeds) into a scratch directory,
runs every command several times on each file and prints, per command and file,
the median wall time, the throughput, the peak resident memory and the ratio to
the dd floor; then the peak memory of the small file beside the large one.

The programs are driven as a batch job would drive them: the answers come from
redirected standard input, the process has no controlling terminal (a new
session), so the console is standard output, which goes to /dev/null.
"""

import argparse
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

MIB = 1 << 20
# Runs under /usr/bin/time -v per case, for the peak resident memory.
RSS_RUNS = 3
# Bumped whenever the generators change, so that stale data files are remade.
GENERATOR_VERSION = "1"

# ---------------------------------------------------------------------------
# Test data


def _weighted(rng, classes):
    """Picks one byte from a list of (weight, bytes) classes."""
    total = sum(w for w, _ in classes)
    x = rng.random() * total
    for weight, members in classes:
        if x < weight:
            return members[rng.randrange(len(members))]
        x -= weight
    return classes[-1][1][-1]


def _cbm_classes():
    small = list(range(65, 91))  # a-z in CBM text
    capitals = list(range(97, 123)) + list(range(193, 219))
    digits_punct = [b for b in range(33, 64)]  # the double quote included
    graphics = list(range(91, 96)) + list(range(123, 128)) + list(range(160, 193)) + list(
        range(219, 256))
    # Colours, cursor movement, reverse video, clear screen, function keys.
    controls = [5, 17, 18, 19, 20, 28, 29, 30, 31, 129, 133, 134, 135, 136, 137, 138, 139, 140,
                144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159]
    return [(56, small), (8, capitals), (16, [32]), (8, digits_punct), (8, graphics),
            (4, controls)]


def _ibm_classes():
    small = list(range(97, 123))
    capitals = list(range(65, 91))
    digits_punct = list(range(33, 65)) + list(range(91, 97)) + list(range(123, 127))
    accents = list(range(128, 166))  # accented letters, currency signs
    boxes = list(range(179, 219))  # single and double line drawing
    halves = [219, 220, 221, 222, 223]  # full, lower, left, right, upper half block
    controls = [9, 12]  # tab and form feed: dropped by the conversion
    return [(54, small), (8, capitals), (16, [32]), (8, digits_punct), (6, accents),
            (5, boxes), (2, halves), (1, controls)]


def _make_text(seed, size, classes, line_end):
    """A text of exactly `size` bytes of lines of 0 to 79 bytes with `line_end`.

    A pool of distinct lines is drawn first and the text is then made of lines
    picked from the pool, which keeps the generation fast for 64 MiB while the
    line lengths and the byte mix stay those of the classes."""
    rng = random.Random(seed)
    pool = []
    for _ in range(16384):
        length = rng.randrange(80)
        pool.append(bytes(_weighted(rng, classes) for _ in range(length)) + line_end)
    chunks = []
    have = 0
    while have < size:
        piece = b"".join(rng.choices(pool, k=4096))
        chunks.append(piece)
        have += len(piece)
    return b"".join(chunks)[:size]


def _prepare(data_dir, name, seed, size, classes, line_end):
    path = os.path.join(data_dir, name)
    stamp = path + ".stamp"
    want = f"{GENERATOR_VERSION} {seed} {size}\n"
    if os.path.exists(path) and os.path.getsize(path) == size and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == want:
                return path
    text = _make_text(seed, size, classes, line_end)
    for forbidden in (0, 26):  # NUL is dropped and Ctrl-Z ends the data
        assert forbidden not in text
    with open(path, "wb") as f:
        f.write(text)
    with open(stamp, "w") as f:
        f.write(want)
    return path


def _sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(MIB), b""):
            h.update(block)
    return h.hexdigest()


# ---------------------------------------------------------------------------
# Running and measuring


class Case:
    """One command on one input file: how to start it and which file it makes."""

    def __init__(self, label, file_label, size, argv, stdin_path, stdout_path, output):
        self.label = label
        self.file_label = file_label
        self.size = size
        self.argv = argv
        self.stdin_path = stdin_path
        self.stdout_path = stdout_path  # None: /dev/null
        self.output = output
        self.walls = []
        self.users = []
        self.systems = []
        self.rss_kib = []
        self.output_size = None


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def _run_once(case, cwd, env):
    """Runs the case once; returns (wall seconds, rusage). Fails loudly."""
    _remove(case.output)
    stdin = open(case.stdin_path, "rb")
    stdout = open(case.stdout_path, "wb") if case.stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        proc = subprocess.Popen(case.argv, cwd=cwd, env=env, stdin=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, start_new_session=True)
        # wait4 gives the CPU times of exactly this child (not its peak memory:
        # see _time_v_rss).
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
    finally:
        stdin.close()
        if case.stdout_path:
            stdout.close()
    if proc.returncode != 0 or not os.path.exists(case.output):
        raise SystemExit(f"{case.label} on {case.file_label} failed with status "
                         f"{proc.returncode}: {err.strip()}\n  command: {' '.join(case.argv)}")
    return wall, usage


def _time_v_rss(case, cwd, env):
    """Peak resident memory in KiB as /usr/bin/time -v reports it, from one run.

    The child is started by time, a small process, and not by this script: the
    memory high-water mark of a process survives exec, so a child forked from
    Python straight away shows Python's own size (over 30 MiB) whatever it runs."""
    report = os.path.join(cwd, "time-v.txt")
    wrapped = Case(case.label, case.file_label, case.size,
                   ["/usr/bin/time", "-v", "-o", report] + case.argv, case.stdin_path,
                   case.stdout_path, case.output)
    _run_once(wrapped, cwd, env)
    with open(report) as f:
        lines = f.readlines()
    os.remove(report)
    for line in lines:
        if "Maximum resident set size" in line:
            return int(line.rsplit(":", 1)[1])
    raise SystemExit(f"/usr/bin/time -v gave no peak memory for {case.label}")


def _measure(cases, runs, cwd, env, use_time_v):
    """Times the cases in rounds, each case once per round, so that a change in
    the load of the machine during the benchmark falls on all of them alike."""
    for case in cases:
        sys.stderr.write(f"  warm-up {case.label} on {case.file_label}\n")
        _run_once(case, cwd, env)  # page cache, dynamic loader
        case.output_size = os.path.getsize(case.output)
    for round_number in range(runs):
        sys.stderr.write(f"  round {round_number + 1} of {runs}\n")
        for case in cases:
            wall, usage = _run_once(case, cwd, env)
            case.walls.append(wall)
            case.users.append(usage.ru_utime)
            case.systems.append(usage.ru_stime)
    if use_time_v:
        sys.stderr.write("  peak memory\n")
        for case in cases:
            case.rss_kib = [_time_v_rss(case, cwd, env) for _ in range(RSS_RUNS)]
    for case in cases:
        _remove(case.output)


# ---------------------------------------------------------------------------
# Report


def _rss(case):
    return f"{max(case.rss_kib)}" if case.rss_kib else "-"


def _table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    out = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kelvaro", default=os.path.join(repo, "build/release/kelvaro"))
    parser.add_argument("--dusmeri", default=os.path.join(repo, "build/release/dusmeri"))
    parser.add_argument("--data-dir", default=os.path.join(repo, "build/bench-data"),
                        help="scratch directory for the texts and outputs")
    parser.add_argument("--runs", type=int, default=5, help="timed runs per case")
    parser.add_argument("--large-mib", type=int, default=64)
    parser.add_argument("--small-mib", type=int, default=1)
    parser.add_argument("--micro", help="conversion_bench binary to run after the table")
    parser.add_argument("--build-type", help="the build type of the programs, for a warning")
    args = parser.parse_args()

    for program in (args.kelvaro, args.dusmeri):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"not found: {program} (build it: cmake --workflow --preset release)")
    if args.build_type is not None and args.build_type != "Release":
        print(f"WARNING: the programs are a {args.build_type or 'default'} build; the figures "
              "mean something only for a Release build (cmake --preset release)\n")
    data = os.path.abspath(args.data_dir)
    os.makedirs(data, exist_ok=True)
    env = dict(os.environ, LC_ALL="C")
    env.pop("LANGUAGE", None)
    use_time_v = os.access("/usr/bin/time", os.X_OK)

    sizes = [(f"{args.small_mib} MiB", args.small_mib * MIB), (f"{args.large_mib} MiB",
                                                               args.large_mib * MIB)]
    inputs = []  # (kind, size label, size, file name)
    for size_label, size in sizes:
        n = size // MIB
        cbm = _prepare(data, f"CBM{n}.SEQ", 6401, size, _cbm_classes(), b"\r")
        ibm = _prepare(data, f"IBM{n}.TXT", 4370, size, _ibm_classes(), b"\r\n")
        inputs += [("CBM", size_label, size, cbm), ("IBM", size_label, size, ibm)]

    print(f"Scratch directory: {data}")
    for _, _, size, path in inputs:
        print(f"  {os.path.basename(path):10} {size:>10} bytes  sha256 {_sha256(path)}")
    print(f"kelvaro: {os.path.abspath(args.kelvaro)}")
    print(f"dusmeri: {os.path.abspath(args.dusmeri)}")
    print(f"Runs per case: {args.runs} timed, in rounds of one run of every case, after 1 "
          "warm-up; wall, user and sys are medians")
    if use_time_v:
        print(f"Peak RSS: the largest of {RSS_RUNS} more runs under /usr/bin/time -v\n")
    else:
        print("Peak RSS: not measured, /usr/bin/time is not installed\n")

    tr = shutil.which("tr") or "tr"
    dd = shutil.which("dd") or "dd"
    cases = []
    for kind, size_label, size, path in inputs:
        name = os.path.basename(path)
        file_label = f"{kind} {size_label}"
        out_dd = os.path.join(data, "OUT.DD")
        out_tr = os.path.join(data, "OUT.TR")
        cases.append(Case("dd bs=512", file_label, size,
                          [dd, f"if={name}", "of=OUT.DD", "bs=512", "status=none"],
                          "/dev/null", None, out_dd))
        cases.append(Case("tr A-Za-z a-zA-Z", file_label, size, [tr, "A-Za-z", "a-zA-Z"], path,
                          out_tr, out_tr))
        if kind == "CBM":
            for answer, mode in (("C", "convert"), ("M", "miss out")):
                answers = os.path.join(data, f"answers-kelvaro-{answer}-{name}")
                with open(answers, "wb") as f:
                    f.write(f"{name}\nOUT.TXT\n{answer}".encode())
                cases.append(Case(f"kelvaro {answer} ({mode})", file_label, size,
                                  [os.path.abspath(args.kelvaro)], answers, None,
                                  os.path.join(data, "OUT.TXT")))
        else:
            answers = os.path.join(data, f"answers-dusmeri-{name}")
            with open(answers, "wb") as f:
                f.write(f"{name}\nOUT.SEQ\n".encode())
            cases.append(Case("dusmeri", file_label, size, [os.path.abspath(args.dusmeri)],
                              answers, None, os.path.join(data, "OUT.SEQ")))

    _measure(cases, args.runs, data, env, use_time_v)

    floors = {c.file_label: statistics.median(c.walls) for c in cases if c.label.startswith("dd")}
    rows = []
    for case in cases:
        wall = statistics.median(case.walls)
        rows.append([
            case.label,
            case.file_label,
            f"{wall:.3f}",
            f"{statistics.median(case.users):.3f}",
            f"{statistics.median(case.systems):.3f}",
            f"{case.size / wall / 1e6:.0f}",
            _rss(case),
            f"{wall / floors[case.file_label]:.2f}",
            f"{case.output_size}",
        ])
    print(_table(rows, ["command", "file", "wall s", "user s", "sys s", "MB/s", "peak RSS KiB",
                        "x dd", "output bytes"]))

    # Memory against file size: the same command on the small and the large file.
    print()
    by_key = {(c.label, c.file_label): c for c in cases}
    mem_rows = []
    for case in cases:
        if not case.file_label.endswith(sizes[0][0]):
            continue
        kind = case.file_label.split()[0]
        large = by_key[(case.label, f"{kind} {sizes[1][0]}")]
        growth = (f"{max(large.rss_kib) - max(case.rss_kib):+d}"
                  if case.rss_kib and large.rss_kib else "-")
        mem_rows.append([case.label, kind, _rss(case), _rss(large), growth])
    print(_table(mem_rows, ["command", "text", f"peak RSS KiB, {sizes[0][0]}",
                            f"peak RSS KiB, {sizes[1][0]}", "growth KiB"]))

    if args.micro:
        print("\nIn-memory per-byte path (Google Benchmark):\n", flush=True)
        subprocess.run([args.micro, "--benchmark_repetitions=5",
                        "--benchmark_report_aggregates_only=true"], check=True)


if __name__ == "__main__":
    main()
