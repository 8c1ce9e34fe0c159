#!/usr/bin/env python3
"""End-to-end benchmark of kelvaro and dusmeri against dd bs=512, cat and tr.

Generates reproducible CBM and IBM texts (fixed seeds) into a scratch directory,
runs every command several times on each file and prints, per command and file,
the median wall time, the throughput and the ratio to the dd floor; the worst
cases (every byte a control code, every byte a half block) against a 512-byte
copy that writes as many bytes as they do; the peak resident memory for small,
large and huge inputs; and, when the programs take a command line, the command
line against cat and a batch of many small files. Last, the targets met or not.

The programs are driven as a batch job would drive them: the answers come from
redirected standard input, the process has no controlling terminal (a new
session), so the console is standard output, which goes to /dev/null.
"""

import argparse
import hashlib
import json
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
# The targets the figures are held against.
TARGET_DIALOGUE_X_DD = {"kelvaro C (convert)": 1.45, "kelvaro M (miss out)": 1.25, "dusmeri": 1.25}
TARGET_COMMAND_LINE_X_CAT = 2.5
TARGET_KELVARO_UTF8_X_CAT = 3.0
# dusmeri -u against dusmeri on the same text in code page 437, and against iconv.
TARGET_DUSMERI_UTF8_X_CP437 = 1.5
TARGET_DUSMERI_UTF8_X_ICONV = 1.0
TARGET_BATCH_X_CP = 1.2
TARGET_WORST_X_FLOOR = 1.3
TARGET_RSS_KIB = 4096
TARGET_IN_MEMORY_GBS = 2.5

# A copy in 512-byte blocks that writes a given number of bytes: the floor of the
# system calls for an output of that size, with no work in between. In C, since
# a Python loop would add its own microseconds to each call.
FLOOR_COPY_C = r"""
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static void put(int fd, const char* b, size_t n) {
  if (write(fd, b, n) != (ssize_t)n) { perror("write"); exit(1); }
}

int main(int argc, char** argv) {
  if (argc != 4) { fprintf(stderr, "usage: floor_copy IN OUT BYTES\n"); return 2; }
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (in < 0 || out < 0) { perror("open"); return 1; }
  struct stat st;
  if (fstat(in, &st) != 0) return 1;
  const double per_byte = st.st_size ? (double)atoll(argv[3]) / (double)st.st_size : 0;
  const long long want = atoll(argv[3]);
  char block[512] = {0};
  long long got = 0, done = 0;
  for (;;) {
    const ssize_t n = read(in, block, sizeof block);
    if (n < 0) { perror("read"); return 1; }
    if (n == 0) break;
    got += n;
    const long long due = (long long)(got * per_byte);
    for (; done + 512 <= due && done + 512 <= want; done += 512) put(out, block, 512);
  }
  while (done < want) {
    const size_t n = want - done < 512 ? (size_t)(want - done) : 512;
    put(out, block, n);
    done += n;
  }
  return close(out) != 0;
}
"""

# The per-byte floors of the programs' work, read and written as they do:
#   table BLOCK IN OUT   a 256-entry table of one byte each (what tr does, what
#                        kelvaro -m and dusmeri do to most bytes)
#   expand BLOCK IN OUT  results of other lengths, each stored as a whole 8-byte
#                        word and advanced over by its length, with no branch:
#                        kelvaro C's shape (control codes 6 bytes, CR 2, the
#                        rest 1)
#   utf8 BLOCK IN OUT    a UTF-8 text, each byte through one table in which a
#                        form's later bytes give nothing: less than dusmeri -u
#                        must do (it reads each form whole), so a floor below
#                        any reading of the forms
# in blocks of BLOCK bytes (65536 as the command line reads, 512 as the
# dialogue does).
FLOOR_LOOP_C = r"""
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void put(int fd, const unsigned char* b, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, b, n);
    if (w <= 0) { perror("write"); exit(1); }
    b += w;
    n -= (size_t)w;
  }
}

int main(int argc, char** argv) {
  if (argc != 5) { fprintf(stderr, "usage: floor_loop table|expand|utf8 BLOCK IN OUT\n"); return 2; }
  const int expand = strcmp(argv[1], "expand") == 0;
  const int utf8 = strcmp(argv[1], "utf8") == 0;
  const size_t block = (size_t)atol(argv[2]);
  const int in = open(argv[3], O_RDONLY);
  const int out = open(argv[4], O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (in < 0 || out < 0 || block == 0) { perror("open"); return 1; }
  unsigned char table[256];
  uint64_t packed[256];
  unsigned char length[256];
  for (int b = 0; b < 256; ++b) {
    table[b] = (unsigned char)(b ^ 0x20);
    const int control = b < 32 || (b >= 128 && b < 160);
    length[b] = b == 13 ? 2 : control ? 6 : 1;
    packed[b] = 0x7d4141414141417bULL ^ (uint64_t)b;
  }
  /* utf8: the least any reading of UTF-8 into one byte a character can do:
     each byte of the text looked at once, through a 256-entry table in which
     the later bytes of a form (10xxxxxx) give nothing and every other byte
     one byte, with no branch. */
  unsigned char keep[256];
  for (int b = 0; b < 256; ++b) keep[b] = (unsigned char)((b & 0xC0) != 0x80);
  unsigned char* src = malloc(block + 4);
  unsigned char* dst = malloc(block * 8 + 8);
  if (!src || !dst) return 1;
  for (;;) {
    const ssize_t n = read(in, src, block);
    if (n < 0) { perror("read"); return 1; }
    if (n == 0) break;
    size_t o = 0;
    if (utf8) {
      for (ssize_t i = 0; i < n; ++i) {
        dst[o] = table[src[i]];
        o += keep[src[i]];
      }
    } else if (expand) {
      for (ssize_t i = 0; i < n; ++i) {
        memcpy(dst + o, &packed[src[i]], 8);
        o += length[src[i]];
      }
    } else {
      for (ssize_t i = 0; i < n; ++i) dst[i] = table[src[i]];
      o = (size_t)n;
    }
    put(out, dst, o);
  }
  return close(out) != 0;
}
"""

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


