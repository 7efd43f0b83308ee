#!/usr/bin/env python3
"""bootpad --check timed: a 64 KB CONFIG.SYS, and a drive of 10,000 files.

Each figure is the median wall time of bootpad --check --drive DRIVE over
--runs runs, less the median of as many runs of bootpad --version (the
process start, which every run pays).  Prints a Markdown table and, with
--doc, writes it between the check-bench marks of that file.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

BEGIN = "<!-- check-bench: written by `make bench` -->\n"
END = "<!-- /check-bench -->\n"


def big_config(size=64 * 1024):
    """A CONFIG.SYS of about size bytes: menus, drivers, values, comments."""
    head = ["[MENU]", "MENUITEM=FULL", "MENUITEM=PLAIN", "MENUDEFAULT=FULL,5",
            "[COMMON]", "DEVICE=C:\\DOS\\HIMEM.SYS", "DOS=HIGH", "[FULL]",
            "DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "DOS=UMB"]
    body = ["DEVICEHIGH=C:\\DOS\\ANSI.SYS", "REM a comment line of the kind old files are full of",
            "DEVICE=C:\\DRIVERS\\D%04d.SYS /X", "FILES=40", "BUFFERS=20,0", "; another comment"]
    lines, n = list(head), 0
    while sum(len(l) + 2 for l in lines) < size - 200:
        lines.append(body[n % len(body)].replace("%04d", "%04d" % (n % 500)))
        n += 1
    lines += ["[PLAIN]", "DEVICEHIGH=C:\\DOS\\ANSI.SYS", "SHELL=C:\\COMMAND.COM /P"]
    return ("\r\n".join(lines) + "\r\n").encode()


def distinct_config(size=64 * 1024):
    """The same shape with no two lines alike, as bench_dos.cpp makes it."""
    head = ["[MENU]", "MENUITEM=FULL", "MENUITEM=PLAIN", "[COMMON]", "DEVICE=C:\\DOS\\HIMEM.SYS",
            "DOS=HIGH", "[FULL]", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "DOS=UMB"]
    lines, n = list(head), 0
    while sum(len(l) + 2 for l in lines) < size - 100:
        k = n // 6
        lines.append(["DEVICEHIGH=C:\\DRIVERS\\H%04d.SYS /L:1" % k,
                      "REM comment %d, of the kind old files are full of" % k,
                      "DEVICE=C:\\DRIVERS\\D%04d.SYS /X:%d" % (k, k % 7),
                      "FILES=%d" % (8 + k % 200), "BUFFERS=%d,%d" % (10 + k % 80, k % 8),
                      "; another comment, number %d" % k][n % 6])
        n += 1
    lines += ["[PLAIN]", "SHELL=C:\\COMMAND.COM /P"]
    return ("\r\n".join(lines) + "\r\n").encode()


def make_drives(root, sample):
    config = os.path.join(root, "config-drive")
    shutil.copytree(sample, config)
    for name in ["DOS/ANSI.SYS"]:
        open(os.path.join(config, name), "wb").write(b"placeholder\r\n")
    os.makedirs(os.path.join(config, "DRIVERS"))
    for n in range(500):
        open(os.path.join(config, "DRIVERS", "D%04d.SYS" % n), "wb").write(b"x")
    with open(os.path.join(config, "CONFIG.SYS"), "wb") as f:
        f.write(big_config())
    distinct = os.path.join(root, "distinct-drive")
    shutil.copytree(sample, distinct)
    os.makedirs(os.path.join(distinct, "DRIVERS"))
    for n in range(500):
        for kind in "DH":
            open(os.path.join(distinct, "DRIVERS", "%s%04d.SYS" % (kind, n)), "wb").write(b"x")
    with open(os.path.join(distinct, "CONFIG.SYS"), "wb") as f:
        f.write(distinct_config())
    files = os.path.join(root, "files-drive")
    shutil.copytree(sample, files)
    # 10,000 files: most in the folders the PATH and the drivers name.
    for folder, count in (("DOS", 5000), ("WINDOWS", 3000), ("UTILS", 1990)):
        for n in range(count):
            open(os.path.join(files, folder, "F%05d.TXT" % n), "wb").close()
    return config, distinct, files


def timed(argv, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def write_into(path, text):
    with open(path) as f:
        doc = f.read()
    begin, end = doc.find(BEGIN), doc.find(END)
    if begin < 0 or end < begin:
        doc = doc.rstrip("\n") + "\n\n" + BEGIN + text + END
    else:
        doc = doc[:begin] + BEGIN + text + doc[end:]
    with open(path, "w") as f:
        f.write(doc)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bootpad")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--doc")
    args = parser.parse_args()
    bootpad = os.path.abspath(args.bootpad)
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "drive-c")
    with tempfile.TemporaryDirectory(prefix="bootpad-check-bench-") as root:
        config, distinct, files = make_drives(root, sample)
        base = timed([bootpad, "--version"], args.runs)
        rows = []
        lines = big_config().count(b"\n")
        for label, drive in (("a 64 KB CONFIG.SYS (%s lines, two menu configurations)"
                              % format(lines, ","), config),
                             ("a 64 KB CONFIG.SYS with no two lines alike (%s lines)"
                              % format(distinct_config().count(b"\n"), ","), distinct),
                             ("the sample's four files on a drive of 10,000 files", files)):
            status = subprocess.run([bootpad, "--check", "--drive", drive],
                                    stdout=subprocess.DEVNULL).returncode
            if status not in (0, 1):
                raise SystemExit("check_bench: bootpad --check ended with %d" % status)
            rows.append((label, (timed([bootpad, "--check", "--drive", drive], args.runs) - base) * 1000))
    text = ("| bootpad --check | ms (median of %d, less the process start) | goal |\n"
            "|---|---:|---|\n" % args.runs)
    for label, ms in rows:
        text += "| %s | %.1f | under 100 |\n" % (label, ms)
    print(text, end="")
    if args.doc:
        write_into(args.doc, text)


if __name__ == "__main__":
    main()
