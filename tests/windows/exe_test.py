#!/usr/bin/env python3
"""End-to-end tests of morvadyn.exe under Wine, which has a COM runtime but no disc-burning classes.

Usage: exe_test.py EXE [LINUX_BINARY]

Every case runs the .exe headless and compares its standard output byte for byte ("\\r\\n" included) and its
exit code. The lines that do not depend on the platform (banner, usage, argument and label refusals) are
also compared with what the Linux build of the same code prints, when its binary is given.
"""
import os
import subprocess
import sys

DISCOVERY_FAILURE = (b"Fatal Error: Could not init the DVD/CD Burning subsystem: "
                     b"Could not init IDiscMaster2 - Error: -2147221164\r\n")  # REGDB_E_CLASSNOTREG
NO_DRIVE = b"-Fatal Error: No drive specified\r\n"
BAD_LABEL = b"Fatal Error: Volume label provided is invalid or missing\r\n"

# (what the case shows, arguments, expected stdout (bytes, a function of the banner, or None for "as the
#  Linux binary"), exit code, whether the Linux binary must print the same)
CASES = [
    ("banner and usage", [], None, 1, True),
    ("usage without the banner", ["/noheader"], None, 1, True),
    ("options match in any letter case", ["/NOHEADER"], None, 1, True),
    ("write: no drive", ["/noheader", "/write", "C:\\data"], NO_DRIVE, 1, True),
    ("write: a label that cleans to nothing", ["/noheader", "/write", "C:\\data", "E:", "/vol", "!!"],
     BAD_LABEL, 1, True),
    ("write: a label with letters beyond ASCII reaches discovery",
     ["/noheader", "/write", "C:\\Zoë data", "E:", "/vol", "Über 1"], DISCOVERY_FAILURE, 1, False),
    ("write without classes", ["/noheader", "/write", "C:\\data", "E:", "/finalize"], DISCOVERY_FAILURE, 1,
     False),
    ("erase without classes", ["/noheader", "/erase", "E:"], DISCOVERY_FAILURE, 1, False),
    ("eject without classes", ["/noheader", "/eject", "E:"], DISCOVERY_FAILURE, 1, False),
    ("close without classes", ["/noheader", "/close", "E:"], DISCOVERY_FAILURE, 1, False),
    ("banner before the discovery failure", ["/close", "E:"], lambda banner: banner + DISCOVERY_FAILURE, 1,
     False),
    # Precedence: the first of /write, /close, /erase, /eject runs; here it lacks its drive.
    ("write before eject", ["/noheader", "/eject", "E:", "/write"], NO_DRIVE, 1, True),
    ("close before erase", ["/noheader", "/erase", "E:", "/close"], NO_DRIVE, 1, True),
    ("erase before eject", ["/noheader", "/eject", "E:", "/erase"], NO_DRIVE, 1, True),
]


def run(command, args):
    result = subprocess.run(command + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return result.stdout, result.returncode


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    exe = os.path.abspath(sys.argv[1])
    linux = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 else None
    os.environ.setdefault("WINEDEBUG", "-all")
    os.environ.setdefault("WINEPREFIX", os.path.join(os.path.dirname(exe), "wine-prefix"))
    os.environ.pop("DISPLAY", None)  # headless: console programs need no display
    banner = run(["wine", exe], [])[0]
    banner = banner[:banner.index(b"Usage:")]
    failures = 0
    for name, args, expected, code, same_on_linux in CASES:
        out, exit_code = run(["wine", exe], args)
        problems = []
        if callable(expected):
            expected = expected(banner)
        if linux is not None and same_on_linux:
            linux_out, linux_code = run([linux], args)
            if (out, exit_code) != (linux_out, linux_code):
                problems.append("Linux build printed %r and ended with %d" % (linux_out, linux_code))
        if expected is not None and out != expected:
            problems.append("expected %r" % expected)
        if b"\r\r\n" in out or out.replace(b"\r\n", b"").find(b"\n") >= 0:
            problems.append("a line does not end in exactly \\r\\n")
        if exit_code != code:
            problems.append("exit code %d, expected %d" % (exit_code, code))
        if problems:
            failures += 1
            print("FAIL %s: printed %r\n  %s" % (name, out, "\n  ".join(problems)))
        else:
            print("ok   %s" % name)
    print("%d of %d cases passed" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