def _study_cbm_classes():
    """The outside study's CBM text: 54 % small letters, 10 % graphics, 4 %
    colour codes, the rest spaces, capitals, digits and punctuation."""
    small = list(range(65, 91))
    capitals = list(range(97, 123)) + list(range(193, 219))
    digits_punct = [b for b in range(33, 64)]
    graphics = list(range(91, 96)) + list(range(123, 128)) + list(range(160, 193)) + list(
        range(219, 256))
    colours = [5, 28, 30, 31, 129, 144, 149, 150, 151, 152, 153, 154, 155, 156, 158, 159]
    return [(54, small), (8, capitals), (16, [32]), (8, digits_punct), (10, graphics),
            (4, colours)]


def _study_ibm_classes():
    """The outside study's PC text: 8 % accents, 13 % box drawing, 3 % blocks,
    the rest letters, spaces, digits and punctuation."""
    small = list(range(97, 123))
    capitals = list(range(65, 91))
    digits_punct = list(range(33, 65)) + list(range(91, 97)) + list(range(123, 127))
    accents = list(range(128, 166))
    boxes = list(range(179, 219))
    halves = [219, 220, 221, 222, 223]
    return [(50, small), (8, capitals), (14, [32]), (4, digits_punct), (8, accents),
            (13, boxes), (3, halves)]


# The line lengths of today's texts and of the outside study's.
LINES_0_TO_79 = (0, 80)
LINES_30_TO_50 = (30, 51)


def _make_text(seed, size, classes, line_end, lengths=LINES_0_TO_79):
    """A text of exactly `size` bytes of lines of `lengths` (from, past the
    longest) bytes with `line_end`.

    A pool of distinct lines is drawn first and the text is then made of lines
    picked from the pool, which keeps the generation fast for 64 MiB while the
    line lengths and the byte mix stay those of the classes."""
    rng = random.Random(seed)
    pool = []
    for _ in range(16384):
        length = rng.randrange(*lengths)
        pool.append(bytes(_weighted(rng, classes) for _ in range(length)) + line_end)
    chunks = []
    have = 0
    while have < size:
        piece = b"".join(rng.choices(pool, k=4096))
        chunks.append(piece)
        have += len(piece)
    return b"".join(chunks)[:size]


def _prepare(data_dir, name, seed, size, classes, line_end, lengths=LINES_0_TO_79):
    path = os.path.join(data_dir, name)
    stamp = path + ".stamp"
    want = f"{GENERATOR_VERSION} {seed} {size}\n"
    if lengths != LINES_0_TO_79:
        want = f"{GENERATOR_VERSION} {seed} {size} {lengths[0]}-{lengths[1] - 1}\n"
    if os.path.exists(path) and os.path.getsize(path) == size and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == want:
                return path
    text = _make_text(seed, size, classes, line_end, lengths)
    for forbidden in (0, 26):  # NUL is dropped and Ctrl-Z ends the data
        assert forbidden not in text
    with open(path, "wb") as f:
        f.write(text)
    with open(stamp, "w") as f:
        f.write(want)
    return path


def _prepare_repeated(data_dir, name, source, times):
    """`times` copies of `source` one after another: a huge input for the memory
    figures, written without holding it in memory."""
    path = os.path.join(data_dir, name)
    stamp = path + ".stamp"
    want = f"{GENERATOR_VERSION} {os.path.basename(source)} {os.path.getsize(source)} {times}\n"
    size = os.path.getsize(source) * times
    if os.path.exists(path) and os.path.getsize(path) == size and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == want:
                return path
    with open(source, "rb") as f:
        block = f.read()
    with open(path, "wb") as f:
        for _ in range(times):
            f.write(block)
    with open(stamp, "w") as f:
        f.write(want)
    return path


