#!/usr/bin/env python3
"""How often a SIGKILL leaves a temporary file behind when -f replaces an output.

Runs PROGRAM -f [OPTION...] INPUT OUTPUT again and again in a directory of its
own, OUTPUT there beforehand. The directory is watched (inotify): the moment a
name ending in .tmp appears there, the run is sent SIGKILL, as an attacker
racing the replacement would. After each run the directory is looked at: the
share of killed runs that left a temporary file is the width of the window
between the file's link and its rename, against the latency of a kill.

  tools/kill_window.py [--runs N] [--cpus A,B] PROGRAM [OPTION...] INPUT

With --cpus the watcher runs on CPU A and the program on CPU B (the same
number for both puts them on one CPU, where the link's wake-up of the
watcher may preempt the program before its rename): the share depends on
the scheduler as much as on the program, so compare programs in one setting.

Prints: killed runs, runs that left a file, the share, and whether the old
output was intact in every run that was killed before the rename.
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

IN_CREATE = 0x100
IN_MOVED_TO = 0x80
OLD = b"old output\r\n"

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


def watch(directory):
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, directory.encode(), IN_CREATE | IN_MOVED_TO) < 0:
        sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
    return fd


def temp_names(data):
    at = 0
    while at + 16 <= len(data):
        _, _, _, length = struct.unpack_from("iIII", data, at)
        name = data[at + 16:at + 16 + length].rstrip(b"\0")
        at += 16 + length
        if name.endswith(b".tmp"):
            yield name


def one_run(command, directory, output, fd, cpu):
    with open(output, "wb") as f:
        f.write(OLD)
    pin = (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None
    run = subprocess.Popen(command, cwd=directory, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, preexec_fn=pin)
    killed = False
    while run.poll() is None:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            continue
        if any(True for _ in temp_names(data)):
            run.send_signal(signal.SIGKILL)
            killed = True
            break
    run.wait()
    # Drain what came after the kill.
    try:
        while os.read(fd, 65536):
            pass
    except BlockingIOError:
        pass
    left = [n for n in os.listdir(directory) if n.endswith(".tmp")]
    for n in left:
        os.unlink(os.path.join(directory, n))
    with open(output, "rb") as f:
        content = f.read()
    return killed and run.returncode == -signal.SIGKILL, bool(left), content


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--cpus", help="A,B: the watcher on CPU A, the program on CPU B")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if len(args.command) < 2:
        parser.error("give PROGRAM [OPTION...] INPUT")
    program, *options, source = args.command
    program_cpu = None
    if args.cpus:
        watcher_cpu, program_cpu = (int(c) for c in args.cpus.split(","))
        os.sched_setaffinity(0, {watcher_cpu})
    directory = tempfile.mkdtemp(prefix="kill-window-")
    try:
        shutil.copy(source, os.path.join(directory, "in.dat"))
        output = os.path.join(directory, "out.dat")
        command = [os.path.abspath(program), "-f", *options, "in.dat", "out.dat"]
        fd = watch(directory)
        killed = leftovers = damaged = 0
        for _ in range(args.runs):
            was_killed, left, content = one_run(command, directory, output, fd, program_cpu)
            if was_killed:
                killed += 1
                leftovers += left
                # Killed with the temporary name there: the old output must be whole.
                damaged += left and content != OLD
        share = leftovers / killed if killed else 0.0
        where = f" [cpus {args.cpus}]" if args.cpus else ""
        print(f"{os.path.basename(program)} {' '.join(options)}{where}: {killed} of {args.runs} runs "
              f"killed, {leftovers} left a temporary file ({share:.1%}); "
              f"old output damaged in {damaged}")
    finally:
        shutil.rmtree(directory)


if __name__ == "__main__":
    main()
