#!/usr/bin/env python3
"""Times the burn of a disc image file against a flushed cat of it and against xorriso's cdrecord mode.

Usage: bench/image_burn.py [--binary PATH] [--runs N] [--mb N] [--large-gib N] [--work DIR] [--out FILE.md]

Makes an ISO 9660 image of --mb MB of random bytes (xorriso -as mkisofs) in a temporary folder, then for each
target, taking turns round by round:
  morvadyn /noheader /write IMAGE T:     (default verification: quick, the head and tail read back)
  cat IMAGE > TARGET; sync TARGET        (the disk's limit for durable bytes)
  xorriso -as cdrecord dev=stdio:TARGET IMAGE; sync TARGET
The targets: an image-file recorder (the file removed before each run, untimed) and, as root where losetup
works, a stdio: loop device over a sparse file of the work folder (its first 64 KiB zeroed before each run,
untimed, so that every writer finds it blank). Each run is under /usr/bin/time for its peak resident memory,
starts after a sync, and one warm-up round is not counted; the order of the tools moves by one each round.
Prints and writes the medians of wall time, the medians of the per-round ratios to cat, and the peak memory.
The warm-up round's target is compared with the image byte for byte. Then morvadyn burns an image of
--large-gib GiB (the same image made larger, sparse) once to the image file, for the peak memory at that size.
"""
import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from run_bench import LoopDevice, Runner, build_release, cpu_model, memory_size  # noqa: E402


def make_image(work, megabytes):
    source = os.path.join(work, "source")
    os.makedirs(source)
    left = megabytes * 1000 * 1000
    index = 0
    while left:
        size = min(left, 100 * 1000 * 1000)
        with open(os.path.join(source, "part%02d.bin" % index), "wb") as f:
            written = 0
            while written < size:
                chunk = min(size - written, 1 << 22)
                f.write(os.urandom(chunk))
                written += chunk
        left -= size
        index += 1
    image = os.path.join(work, "image.iso")
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-J", "-o", image, source], check=True,
                   stderr=subprocess.DEVNULL)
    shutil.rmtree(source)
    return image


def same_bytes(image, target):
    size = os.path.getsize(image)
    with open(image, "rb") as a, open(target, "rb") as b:
        while size:
            chunk = min(size, 1 << 22)
            if a.read(chunk) != b.read(chunk):
                return False
            size -= chunk
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--mb", type=int, default=480)
    parser.add_argument("--large-gib", type=float, default=2.0)
    parser.add_argument("--work")
    parser.add_argument("--out")
    args = parser.parse_args()
    binary = args.binary or build_release()
    work = tempfile.mkdtemp(prefix="morvadyn-image-bench-", dir=args.work)
    try:
        image = make_image(work, args.mb)
        size = os.path.getsize(image)
        runner = Runner(work)
        targets = [("image file", os.path.join(work, "target.iso"), False)]
        loop = LoopDevice(os.path.join(work, "loop-backing"), size + (64 << 20))
        notes = []
        if loop.node:
            targets.append(("stdio: loop device", loop.node, True))
        else:
            notes.append("no loop device here (not root, or losetup failed): its row is left out")
        rows = []
        for name, target, device in targets:
            env = dict(os.environ, MORVADYN_RECORDERS="T:=" + ("stdio:" if device else "") + target)
            tools = {
                "morvadyn": ([binary, "/noheader", "/write", image, "T:"], env),
                "cat": (["/bin/sh", "-c", 'cat "$1" > "$2" && sync "$2"', "cat", image, target], None),
                "xorriso": (["/bin/sh", "-c", 'xorriso -as cdrecord dev="stdio:$2" "$1" && sync "$2"', "xorriso",
                             image, target], None),
            }
            order = list(tools)
            results = {tool: [] for tool in order}
            for round_ in range(args.runs + 1):
                for tool in order[round_ % 3:] + order[:round_ % 3]:
                    if device:
                        with open(target, "r+b") as blank:
                            blank.write(b"\0" * 65536)
                    elif os.path.exists(target):
                        os.remove(target)
                    subprocess.run(["sync"])
                    command, tool_env = tools[tool]
                    wall, peak, proc = runner.run(command, tool_env)
                    if proc.returncode != 0:
                        sys.exit("%s to the %s failed: %s" % (tool, name, proc.stderr.decode(errors="replace")))
                    if round_ == 0:
                        if not same_bytes(image, target):
                            sys.exit("%s: the %s does not hold the image" % (tool, name))
                    else:
                        results[tool].append((wall, peak))
            ratios = {tool: statistics.median(results[tool][i][0] / results["cat"][i][0] for i in range(args.runs))
                      for tool in order}
            rows.append((name, {tool: statistics.median(w for w, _ in results[tool]) for tool in order},
                         ratios, {tool: max(p for _, p in results[tool]) for tool in order}))
        loop.detach()

        # The peak memory of a larger image: the same one, made larger with zeros (sparse).
        large = os.path.join(work, "large.iso")
        os.rename(image, large)
        os.truncate(large, int(args.large_gib * (1 << 30)) // 2048 * 2048)
        target = os.path.join(work, "target.iso")
        if os.path.exists(target):
            os.remove(target)
        env = dict(os.environ, MORVADYN_RECORDERS="T:=" + target)
        large_wall, large_peak, proc = runner.run([binary, "/noheader", "/write", large, "T:"], env)
        if proc.returncode != 0:
            sys.exit("the large image failed: " + proc.stderr.decode(errors="replace"))

        with open("/proc/loadavg") as loadavg:
            load = loadavg.read().split()[0]
        lines = [
            "Image of %.1f MB (%s), %d rounds, %s UTC; %s, %s; 1-minute load at the end: %s" % (
                size / 1e6, "xorriso -as mkisofs of random bytes", args.runs,
                datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), cpu_model(), memory_size(), load),
            "",
            "| Target | morvadyn s | cat + sync s | xorriso cdrecord + sync s | morvadyn vs cat | xorriso vs cat "
            "| morvadyn peak MiB | cat peak MiB | xorriso peak MiB |",
            "|---|---|---|---|---|---|---|---|---|",
        ]
        for name, walls, ratios, peaks in rows:
            lines.append("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f |" % (
                name, walls["morvadyn"], walls["cat"], walls["xorriso"], ratios["morvadyn"], ratios["xorriso"],
                peaks["morvadyn"], peaks["cat"], peaks["xorriso"]))
        lines += ["", "morvadyn, an image of %.1f GiB to the image file: %.2f s, peak %.1f MiB" % (
            args.large_gib, large_wall, large_peak)]
        lines += ["", *notes] if notes else []
        report = "\n".join(lines) + "\n"
        print(report)
        if args.out:
            with open(args.out, "w") as out:
                out.write(report)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
