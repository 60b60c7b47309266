#!/usr/bin/env python3
"""Times morvadyn's write path against xorriso, genisoimage and cat on generated data sets.

Usage: bench/run_bench.py [--smoke] [--runs N] [--sets A,B,C50,C] [--work DIR] [--out FILE.md]

Builds a release binary, makes the data sets in a temporary folder, and for each set runs, alternating,
  morvadyn /write SET V: /vol BENCH /finalize   (to an image-file recorder, which flushes the image at the end
                                                 and reads back its head and tail: the default, quick check)
  xorriso -as mkisofs -quiet -J -iso-level 3 -o IMAGE SET; sync IMAGE
  genisoimage -quiet -J -iso-level 3 -o IMAGE SET; sync IMAGE
                                                (the peers made as durable as morvadyn: their image flushed too)
and on set A also
  cat of every file of the set into one file; sync FILE   (the disk's limit for durable bytes)
  cat of every file of the set into one file              (what the flush costs: the same bytes, left cached)
  morvadyn with MORVADYN_VERIFY=full and =none            (each verification level on an image file)
  morvadyn to a stdio: loop device at each level          (as root, where losetup works; the device is erased,
                                                           untimed, before each write)
each under /usr/bin/time for the peak resident memory, after a warm-up round that is not counted, with the pages
written by earlier runs flushed (sync) before each run. Prints and writes the medians of wall time, the medians of
the per-round ratios, and the peak memory. Every morvadyn image is checked once with an independent reader.

Start-up: the usage text (`morvadyn /noheader`), a discovery that finds no recorder at all, and one that does not
find the drive named, each timed against /bin/true, alternating.
"""
import argparse
import datetime
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_release():
    build = os.path.join(ROOT, "build-release")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DMORVADYN_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "morvadyn"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "morvadyn")


def make_set_a(path, files, size):
    os.makedirs(path)
    for i in range(files):
        with open(os.path.join(path, "big%02d.bin" % i), "wb") as f:
            left = size
            while left:
                chunk = min(left, 1 << 22)
                f.write(os.urandom(chunk))
                left -= chunk


def make_small_files(path, folders, per_folder, max_size, seed):
    rnd = random.Random(seed)
    os.makedirs(path)
    blob = os.urandom(max_size + 1)
    for d in range(folders):
        folder = os.path.join(path, "dir%03d" % d)
        os.mkdir(folder)
        for i in range(per_folder):
            n = rnd.randint(0, max_size)
            with open(os.path.join(folder, "file%05d.dat" % i), "wb") as f:
                f.write(blob[:n])


class Runner:
    def __init__(self, work):
        self.work = work
        self.rss_path = os.path.join(work, "rss")

    def run(self, cmd, env=None):
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", self.rss_path, "--"] + cmd, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        with open(self.rss_path) as rss:
            lines = [l for l in rss.read().split() if l.isdigit()]
        peak = int(lines[-1]) / 1024.0 if lines else float("nan")
        return wall, peak, proc


