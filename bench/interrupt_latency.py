#!/usr/bin/env python3
"""Measures how soon a write ends after SIGINT, in each phase: the walk of the source, the layout of the
image, the write, its flush to the disk and the read-back.

Usage: bench/interrupt_latency.py [--binary PATH] [--runs N] [--files N] [--gib N] [--work DIR]

Makes two sources in a temporary folder: N empty files (300,000 by default) in one folder and again in 30
folders (the walk sorts and checks each folder's names at once, so one big folder is its longest step), and
one sparse file of --gib GiB (the write and the read-back). For each phase it starts morvadyn /write to an
image-file recorder with standard error on a pseudo-terminal (where the progress shows), waits until the
write is in that phase, sends SIGINT, and times the wait until the process has ended. A phase shows as the
name of the thread that does it (the walk, the layout), the image growing (the write), a child process in
fsync (the flush) or the read-back's progress. Prints the median and the slowest of the runs per phase, and what the run left of the image.
"""
import argparse
import os
import pty
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# The release build the benchmark uses, made the same way.
from run_bench import build_release  # noqa: E402


def make_files(path, folders, per_folder):
    for d in range(folders):
        folder = os.path.join(path, "d%03d" % d)
        os.makedirs(folder)
        for f in range(per_folder):
            open(os.path.join(folder, "file-%07d.txt" % f), "w").close()


def threads(pid):
    names = set()
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                    names.add(comm.read().strip())
            except OSError:
                pass
    except OSError:
        pass
    return names


def flushing(pid):
    """Whether a child process of pid is in fsync (system call 74 on x86-64): the flush runs in one."""
    for kid in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % kid) as stat:
                if not kid.isdigit() or stat.read().rsplit(")", 1)[1].split()[1] != str(pid):
                    continue
            with open("/proc/%s/syscall" % kid) as syscall:
                if syscall.read().split()[0] == "74":
                    return True
        except (OSError, IndexError):
            pass
    return False


def interrupt(binary, source, image, phase, size):
    """One write interrupted in phase: seconds from the signal to the end, how it ended, what is left."""
    if os.path.exists(image):
        os.remove(image)
    env = dict(os.environ, MORVADYN_RECORDERS="V:=" + image, MORVADYN_VERIFY="full")
    master, slave = pty.openpty()
    child = subprocess.Popen([binary, "/noheader", "/write", source, "V:"], stdout=subprocess.DEVNULL,
                             stderr=slave, stdin=subprocess.DEVNULL, env=env)
    os.close(slave)
    err = bytearray()

    def read_terminal():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            err.extend(data)

    reader = threading.Thread(target=read_terminal)
    reader.start()

    def in_phase():
        if phase in ("source walk", "image layout"):
            return phase in threads(child.pid)
        if phase == "write":
            return os.path.exists(image) and 0 < os.path.getsize(image) < size
        if phase == "flush":
            return flushing(child.pid)
        text = bytes(err).decode("utf-8", "replace")
        at = text.rfind("Verifying: ")
        return at >= 0 and "100%" not in text[at:at + 16]

    sent = None
    while child.poll() is None:
        if in_phase():
            sent = time.monotonic()
            os.kill(child.pid, signal.SIGINT)
            break
        time.sleep(0.0005)
    status = child.wait()
    ended = time.monotonic()
    reader.join()
    left = "none" if not os.path.exists(image) else "%d bytes" % os.path.getsize(image)
    return (None if sent is None else ended - sent), status, left


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=None, help="the morvadyn to time (default: a release build of this tree)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--files", type=int, default=300000)
    ap.add_argument("--gib", type=int, default=4)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    binary = args.binary or build_release()
    work = tempfile.mkdtemp(prefix="morvadyn-interrupt-", dir=args.work)
    try:
        print("making the sources in", work, file=sys.stderr)
        make_files(os.path.join(work, "one folder"), 1, args.files)
        make_files(os.path.join(work, "30 folders"), 30, args.files // 30)
        os.makedirs(os.path.join(work, "big"))
        size = args.gib << 30
        with open(os.path.join(work, "big", "sparse.bin"), "wb") as f:
            f.truncate(size)
        image = os.path.join(work, "disc.iso")
        rows = [("source walk", "one folder"), ("source walk", "30 folders"), ("image layout", "one folder"),
                ("image layout", "30 folders"), ("write", "big"), ("flush", "big"), ("read-back", "big")]
        print("| phase | source | median | slowest | ended by | image left |")
        print("|---|---|---|---|---|---|")
        for phase, name in rows:
            times, statuses, lefts = [], set(), set()
            for _ in range(args.runs):
                latency, status, left = interrupt(binary, os.path.join(work, name), image, phase, size)
                if latency is not None:
                    times.append(latency * 1000)
                statuses.add("SIGINT" if status == -signal.SIGINT else "exit %d" % status)
                lefts.add(left)
            if not times:
                print("| %s | %s | (phase not met) | | %s | %s |" % (phase, name, ", ".join(sorted(statuses)),
                                                                     ", ".join(sorted(lefts))))
                continue
            print("| %s | %s | %.0f ms | %.0f ms | %s | %s |" % (phase, name, statistics.median(times), max(times),
                                                                 ", ".join(sorted(statuses)),
                                                                 ", ".join(sorted(lefts))))
            sys.stdout.flush()
    finally:
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