def _worst_classes(kind):
    """Lines of nothing but the bytes that give the longest output: CBM control
    codes with brace names (kelvaro C), the right and upper half blocks, three
    CBM bytes each (dusmeri)."""
    if kind == "CTRL":
        named = [5, 17, 18, 19, 20, 28, 29, 30, 31, 129, 133, 134, 135, 136, 137, 138, 139, 140,
                 141, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158,
                 159] + [b for b in range(1, 27) if b not in (10, 13, 26)]
        return [(1, named)]
    return [(1, [222, 223])]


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

    def __init__(self, label, file_label, size, argv, stdin_path, stdout_path, output,
                 group="main", before=None):
        self.group = group
        self.before = before  # called before every run, e.g. to empty a directory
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
    if os.path.isdir(path):
        shutil.rmtree(path)
        return
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def _run_once(case, cwd, env):
    """Runs the case once; returns (wall seconds, rusage). Fails loudly."""
    _remove(case.output)
    if case.before:
        case.before()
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
                   case.stdout_path, case.output, before=case.before)
    _run_once(wrapped, cwd, env)
    with open(report) as f:
        lines = f.readlines()
    os.remove(report)
    for line in lines:
        if "Maximum resident set size" in line:
            return int(line.rsplit(":", 1)[1])
    raise SystemExit(f"/usr/bin/time -v gave no peak memory for {case.label}")


def _output_size(path):
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))
    return os.path.getsize(path)


def _measure(cases, runs, cwd, env, use_time_v):
    """Times the cases in rounds, each case once per round, so that a change in
    the load of the machine during the benchmark falls on all of them alike."""
    for case in cases:
        sys.stderr.write(f"  warm-up {case.label} on {case.file_label}\n")
        _run_once(case, cwd, env)  # page cache, dynamic loader
        case.output_size = _output_size(case.output)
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
        if os.path.isdir(case.output):
            shutil.rmtree(case.output)
        else:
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


def _takes_arguments(program, cwd, env):
    """Whether the program has a command line: `--version` ends at once with
    status 0 and without starting the dialogue."""
    try:
        done = subprocess.run([program, "--version"], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=10, start_new_session=True)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return done.returncode == 0 and b"File IN" not in done.stdout


def _build_c(data_dir, name, text):
    """A floor program, compiled once; None without a C compiler."""
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if not cc:
        return None
    source = os.path.join(data_dir, f"{name}.c")
    binary = os.path.join(data_dir, name)
    if not os.path.exists(source) or open(source).read() != text:
        with open(source, "w") as f:
            f.write(text)
        _remove(binary)
    if not os.path.exists(binary):
        subprocess.run([cc, "-O2", "-o", binary, source], check=True)
    return binary


def _prepare_utf8(data_dir, name, source):
    """`source`, IBM text in code page 437, written as UTF-8: the same text for
    dusmeri -u as `source` is for dusmeri."""
    path = os.path.join(data_dir, name)
    stamp = path + ".stamp"
    want = f"{GENERATOR_VERSION} {os.path.basename(source)} {os.path.getsize(source)}\n"
    if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == want:
        return path
    with open(source, "rb") as f:
        text = f.read()
    assert 127 not in text  # Python's code page 437 reads 127 as DEL, not the house
    with open(path, "wb") as f:
        f.write(text.decode("cp437").encode("utf-8"))
    with open(stamp, "w") as f:
        f.write(want)
    return path


def _median(values):
    return statistics.median(values) if values else float("nan")


def _small_files(data_dir, source, count):
    """`count` small CBM files cut from `source` at line ends (1 to 16 KiB each,
    fixed seed), in a directory of their own; their names."""
    folder = os.path.join(data_dir, "batch-in")
    stamp = os.path.join(data_dir, "batch-in.stamp")
    want = f"{GENERATOR_VERSION} {os.path.getsize(source)} {count}\n"
    names = [f"F{i:05d}.SEQ" for i in range(count)]
    if os.path.exists(stamp) and open(stamp).read() == want:
        return folder, names
    _remove(folder)
    os.makedirs(folder)
    with open(source, "rb") as f:
        text = f.read()
    rng = random.Random(1000)
    at = 0
    for name in names:
        length = rng.randrange(1024, 16384)
        if at + length > len(text):
            at = 0
        end = text.find(b"\r", at + length)
        end = len(text) if end < 0 else end + 1
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text[at:end])
        at = end
    with open(stamp, "w") as f:
        f.write(want)
    return folder, names