class LoopDevice:
    """A loop device over a sparse file of the work folder, as large as size; None where losetup fails."""

    def __init__(self, backing, size):
        self.node = None
        with open(backing, "wb") as f:
            f.truncate(size)
        if os.geteuid() != 0:
            return
        proc = subprocess.run(["losetup", "-f", "--show", backing], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
        if proc.returncode == 0:
            self.node = proc.stdout.decode().strip()

    def detach(self):
        if self.node:
            subprocess.run(["losetup", "-d", self.node])
            self.node = None


def all_files(folder):
    out = []
    for d, _, names in os.walk(folder):
        for n in sorted(names):
            out.append(os.path.join(d, n))
    return out


def verify(image, source):
    """Extracts the image with bsdtar (Joliet names) and compares every file with the source."""
    dest = tempfile.mkdtemp(dir=os.path.dirname(image))
    try:
        subprocess.run(["bsdtar", "-xf", image, "-C", dest], check=True)
        diff = subprocess.run(["diff", "-r", "-q", source, dest], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if diff.returncode != 0:
            print(diff.stdout.decode(errors="replace")[:2000])
            return False
        return True
    finally:
        shutil.rmtree(dest, ignore_errors=True)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


def memory_size():
    try:
        with open("/proc/meminfo") as info:
            kib = int(info.readline().split()[1])
            return "%.0f GiB RAM" % (kib / 1024.0 / 1024.0)
    except (OSError, ValueError, IndexError):
        return "RAM unknown"


def tool_versions():
    out = []
    for cmd in (["xorriso", "-version"], ["genisoimage", "-version"]):
        try:
            text = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode(errors="replace")
            out.append(text.strip().splitlines()[0].split(" : ")[0])
        except (OSError, IndexError):
            out.append(cmd[0] + " unknown")
    return "; ".join(out)


def time_startup(binary, work, runs):
    """Median wall times of the short paths that never write, and their ratios to /bin/true."""
    image = os.path.join(work, "startup.iso")
    cases = [
        ("/bin/true", ["/bin/true"], {}),
        ("usage: morvadyn /noheader", [binary, "/noheader"], {}),
        ("no recorder: morvadyn /noheader /write DIR Q:", [binary, "/noheader", "/write", work, "Q:"],
         {"MORVADYN_RECORDERS": ""}),
        ("unknown drive: morvadyn /noheader /write DIR Q: (V: set)", [binary, "/noheader", "/write", work, "Q:"],
         {"MORVADYN_RECORDERS": "V:=" + image}),
    ]
    samples = {name: [] for name, _, _ in cases}
    for _ in range(runs):
        for name, cmd, extra in cases:
            env = dict(os.environ, **extra)
            start = time.perf_counter()
            subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            samples[name].append(time.perf_counter() - start)
    base = samples["/bin/true"]
    rows = []
    for name, _, _ in cases:
        ratio = statistics.median(a / b for a, b in zip(samples[name], base))
        rows.append((name, statistics.median(samples[name]) * 1000.0, ratio))
    return rows, samples


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--smoke", action="store_true", help="small data, one round: a check that the bench works")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sets", default="A,B,C50,C")
    ap.add_argument("--work", default=None)
    ap.add_argument("--out", default=None, help="write the Markdown table and raw figures here")
    args = ap.parse_args()

    binary = build_release()
    work = tempfile.mkdtemp(prefix="morvadyn-bench-", dir=args.work)
    runner = Runner(work)
    sets = args.sets.split(",")
    runs = 1 if args.smoke else args.runs
    specs = {
        "A": ("8 files of 100 MB", lambda p: make_set_a(p, 8, 100 * 1000 * 1000)),
        "B": ("20,000 files of 0-4 KB in 100 folders", lambda p: make_small_files(p, 100, 200, 4096, 1)),
        "C": ("200,000 empty or tiny files", lambda p: make_small_files(p, 400, 500, 16, 2)),
        "C50": ("50,000 empty or tiny files", lambda p: make_small_files(p, 100, 500, 16, 3)),
    }
    if args.smoke:
        specs = {
            "A": ("2 files of 4 MB", lambda p: make_set_a(p, 2, 4 * 1000 * 1000)),
            "B": ("500 files of 0-4 KB in 5 folders", lambda p: make_small_files(p, 5, 100, 4096, 1)),
            "C": ("2,000 empty or tiny files", lambda p: make_small_files(p, 4, 500, 16, 2)),
            "C50": ("1,000 empty or tiny files", lambda p: make_small_files(p, 2, 500, 16, 3)),
        }
    results = []
    raw = []
    notes = []
    loops = []
    ok = True
    startup, startup_raw = time_startup(binary, work, 5 if args.smoke else 30)
    try:
        for name in sets:
            desc, make = specs[name]
            src = os.path.join(work, "set" + name)
            make(src)
            os.sync()  # the new set's own writing must not slow the first rounds down
            files = all_files(src)
            image = os.path.join(work, "morvadyn.iso")
            peer_image = os.path.join(work, "peer.iso")
            env = dict(os.environ, MORVADYN_RECORDERS="V:=" + image)
            morvadyn = [binary, "/noheader", "/write", src, "V:", "/vol", "BENCH", "/finalize"]

            def durable(cmd):
                return ["sh", "-c", '"$@" && sync "%s"' % peer_image, "durable"] + cmd

            tools = {
                "morvadyn": morvadyn,
                "xorriso": durable(["xorriso", "-as", "mkisofs", "-quiet", "-J", "-iso-level", "3", "-o",
                                    peer_image, src]),
                "genisoimage": durable(["genisoimage", "-quiet", "-J", "-iso-level", "3", "-o", peer_image, src]),
            }
            envs = {}
            before = {}  # untimed preparation of a tool's run
            loop = None
            if name == "A":
                tools["cat"] = ["sh", "-c", 'cat "$@" > %s && sync %s' % (peer_image, peer_image), "cat"] + files
                tools["cat unflushed"] = ["sh", "-c", 'cat "$@" > ' + peer_image, "cat"] + files
                for level in ("full", "none"):
                    tools["image " + level] = morvadyn
                    envs["image " + level] = dict(env, MORVADYN_VERIFY=level)
                loop = LoopDevice(os.path.join(work, "loop-backing"), sum(os.path.getsize(f) for f in files) +
                                  (64 << 20))
                loops.append(loop)
                if loop.node:
                    loop_env = dict(os.environ, MORVADYN_RECORDERS="L:=stdio:" + loop.node)
                    erase = [binary, "/noheader", "/erase", "L:"]
                    for level in ("none", "quick", "full"):
                        tool = "loop " + level
                        tools[tool] = [binary, "/noheader", "/write", src, "L:", "/vol", "BENCH", "/finalize"]
                        envs[tool] = dict(loop_env, MORVADYN_VERIFY=level)
                        before[tool] = (erase, loop_env)
                else:
                    notes.append("set A: no loop device here (not root, or losetup failed): its rows are left out")
            samples = {t: [] for t in tools}
            # Round -1 warms the caches up and is not counted; its morvadyn image is the one verified. Each
            # run starts with the dirty pages of earlier ones on the disk (sync, not timed), and the tools take
            # turns in an order that moves by one each round.
            names = list(tools)
            for r in range(-1, runs):
                order = names[r % len(names):] + names[:r % len(names)] if r >= 0 else names
                for tool in order:
                    for f in (image, peer_image):
                        if os.path.exists(f):
                            os.unlink(f)
                    if tool in before:
                        cmd, prep_env = before[tool]
                        subprocess.run(cmd, env=prep_env, stdout=subprocess.DEVNULL, check=True)
                    os.sync()
                    wall, peak, proc = runner.run(tools[tool], env=envs.get(tool, env))
                    if proc.returncode != 0:
                        print("%s failed on set %s: %s %s" % (tool, name, proc.stdout.decode(errors="replace"),
                                                              proc.stderr.decode(errors="replace")[-2000:]))
                        ok = False
                    raw.append((name, r, tool, wall, peak))
                    if r >= 0:
                        samples[tool].append((wall, peak))
                    elif tool == "morvadyn" and not verify(image, src):
                        print("set %s: the written image does not read back identical" % name)
                        ok = False
                    elif tool == "loop quick" and not verify(loop.node, src):
                        print("set %s: the written loop device does not read back identical" % name)
                        ok = False
            if loop:
                loop.detach()
            row = {"set": name, "desc": desc, "files": len(files)}
            for tool, s in samples.items():
                row[tool + "_wall"] = statistics.median(w for w, _ in s)
                row[tool + "_peak"] = max(p for _, p in s)
            def ratio(tool, base):
                return statistics.median(a[0] / b[0] for a, b in zip(samples[tool], samples[base]))

            for peer in ("xorriso", "genisoimage", "cat", "image none"):
                if peer in samples:
                    row["ratio_" + peer] = ratio("morvadyn", peer)
            # The verification levels against the unverified write to the same target, and the flush.
            for tool, base in (("image full", "image none"), ("loop quick", "loop none"),
                               ("loop full", "loop none"), ("cat", "cat unflushed")):
                if tool in samples and base in samples:
                    row["ratio_" + tool + "/" + base] = ratio(tool, base)
            results.append(row)
            shutil.rmtree(src, ignore_errors=True)
            for f in (image, peer_image):
                if os.path.exists(f):
                    os.unlink(f)
    finally:
        for loop in loops:
            loop.detach()
        shutil.rmtree(work, ignore_errors=True)

    when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    machine = "%s, %d cores, %s, %s" % (cpu_model(), os.cpu_count(), memory_size(), platform.platform())
    lines = ["Run of %s on %s; %d round(s) per set, tools alternating; medians." % (when, machine, runs),
             "Peers: %s; each peer's image flushed (sync FILE) as morvadyn's is." % tool_versions(), "",
             "| Set | files | morvadyn wall s | xorriso wall s | genisoimage wall s | cat wall s | "
             "vs xorriso | vs genisoimage | vs cat | morvadyn peak MiB | xorriso peak MiB | "
             "genisoimage peak MiB |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]

    def f(row, key, fmt="%.2f"):
        return fmt % row[key] if key in row else "—"

    for row in results:
        lines.append("| %s (%s) | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            row["set"], row["desc"], row["files"], f(row, "morvadyn_wall"), f(row, "xorriso_wall"),
            f(row, "genisoimage_wall"), f(row, "cat_wall"), f(row, "ratio_xorriso"), f(row, "ratio_genisoimage"),
            f(row, "ratio_cat"), f(row, "morvadyn_peak", "%.1f"), f(row, "xorriso_peak", "%.1f"),
            f(row, "genisoimage_peak", "%.1f")))
    for row in results:
        if "image none_wall" not in row:
            continue
        lines += ["", "Set %s, each verification level (wall s; ratios: medians of the per-round ratios to the "
                  "unverified write to the same target):" % row["set"], "",
                  "| Target | none | quick | full | quick vs none | full vs none |", "|---|---|---|---|---|---|",
                  "| image file | %s | %s | %s | %s | %s |" % (
                      f(row, "image none_wall"), f(row, "morvadyn_wall"), f(row, "image full_wall"),
                      f(row, "ratio_image none"),
                      f(row, "ratio_image full/image none"))]
        if "loop none_wall" in row:
            lines.append("| stdio: loop device | %s | %s | %s | %s | %s |" % (
                f(row, "loop none_wall"), f(row, "loop quick_wall"), f(row, "loop full_wall"),
                f(row, "ratio_loop quick/loop none"), f(row, "ratio_loop full/loop none")))
        lines += ["", "The flush: cat of set %s's files into one file, %s s left cached, %s s flushed "
                  "(sync FILE): %s times." % (row["set"], f(row, "cat unflushed_wall"), f(row, "cat_wall"),
                                                f(row, "ratio_cat/cat unflushed"))]
    for note in notes:
        lines += ["", note]
    by = {r["set"]: r for r in results}
    if "C" in by and "C50" in by:
        c, h = by["C"], by["C50"]
        lines += ["", "Peak memory per 10,000 files, between the two C sets (slope) and over set C (peak / files):", ""]
        for tool in ("morvadyn", "xorriso", "genisoimage"):
            slope = (c[tool + "_peak"] - h[tool + "_peak"]) / ((c["files"] - h["files"]) / 10000.0)
            whole = c[tool + "_peak"] / (c["files"] / 10000.0)
            lines.append("- %s: %.2f MiB (slope), %.2f MiB (peak / files)" % (tool, slope, whole))
    lines += ["", "Start-up (wall, median of %d alternating runs):" % len(startup_raw["/bin/true"]), "",
              "| Command | median ms | vs /bin/true |", "|---|---|---|"]
    for name, ms, ratio in startup:
        lines.append("| %s | %.1f | %.1f |" % (name, ms, ratio))
    text = "\n".join(lines) + "\n"
    print(text)
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)
        with open(os.path.splitext(args.out)[0] + ".tsv", "w") as out:
            out.write("set\tround\ttool\twall_s\tpeak_mib\n")  # round -1: the warm-up, not counted
            for r in raw:
                out.write("%s\t%d\t%s\t%.4f\t%.1f\n" % r)
            for name, values in startup_raw.items():
                for i, v in enumerate(values):
                    out.write("startup\t%d\t%s\t%.4f\t\n" % (i, name, v))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