def _met(ok):
    return "yes" if ok else "no"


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
    parser.add_argument("--huge-mib", type=int, default=1024,
                        help="input size for the memory figures only (0: none)")
    parser.add_argument("--worst-mib", type=int, default=16,
                        help="input size of the worst cases")
    parser.add_argument("--batch-files", type=int, default=10000,
                        help="small files in the batch run (command line only)")
    parser.add_argument("--micro", help="conversion_bench binary to run after the table")
    parser.add_argument("--build-type", help="the build type of the programs, for a warning")
    parser.add_argument("--no-screen", action="store_true",
                        help="leave out kelvaro's screen output (screen_bench.py)")
    parser.add_argument("--no-disk", action="store_true",
                        help="leave out the disk images beside cbmconvert (disk_bench.py)")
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
    kelvaro = os.path.abspath(args.kelvaro)
    dusmeri = os.path.abspath(args.dusmeri)
    command_line = _takes_arguments(kelvaro, data, env) and _takes_arguments(dusmeri, data, env)
    floor_copy = _build_c(data, "floor_copy", FLOOR_COPY_C)
    floor_loop = _build_c(data, "floor_loop", FLOOR_LOOP_C)

    small = (f"{args.small_mib} MiB", args.small_mib * MIB)
    large = (f"{args.large_mib} MiB", args.large_mib * MIB)
    inputs = []  # (kind, size label, size, path)
    for size_label, size in (small, large):
        n = size // MIB
        cbm = _prepare(data, f"CBM{n}.SEQ", 6401, size, _cbm_classes(), b"\r")
        ibm = _prepare(data, f"IBM{n}.TXT", 4370, size, _ibm_classes(), b"\r\n")
        inputs += [("CBM", size_label, size, cbm), ("IBM", size_label, size, ibm)]
    # The outside study's mix, beside today's texts: lines of 30 to 50 bytes.
    mix = (f"mix {large[0]}", large[1])
    n = large[1] // MIB
    mix_cbm = _prepare(data, f"CBMMIX{n}.SEQ", 6402, large[1], _study_cbm_classes(), b"\r",
                       LINES_30_TO_50)
    mix_ibm = _prepare(data, f"IBMMIX{n}.TXT", 4372, large[1], _study_ibm_classes(), b"\r\n",
                       LINES_30_TO_50)
    inputs += [("CBM", mix[0], mix[1], mix_cbm), ("IBM", mix[0], mix[1], mix_ibm)]
    huge = []
    if args.huge_mib:
        times = max(1, args.huge_mib // args.large_mib)
        label = f"{times * args.large_mib} MiB"
        for kind, size_label, size, path in inputs:
            if size_label == large[0]:
                ext = "SEQ" if kind == "CBM" else "TXT"
                name = f"{kind}{times * args.large_mib}.{ext}"
                huge.append((kind, label, size * times, _prepare_repeated(data, name, path, times)))
    worst_size = args.worst_mib * MIB
    worst = [
        ("CTRL", f"control codes {args.worst_mib} MiB", worst_size,
         _prepare(data, f"CTRL{args.worst_mib}.SEQ", 2600, worst_size, _worst_classes("CTRL"),
                  b"\r")),
        ("HALF", f"half blocks {args.worst_mib} MiB", worst_size,
         _prepare(data, f"HALF{args.worst_mib}.TXT", 2223, worst_size, _worst_classes("HALF"),
                  b"\r\n")),
    ]

    print(f"Scratch directory: {data}")
    for _, _, size, path in inputs + worst:
        print(f"  {os.path.basename(path):12} {size:>10} bytes  sha256 {_sha256(path)}")
    for _, _, size, path in huge:
        print(f"  {os.path.basename(path):12} {size:>10} bytes  ({args.huge_mib // args.large_mib}"
              " copies of the large file)")
    print(f"kelvaro: {kelvaro}")
    print(f"dusmeri: {dusmeri}")
    print(f"Command line: {'yes' if command_line else 'no (--version starts the dialogue)'}")
    print(f"Runs per case: {args.runs} timed, in rounds of one run of every case, after 1 "
          "warm-up; wall, user and sys are medians")
    if use_time_v:
        print(f"Peak RSS: the largest of {RSS_RUNS} more runs under /usr/bin/time -v\n")
    else:
        print("Peak RSS: not measured, /usr/bin/time is not installed\n")

    tr = shutil.which("tr") or "tr"
    dd = shutil.which("dd") or "dd"
    cat = shutil.which("cat") or "cat"

    def answers(program, name, out, answer=""):
        path = os.path.join(data, f"answers-{program}-{answer}-{name}")
        with open(path, "wb") as f:
            f.write(f"{name}\n{out}\n{answer}".encode())
        return path

    def dialogue_cases(kind, file_label, size, path, group):
        name = os.path.basename(path)
        found = []
        if kind in ("CBM", "CTRL"):
            modes = (("C", "convert"), ("M", "miss out")) if kind == "CBM" else (("C", "convert"),)
            for answer, mode in modes:
                found.append(Case(f"kelvaro {answer} ({mode})", file_label, size, [kelvaro],
                                  answers("kelvaro", name, "OUT.TXT", answer), None,
                                  os.path.join(data, "OUT.TXT"), group))
        else:
            found.append(Case("dusmeri", file_label, size, [dusmeri],
                              answers("dusmeri", name, "OUT.SEQ"), None,
                              os.path.join(data, "OUT.SEQ"), group))
        return found

    def copy_cases(file_label, size, path, group, with_tr=True):
        name = os.path.basename(path)
        out_dd = os.path.join(data, "OUT.DD")
        out_cat = os.path.join(data, "OUT.CAT")
        out_tr = os.path.join(data, "OUT.TR")
        found = [Case("dd bs=512", file_label, size,
                      [dd, f"if={name}", "of=OUT.DD", "bs=512", "status=none"], "/dev/null", None,
                      out_dd, group),
                 Case("cat", file_label, size, [cat, name], "/dev/null", out_cat, out_cat, group)]
        if with_tr:
            found.append(Case("tr A-Za-z a-zA-Z", file_label, size, [tr, "A-Za-z", "a-zA-Z"], path,
                              out_tr, out_tr, group))
        return found

    cases = []
    for kind, size_label, size, path in inputs:
        file_label = f"{kind} {size_label}"
        cases += copy_cases(file_label, size, path, "main")
        cases += dialogue_cases(kind, file_label, size, path, "main")
        if command_line:
            name = os.path.basename(path)
            if kind == "CBM":
                for flag, mode in (("-c", "convert"), ("-m", "miss out")):
                    cases.append(Case(f"kelvaro {flag} IN OUT", file_label, size,
                                      [kelvaro, flag, name, "OUT.TXT"], "/dev/null", None,
                                      os.path.join(data, "OUT.TXT"), "cli"))
            else:
                cases.append(Case("dusmeri IN OUT", file_label, size, [dusmeri, name, "OUT.SEQ"],
                                  "/dev/null", None, os.path.join(data, "OUT.SEQ"), "cli"))
    if command_line:
        # Linux text, lines ended by LF alone, which only the command line reads
        # as lines (dusmeri).
        n = large[1] // MIB
        lf = _prepare(data, f"IBM{n}LF.TXT", 4371, large[1], _ibm_classes(), b"\n")
        file_label = f"IBM LF {large[0]}"
        cases += copy_cases(file_label, large[1], lf, "main", with_tr=False)
        cases.append(Case("dusmeri IN OUT", file_label, large[1],
                          [dusmeri, os.path.basename(lf), "OUT.SEQ"], "/dev/null", None,
                          os.path.join(data, "OUT.SEQ"), "cli"))
    iconv = shutil.which("iconv")
    cp = shutil.which("cp") or "cp"
    by_kind = {k: (l, sz, p) for k, l, sz, p in inputs if l == large[0]}
    cp437_of = {}  # a UTF-8 text's label: the label of the same text in code page 437
    u8_texts = {}  # a UTF-8 text's label: its size and path
    if command_line:
        # UTF-8 both ways: kelvaro -u on the CBM text, dusmeri -u on the IBM text
        # written as UTF-8, each beside iconv doing the like; dusmeri -u also
        # beside dusmeri on the same text in code page 437 (above).
        _, size, path = by_kind["CBM"]
        name = os.path.basename(path)
        file_label = f"CBM {large[0]}"
        cases.append(Case("kelvaro -u IN OUT", file_label, size, [kelvaro, "-u", name, "OUT.TXT"],
                          "/dev/null", None, os.path.join(data, "OUT.TXT"), "cli-u"))
        out_ic = os.path.join(data, "OUT.IC")
        if iconv:
            cases.append(Case("iconv -f CP437 -t UTF-8", file_label, size,
                              [iconv, "-f", "CP437", "-t", "UTF-8", name], "/dev/null", out_ic,
                              out_ic, "peer"))
        # The study's mix too: kelvaro -u beside cat on its CBM text.
        cases.append(Case("kelvaro -u IN OUT", f"CBM {mix[0]}", mix[1],
                          [kelvaro, "-u", os.path.basename(mix_cbm), "OUT.TXT"], "/dev/null",
                          None, os.path.join(data, "OUT.TXT"), "cli-u"))
        for source, u8_name, prefix in ((by_kind["IBM"][2], f"IBM{large[1] // MIB}U.TXT", ""),
                                        (mix_ibm, f"IBMMIX{large[1] // MIB}U.TXT", "mix ")):
            u8 = _prepare_utf8(data, u8_name, source)
            u8_size = os.path.getsize(u8)
            u8_label = f"IBM UTF-8 {prefix}{u8_size / MIB:.0f} MiB"
            cp437_of[u8_label] = f"IBM {prefix}{large[0]}"
            u8_texts[u8_label] = (u8_size, u8)
            cases += copy_cases(u8_label, u8_size, u8, "main", with_tr=False)
            cases.append(Case("dusmeri -u IN OUT", u8_label, u8_size,
                              [dusmeri, "-u", os.path.basename(u8), "OUT.SEQ"], "/dev/null", None,
                              os.path.join(data, "OUT.SEQ"), "cli-u"))
            if iconv:
                cases.append(Case("iconv -f UTF-8 -t CP437//TRANSLIT", u8_label, u8_size,
                                  [iconv, "-f", "UTF-8", "-t", "CP437//TRANSLIT",
                                   os.path.basename(u8)], "/dev/null", out_ic, out_ic, "peer"))
    if floor_loop and command_line:
        # dusmeri -u's floor: each byte of the UTF-8 text through one table in
        # which a form's later bytes give nothing, in 64 KiB blocks.
        for u8_label, (u8_size, u8_path) in u8_texts.items():
            cases.append(Case("floor: UTF-8, each byte once, 64 KiB", u8_label, u8_size,
                              [floor_loop, "utf8", "65536", os.path.basename(u8_path), "OUT.FL"],
                              "/dev/null", None, os.path.join(data, "OUT.FL"), "floor-loop"))
    if floor_loop:
        # The per-byte floors, in the same rounds as the programs.
        out_fl = os.path.join(data, "OUT.FL")
        for kind, mode, block in (("CBM", "table", 65536), ("CBM", "expand", 65536),
                                  ("CBM", "table", 512), ("CBM", "expand", 512),
                                  ("IBM", "table", 65536), ("IBM", "table", 512)):
            file_label, size, path = by_kind[kind]
            label = f"floor: {'256-entry table' if mode == 'table' else 'expansion'}, " \
                    f"{'64 KiB' if block == 65536 else '512 B'}"
            cases.append(Case(label, f"{kind} {file_label}", size,
                              [floor_loop, mode, str(block), os.path.basename(path), "OUT.FL"],
                              "/dev/null", None, out_fl, "floor-loop"))
    worst_cases = []
    for kind, file_label, size, path in worst:
        worst_cases += dialogue_cases(kind, file_label, size, path, "worst")
    batch = []
    if command_line and args.batch_files:
        folder, names = _small_files(data, inputs[2][3], args.batch_files)
        out_dir = os.path.join(data, "batch-out")
        total = sum(os.path.getsize(os.path.join(folder, n)) for n in names)
        label = f"{len(names)} files, {total / MIB:.0f} MiB"
        batch.append(Case("kelvaro -c -d DIR FILE...", label, total,
                          [kelvaro, "-c", "-d", out_dir] + names, "/dev/null", None, out_dir,
                          "batch", before=lambda: os.makedirs(out_dir, exist_ok=True)))
        batch.append(Case("cat FILE... > OUT", label, total, [cat] + names, "/dev/null",
                          os.path.join(data, "OUT.CAT"), os.path.join(data, "OUT.CAT"), "batch"))
        cp_dir = os.path.join(data, "batch-cp")
        batch.append(Case("cp FILE... DIR", label, total, [cp] + names + [cp_dir], "/dev/null",
                          None, cp_dir, "batch",
                          before=lambda: os.makedirs(cp_dir, exist_ok=True)))
        for case in batch:
            case.cwd = folder

    # The worst cases first, alone, for their output sizes; then their floors run
    # in the same rounds as everything else.
    for case in worst_cases:
        _run_once(case, data, env)
        case.output_size = _output_size(case.output)
        _remove(case.output)
    floors = []
    if floor_copy:
        for case in worst_cases:
            name = [p for k, l, _, p in worst if l == case.file_label][0]
            floors.append(Case(f"512-byte copy, {case.output_size} bytes out", case.file_label,
                               case.size, [floor_copy, name, "OUT.FLR", str(case.output_size)],
                               "/dev/null", None, os.path.join(data, "OUT.FLR"), "floor"))

    timed = cases + worst_cases + floors
    _measure(timed, args.runs, data, env, use_time_v)
    _measure(batch, args.runs, batch[0].cwd if batch else data, env, False)
    # The huge files only for their peak memory (and the time of those runs).
    huge_cases = []
    for kind, size_label, size, path in huge:
        huge_cases += dialogue_cases(kind, f"{kind} {size_label}", size, path, "huge")
        huge_cases += copy_cases(f"{kind} {size_label}", size, path, "huge", with_tr=False)
    if use_time_v:
        sys.stderr.write("  peak memory of the huge files\n")
        for case in huge_cases:
            start = time.perf_counter()
            case.rss_kib = [_time_v_rss(case, data, env)]
            case.walls = [time.perf_counter() - start]
            case.output_size = _output_size(case.output)
            _remove(case.output)

    micro = {}
    if args.micro:
        sys.stderr.write("  in-memory microbenchmarks\n")
        done = subprocess.run([args.micro, "--benchmark_repetitions=5",
                               "--benchmark_report_aggregates_only=true",
                               "--benchmark_format=json"], check=True, capture_output=True)
        for bench in json.loads(done.stdout)["benchmarks"]:
            if bench.get("aggregate_name") == "median":
                micro[bench["run_name"]] = bench["bytes_per_second"] / 1e9

    # --- the tables
    dd_of = {c.file_label: _median(c.walls) for c in cases if c.label.startswith("dd")}
    cat_of = {c.file_label: _median(c.walls) for c in cases if c.label == "cat"}
    rows = []
    for case in cases:
        wall = _median(case.walls)
        rows.append([case.label, case.file_label, f"{wall:.3f}",
                     f"{_median(case.users):.3f}", f"{_median(case.systems):.3f}",
                     f"{case.size / wall / 1e6:.0f}", _rss(case),
                     f"{wall / dd_of[case.file_label]:.2f}", f"{wall / cat_of[case.file_label]:.2f}",
                     f"{case.output_size}"])
    print(_table(rows, ["command", "file", "wall s", "user s", "sys s", "MB/s", "peak RSS KiB",
                        "x dd", "x cat", "output bytes"]))

    print("\nWorst cases against a 512-byte copy that writes as many bytes:\n")
    worst_rows = []
    floor_of = {c.file_label: c for c in floors}
    for case in worst_cases:
        wall = _median(case.walls)
        floor = floor_of.get(case.file_label)
        floor_wall = _median(floor.walls) if floor else float("nan")
        worst_rows.append([case.label, case.file_label, f"{wall:.3f}",
                           f"{_median(case.users):.3f}", f"{_median(case.systems):.3f}",
                           f"{floor_wall:.3f}", f"{wall / floor_wall:.2f}", f"{case.output_size}",
                           _rss(case)])
    print(_table(worst_rows, ["command", "file", "wall s", "user s", "sys s", "floor wall s",
                              "x floor", "output bytes", "peak RSS KiB"]))

    batch_x_cp = None
    if batch:
        print("\nA batch of small files, by the command line:\n")
        per_byte = {c.label: _median(c.walls) / c.size for c in cases if c.group == "cli"}
        single = per_byte.get("kelvaro -c IN OUT", float("nan"))
        cp_wall = _median([c for c in batch if c.label.startswith("cp ")][0].walls)
        batch_rows = []
        for case in batch:
            wall = _median(case.walls)
            if "kelvaro" in case.label:
                batch_x_cp = wall / cp_wall
            batch_rows.append([case.label, case.file_label, f"{wall:.3f}",
                               f"{_median(case.users):.3f}", f"{_median(case.systems):.3f}",
                               f"{case.size / wall / 1e6:.0f}", f"{wall / cp_wall:.2f}",
                               f"{(wall / case.size) / single:.2f}" if "kelvaro" in case.label
                               else "-", f"{case.output_size}"])
        print(_table(batch_rows, ["command", "files", "wall s", "user s", "sys s", "MB/s", "x cp",
                                  "time per byte x one large file", "output bytes"]))

    wall_of = {(c.label, c.file_label): _median(c.walls) for c in cases}
    floor_rows = []
    # Each program beside the per-byte floor of its kind of work, measured in
    # the same rounds.
    pairs = [("kelvaro -c IN OUT", "floor: expansion, 64 KiB", "CBM"),
             ("kelvaro -m IN OUT", "floor: 256-entry table, 64 KiB", "CBM"),
             ("dusmeri IN OUT", "floor: 256-entry table, 64 KiB", "IBM"),
             ("kelvaro C (convert)", "floor: expansion, 512 B", "CBM"),
             ("kelvaro M (miss out)", "floor: 256-entry table, 512 B", "CBM"),
             ("dusmeri", "floor: 256-entry table, 512 B", "IBM")]
    for program, floor, kind in pairs:
        file_label = f"{kind} {large[0]}"
        floor_wall = wall_of.get((floor, file_label))
        program_wall = wall_of.get((program, file_label))
        if floor_wall is None or program_wall is None:
            continue
        floor_rows.append([program, floor, file_label, f"{program_wall:.3f}", f"{floor_wall:.3f}",
                           f"{program_wall / floor_wall:.2f}",
                           f"{floor_wall / cat_of[file_label]:.2f}",
                           f"{floor_wall / dd_of[file_label]:.2f}"])
    for u8_label in u8_texts:
        floor_wall = wall_of.get(("floor: UTF-8, each byte once, 64 KiB", u8_label))
        program_wall = wall_of.get(("dusmeri -u IN OUT", u8_label))
        if floor_wall is None or program_wall is None:
            continue
        floor_rows.append(["dusmeri -u IN OUT", "floor: UTF-8, each byte once, 64 KiB", u8_label,
                           f"{program_wall:.3f}", f"{floor_wall:.3f}",
                           f"{program_wall / floor_wall:.2f}",
                           f"{floor_wall / cat_of[u8_label]:.2f}",
                           f"{floor_wall / dd_of[u8_label]:.2f}"])
    if floor_rows:
        print("\nThe programs beside the per-byte floor of their work (a C loop that reads, "
              "maps and writes as they do):\n")
        print(_table(floor_rows, ["command", "floor", "file", "wall s", "floor wall s",
                                  "x floor", "floor x cat", "floor x dd"]))

    if micro:
        print("\nIn memory (conversion_bench, medians of 5; GB/s and the ratio to the floors "
              "measured in the same run):\n")
        memcpy = micro.get("BM_FloorMemcpy", float("nan"))
        table = micro.get("BM_FloorTable", float("nan"))
        expand = micro.get("BM_FloorExpand", float("nan"))
        micro_rows = []
        for name, gbs in micro.items():
            micro_rows.append([name, f"{gbs:.2f}", f"{gbs / memcpy:.3f}", f"{gbs / table:.2f}",
                               f"{gbs / expand:.2f}"])
        print(_table(micro_rows, ["benchmark", "GB/s", "x memcpy", "x table floor",
                                  "x expansion floor"]))

    print("\nPeak resident memory against the input size:\n")
    by_key = {(c.label, c.file_label): c for c in cases + huge_cases}
    mem_rows = []
    sizes = [small[0], large[0]] + ([huge[0][1]] if huge else [])
    for case in cases:
        if case.group != "main" or not case.file_label.endswith(" " + small[0]):
            continue
        kind = case.file_label.split()[0]
        row = [case.label, kind]
        for size_label in sizes:
            other = by_key.get((case.label, f"{kind} {size_label}"))
            row.append(_rss(other) if other else "-")
        mem_rows.append(row)
    print(_table(mem_rows, ["command", "text"] + [f"peak RSS KiB, {s}" for s in sizes]))

    # --- against the targets
    print("\nAgainst the targets:\n")
    target_rows = []
    for case in cases:
        if case.group == "main" and case.file_label.endswith(large[0]) and \
                case.label in TARGET_DIALOGUE_X_DD:
            x = _median(case.walls) / dd_of[case.file_label]
            goal = TARGET_DIALOGUE_X_DD[case.label]
            target_rows.append([f"{case.label}, dialogue, {case.file_label}", f"<= {goal}x dd",
                                f"{x:.2f}x", _met(x <= goal)])
    for case in cases:
        if case.group == "cli" and case.file_label.endswith(large[0]):
            x = _median(case.walls) / cat_of[case.file_label]
            target_rows.append([f"{case.label}, {case.file_label}",
                                f"<= {TARGET_COMMAND_LINE_X_CAT}x cat", f"{x:.2f}x",
                                _met(x <= TARGET_COMMAND_LINE_X_CAT)])
    for case in worst_cases:
        floor = floor_of.get(case.file_label)
        if floor:
            x = _median(case.walls) / _median(floor.walls)
            target_rows.append([f"{case.label}, {case.file_label}",
                                f"<= {TARGET_WORST_X_FLOOR}x its floor", f"{x:.2f}x",
                                _met(x <= TARGET_WORST_X_FLOOR)])
    for case in cases:
        if case.group != "cli-u":
            continue
        x_cat = _median(case.walls) / cat_of[case.file_label]
        if case.label.startswith("kelvaro"):
            target_rows.append([f"{case.label}, {case.file_label}",
                                f"<= {TARGET_KELVARO_UTF8_X_CAT}x cat", f"{x_cat:.2f}x",
                                _met(x_cat <= TARGET_KELVARO_UTF8_X_CAT)])
            continue
        cp437 = wall_of.get(("dusmeri IN OUT", cp437_of.get(case.file_label, "")))
        if cp437:
            x = _median(case.walls) / cp437
            target_rows.append([f"{case.label}, {case.file_label}",
                                f"<= {TARGET_DUSMERI_UTF8_X_CP437}x dusmeri IN OUT (code page 437)",
                                f"{x:.2f}x", _met(x <= TARGET_DUSMERI_UTF8_X_CP437)])
        peer = wall_of.get(("iconv -f UTF-8 -t CP437//TRANSLIT", case.file_label))
        if peer:
            x = _median(case.walls) / peer
            target_rows.append([f"{case.label}, {case.file_label}",
                                f"< {TARGET_DUSMERI_UTF8_X_ICONV}x iconv", f"{x:.2f}x",
                                _met(x < TARGET_DUSMERI_UTF8_X_ICONV)])
    if batch_x_cp is not None:
        target_rows.append([f"kelvaro -c -d DIR, {batch[0].file_label}",
                            f"<= {TARGET_BATCH_X_CP}x cp", f"{batch_x_cp:.2f}x",
                            _met(batch_x_cp <= TARGET_BATCH_X_CP)])
    for name, gbs in micro.items():
        if name.startswith("BM_Convert"):
            target_rows.append([f"in memory, {name}", f">= {TARGET_IN_MEMORY_GBS} GB/s",
                                f"{gbs:.2f} GB/s", _met(gbs >= TARGET_IN_MEMORY_GBS)])
    programs = [c for c in cases + worst_cases + huge_cases
                if c.rss_kib and ("kelvaro" in c.label or "dusmeri" in c.label)]
    if programs:
        peak = max(max(c.rss_kib) for c in programs)
        target_rows.append(["peak RSS of the programs, any input", f"< {TARGET_RSS_KIB} KiB",
                            f"{peak} KiB", _met(peak < TARGET_RSS_KIB)])
    print(_table(target_rows, ["target", "goal", "figure", "met"]))
    if not micro:
        print(f"(in memory: >= {TARGET_IN_MEMORY_GBS} GB/s per program and mode, from the "
              "BM_Convert* rows of conversion_bench: pass --micro)")

    # The screen output, where kelvaro has it: its own benchmark, on the same
    # large CBM text, beside kelvaro -u and ansilove.
    helped = subprocess.run([kelvaro, "--help"], capture_output=True, env=env).stdout
    if not args.no_screen and b"--screen" in helped:
        print("\nThe screen output (screen_bench.py):\n", flush=True)
        subprocess.run([sys.executable, os.path.join(here, "screen_bench.py"), "--kelvaro", kelvaro,
                        "--data", data, "--large-mib", str(args.large_mib), "--huge-mib",
                        str(args.huge_mib)], check=True)

    # Disk images, where kelvaro reads them: every file of a full D64 taken
    # out beside cbmconvert doing the same, in the same run.
    if not args.no_disk and b"--raw" in helped:
        print("\nDisk images (disk_bench.py):\n", flush=True)
        subprocess.run([sys.executable, os.path.join(here, "disk_bench.py"), "--kelvaro", kelvaro],
                       check=True)


if __name__ == "__main__":
    main()
