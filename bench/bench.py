#!/usr/bin/env python3
"""bootpad beside nano, micro and vim on one 80x25 pty, with the same files.

Figures, never pass/fail: start-up to the first complete screen (net of what
/bin/echo costs in the same harness), bytes sent to the terminal for the first
screen and for single keys, peak resident memory, and the Open File dialog
on a folder of 4,681 files.  Prints a Markdown table with bootpad's ratio to
each peer, then bootpad's start-up and file-switch times on a FAT32 disk
image (bootpad --image) beside the same files in a drive folder.

Usage: bench.py BOOTPAD [--runs N] [--output FILE] [--doc FILE]
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptyharness  # noqa: E402

# Every line of the test file carries its own number after "Key" or "Sect",
# so the first number on the emulated screen tells how far a view moved.
LINE_TAG = re.compile(rb'(?:Key|Sect)(\d{4})')
DIALOG_FILES = 4681   # 4,681 entries of 14 bytes fill a 64 KB block
BIG_FOLDER = 100000   # a download folder's worth of long names
AHEAD_KEYS = 100      # PgDn typed ahead in one burst

CONFIG_SYS = (
    "DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
    "DEVICE=C:\\DOS\\EMM386.EXE NOEMS\r\n"
    "BUFFERS=20\r\n"
    "FILES=40\r\n"
    "DOS=HIGH,UMB\r\n"
    "rem DEVICEHIGH=C:\\DOS\\SETVER.EXE\r\n"
    "LASTDRIVE=E\r\n"
    "STACKS=9,256\r\n"
    "SHELL=C:\\COMMAND.COM C:\\ /E:512 /P\r\n")


def win_ini(size=60 * 1024):
    """About size bytes of WIN.INI: sections of key=value lines, all under
    78 columns, CR LF, no tabs or trailing blanks."""
    lines = []
    total = 0
    number = 1
    while total < size - 80:
        if number % 24 == 2:
            line = "[Sect%04d]" % number
        else:
            line = "Key%04d=value %s" % (number, "x" * (5 + number * 7 % 40))
        lines.append(line)
        total += len(line) + 2
        number += 1
    return "\r\n".join(lines) + "\r\n"


def make_drive(root):
    os.makedirs(root)
    with open(os.path.join(root, "CONFIG.SYS"), "w", newline="") as f:
        f.write(CONFIG_SYS)
    with open(os.path.join(root, "AUTOEXEC.BAT"), "w", newline="") as f:
        f.write("@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\n")
    with open(os.path.join(root, "WIN.INI"), "w", newline="") as f:
        f.write(win_ini())


class Editor:
    def __init__(self, name, argv, env=None, typing=b""):
        # typing: what puts the program into a state where keys type text
        self.name, self.argv, self.env, self.typing = name, argv, env, typing

    def command(self, path):
        return self.argv + [path]


def editors(bootpad, scratch):
    found = [Editor("bootpad", [bootpad])]
    micro_home = os.path.join(scratch, "micro-config")
    os.makedirs(micro_home, exist_ok=True)
    peers = [
        Editor("nano", ["nano", "--ignorercfiles"]),
        Editor("micro", ["micro"], {"MICRO_CONFIG_HOME": micro_home}),
        # -N: without it vim -u NONE is vi-compatible, where cursor keys do not
        # work in insert mode and CR LF lines show as ^M.
        Editor("vim", ["vim", "-u", "NONE", "-N", "-i", "NONE", "-n"], typing=b"i"),
    ]
    for editor in peers:
        if shutil.which(editor.argv[0]):
            found.append(editor)
        else:
            print("bench: %s is not installed; left out" % editor.argv[0], file=sys.stderr)
    return found


def fresh_drive(scratch, template):
    """A private copy per run: bootpad leaves snapshots when it is killed."""
    folder = tempfile.mkdtemp(dir=scratch)
    drive = os.path.join(folder, "c")
    shutil.copytree(template, drive)
    return drive


# A line of each file that every editor shows on its first screen: the
# first screen is not complete before it is there (a program busy for a
# moment mid-way, on a loaded machine, would otherwise look finished).
FIRST_SCREEN_TEXT = {"CONFIG.SYS": "BUFFERS=20", "WIN.INI": "Key0003="}


def first_screen(session, shown=None):
    """The first screen is complete when `shown` is on it (if given) and the
    program has then fallen quiet for 300 ms.  Gives its bytes and seconds."""
    got, last = bytearray(), None
    deadline = session.started + 10
    while shown and not session.closed and not any(shown in line for line in session.screen.lines()):
        left = deadline - time.perf_counter()
        if left <= 0:
            break
        data = session.read(left)
        if data:
            got += data
            last = time.perf_counter()
    data, after = session.settle(quiet=0.3, limit=10, first=0.3 if last else None)
    last = after or last
    return bytes(got) + data, (last - session.started) if last else float("nan")


def one_start(argv, cwd, env, shown):
    session = ptyharness.Session(argv, cwd=cwd, env=env)
    data, seconds = first_screen(session, shown)
    session.signal(signal.SIGKILL)
    session.finish()
    return seconds, len(data)


def tidy(folder, names):
    """Removes what a killed run left in folder (names: what was there)."""
    for name in set(os.listdir(folder)) - names:
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            os.unlink(path)


def start_up(argv, cwd, env, runs, shown):
    """Median milliseconds from fork to the last byte of the first screen, net
    of /bin/echo in the same harness, measured run by run beside it so that
    the load of the machine weighs on both alike; the median floor; and the
    first screen's bytes.  What a killed run leaves in cwd is removed before
    the next, so every run starts from the same folder."""
    times, floors, sizes = [], [], []
    names = set(os.listdir(cwd))
    for _ in range(runs):
        floors.append(one_start(["/bin/echo", "ready"], cwd, env, "ready")[0])
        seconds, size = one_start(argv, cwd, env, shown)
        times.append(seconds)
        sizes.append(size)
        tidy(cwd, names)
    return ((statistics.median(times) - statistics.median(floors)) * 1000,
            statistics.median(floors) * 1000, statistics.median(sizes))


def big_folder(scratch, template, count):
    """The start-up files beside count empty files of long lower-case names:
    a folder the size of a download directory."""
    drive = fresh_drive(scratch, template)
    for number in range(count):
        open(os.path.join(drive, "long file name %06d.text" % number), "w").close()
    return drive


# How each program is left at once, with nothing changed.
QUIT_KEYS = {"bootpad": "altq", "nano": b"\x18", "micro": b"\x11", "vim": b":q!\r"}


def instructions(editor, drive, env, shown):
    """Instructions the program runs from exec to its end, starting on the
    file and quitting once its first screen is out, counted by callgrind
    (its own and its libraries', not the kernel's).  None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    log = os.path.join(drive, "..", "callgrind.log")
    argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
            "--log-file=" + log] + editor.command("CONFIG.SYS")
    session = ptyharness.Session(argv, cwd=drive, env=env)
    first_screen(session, shown)
    session.send(QUIT_KEYS[editor.name])
    status = session.finish(limit=20)
    with open(log) as f:
        match = re.search(r"Collected : (\d+)", f.read())
    if status is None or not match:
        return None
    return int(match.group(1)) / 1e6


def top_line(screen):
    """The number of the first file line shown on the screen (0 if none)."""
    for text in screen.lines():
        match = LINE_TAG.search(text.encode())
        if match:
            return int(match.group(1))
    return 0


def key_session(editor, drive, env, dump=None):
    """Bytes for the first screen and for single keys on the 60 KB file, and
    the program's peak memory.  With dump, each key's bytes go to a log."""
    figures = {}
    steps = []
    session = ptyharness.Session(editor.command("WIN.INI"), cwd=drive, env=env)

    def press(name, quiet=0.15):
        data = session.key(name, quiet)[0]
        steps.append((name, data))
        return data

    data, _ = first_screen(session, FIRST_SCREEN_TEXT["WIN.INI"])
    steps.append(("start", data))
    figures["screen"] = len(data)
    if editor.typing:
        press(editor.typing)
    for _ in range(10):         # into the value, clear of the line's number
        press("right")
    figures["type1"] = len(press("x"))
    figures["type"] = len(press("y"))
    figures["down"] = len(press("down"))
    # Down until the view moves: that Down scrolled.
    figures["scroll"] = float("nan")
    top = top_line(session.screen)
    for _ in range(40):
        data = press("down")
        if top_line(session.screen) != top:
            figures["scroll"] = len(data)
            break
    top = top_line(session.screen)
    data = press("pgdn", quiet=0.3)
    moved = top_line(session.screen) - top
    figures["pgdn"] = len(data) / moved if moved > 0 else float("nan")
    figures["pgdn_lines"] = moved
    # A hundred PgDn arriving at once, as a held key over a slow line builds
    # them up: more than the file has pages, so every program ends at its end.
    data, seconds = session.key(ptyharness.KEYS["pgdn"] * AHEAD_KEYS, quiet=0.5)
    steps.append(("pgdn x%d" % AHEAD_KEYS, data))
    figures["ahead_bytes"] = len(data)
    figures["ahead_ms"] = seconds * 1000
    figures["peak"] = session.peak_kib() / 1024.0
    session.signal(signal.SIGKILL)
    session.finish()
    if dump:
        with open(os.path.join(dump, editor.name + ".log"), "w") as f:
            for name, data in steps:
                f.write("%s %d %r\n" % (name, len(data), data))
    return figures


def dialog_session(bootpad, scratch, env, files):
    """bootpad's Open File dialog on a folder of `files` files: seconds to open
    it, and seconds and bytes per Down at the bottom edge of the file pane."""
    drive = os.path.join(tempfile.mkdtemp(dir=scratch), "c")
    make_drive(drive)
    for number in range(files - 3):
        open(os.path.join(drive, "F%07d.TXT" % number), "w").close()
    session = ptyharness.Session([bootpad, "CONFIG.SYS"], cwd=drive, env=env)
    first_screen(session, FIRST_SCREEN_TEXT["CONFIG.SYS"])
    data, open_seconds = session.key("f3", quiet=0.3)
    for _ in range(3):
        session.key("tab")
    for _ in range(8):          # down to the pane's last visible row
        session.key("down")
    times, sizes = [], []
    for _ in range(20):
        data, seconds = session.key("down")
        times.append(seconds)
        sizes.append(len(data))
    session.signal(signal.SIGKILL)
    session.finish()
    return open_seconds, statistics.median(times), statistics.median(sizes)


def fat32_image(scratch, template, size):
    """A sparse FAT32 image of size (truncate's form) holding the template
    drive's files."""
    image = os.path.join(tempfile.mkdtemp(dir=scratch), "dos.img")
    subprocess.run(["truncate", "-s", size, image], check=True)
    subprocess.run(["mkfs.fat", "-F", "32", image], check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null")
    for name in sorted(os.listdir(template)):
        subprocess.run(["mcopy", "-i", image, os.path.join(template, name), "::/" + name],
                       check=True, env=env)
    return image


def switch_times(argv, cwd, env, switches):
    """Median seconds of F2 and F1 in turn after one typed character each:
    the write-back of one file and the load of the other."""
    session = ptyharness.Session(argv, cwd=cwd, env=env)
    first_screen(session)
    times = []
    for number in range(switches):
        session.key("x")
        _, seconds = session.key("f2" if number % 2 == 0 else "f1", quiet=0.2)
        times.append(seconds)
    session.signal(signal.SIGKILL)
    session.finish()
    return statistics.median(times)


def image_session(bootpad, scratch, template, env, runs, image_size, switches):
    """Start-up and file switch on a drive folder and on a FAT32 image."""
    if not (shutil.which("mkfs.fat") and shutil.which("mcopy")):
        return "Disk image figures left out: mkfs.fat (dosfstools) and mcopy (mtools) are needed."
    rows = []
    for label, make in (("drive folder", lambda: ([bootpad], fresh_drive(scratch, template))),
                        ("FAT32 image, %s" % image_size,
                         lambda: ([bootpad, "--image", fat32_image(scratch, template, image_size)], scratch))):
        argv, cwd = make()
        start, _, _ = start_up(argv + ["CONFIG.SYS"], cwd, env, runs, FIRST_SCREEN_TEXT["CONFIG.SYS"])
        argv, cwd = make()
        switch = switch_times(argv, cwd, env, switches) * 1000
        rows.append("| %s | %.2f | %.2f |" % (label, start, switch))
    return "\n".join(["| bootpad on | start-up, CONFIG.SYS (ms, net) | file switch with write-back (ms) |",
                      "|---|---|---|"] + rows)


def ratio(mine, theirs):
    if not theirs or theirs != theirs or mine != mine:
        return "-"
    return "%.2f" % (mine / theirs)


def table(results, names, rows):
    heads = ["figure"] + names + ["bootpad/" + n for n in names[1:]]
    lines = ["| " + " | ".join(heads) + " |", "|---" * len(heads) + "|"]
    for key, label, form in rows:
        values = [results[n][key] for n in names]
        cells = [(form % v) if v == v else "-" for v in values]
        ratios = [ratio(values[0], v) for v in values[1:]]
        lines.append("| " + " | ".join([label] + cells + ratios) + " |")
    return "\n".join(lines)


DOC_BEGIN = "<!-- figures written by make bench -->"
DOC_END = "<!-- end of the figures -->"


def update_doc(path, text):
    """The one table of figures lives between two marks of the document."""
    with open(path) as f:
        doc = f.read()
    begin, end = doc.find(DOC_BEGIN), doc.find(DOC_END)
    if begin < 0 or end < begin:
        raise SystemExit("bench: %s has no %s ... %s marks" % (path, DOC_BEGIN, DOC_END))
    doc = doc[:begin + len(DOC_BEGIN)] + "\n" + text + "\n" + doc[end:]
    with open(path, "w") as f:
        f.write(doc)


ROWS = [
    ("start_small", "start-up, CONFIG.SYS (ms, net)", "%.2f"),
    ("start_large", "start-up, 60 KB WIN.INI (ms, net)", "%.2f"),
    ("start_big", "start-up, CONFIG.SYS in a folder of {big} files (ms, net)", "%.2f"),
    ("screen_small", "first screen, CONFIG.SYS (bytes)", "%d"),
    ("screen", "first screen, 60 KB WIN.INI (bytes)", "%d"),
    ("type1", "first character typed (bytes)", "%d"),
    ("type", "next character typed (bytes)", "%d"),
    ("down", "Down, no scroll (bytes)", "%d"),
    ("scroll", "Down that scrolls (bytes)", "%d"),
    ("pgdn", "PgDn (bytes per line moved)", "%.1f"),
    ("pgdn_lines", "PgDn (lines moved)", "%d"),
    ("ahead_bytes", "{ahead} PgDn typed ahead (bytes)", "%d"),
    ("ahead_ms", "{ahead} PgDn typed ahead (ms to the last byte)", "%.1f"),
    ("instructions", "start on CONFIG.SYS and quit (million instructions)", "%.2f"),
    ("peak", "peak resident memory (MB)", "%.1f"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bootpad")
    parser.add_argument("--runs", type=int, default=15, help="start-ups per figure")
    parser.add_argument("--output", help="also write the report to this file")
    parser.add_argument("--doc", help="put the report between the figure marks of this "
                        "Markdown file (docs/bench.md), in place of the last one")
    parser.add_argument("--dump", help="write each program's bytes per key into this folder")
    parser.add_argument("--only", help="comma-separated programs to measure (default all)")
    parser.add_argument("--no-dialog", action="store_true", help="leave out the dialog figures")
    parser.add_argument("--no-image", action="store_true", help="leave out the disk image figures")
    parser.add_argument("--smoke", action="store_true",
                        help="bootpad alone on small inputs, once each: checks that every "
                        "figure can be taken (fails on a missing one), times nothing")
    options = parser.parse_args()
    bootpad = os.path.abspath(options.bootpad)
    env = ptyharness.environment()
    runs, big, dialog_files, image_size, switches = options.runs, BIG_FOLDER, DIALOG_FILES, "600M", 10
    if options.smoke:
        runs, big, dialog_files, image_size, switches = 1, 50, 50, "40M", 2
        options.only = "bootpad"
    scratch = tempfile.mkdtemp(prefix="bootpad-bench-")
    try:
        template = os.path.join(scratch, "template")
        make_drive(template)
        floors = []
        results = {}
        chosen = editors(bootpad, scratch)
        if options.only:
            chosen = [e for e in chosen if e.name in options.only.split(",")]
        if options.dump:
            os.makedirs(options.dump, exist_ok=True)
        big_drive = big_folder(scratch, template, big)
        for editor in chosen:
            editor_env = dict(env, **(editor.env or {}))
            figures = {}
            for label, path, drive in (("small", "CONFIG.SYS", fresh_drive(scratch, template)),
                                       ("large", "WIN.INI", fresh_drive(scratch, template)),
                                       ("big", "CONFIG.SYS", big_drive)):
                net, floor, size = start_up(editor.command(path), drive, editor_env, runs,
                                            FIRST_SCREEN_TEXT[path])
                figures["start_" + label] = net
                if label == "small":
                    figures["screen_small"] = size
                floors.append(floor)
            figures.update(key_session(editor, fresh_drive(scratch, template), editor_env,
                                       options.dump))
            count = instructions(editor, fresh_drive(scratch, template), editor_env,
                                 FIRST_SCREEN_TEXT["CONFIG.SYS"])
            figures["instructions"] = float("nan") if count is None else count
            results[editor.name] = figures
        names = [e.name for e in chosen]
        rows = [(key, label.format(big="{:,}".format(big), ahead=AHEAD_KEYS), form)
                for key, label, form in ROWS]
        report = [
            "bootpad %s beside %s; 80x25 pty, TERM=%s, %s; %d start-ups each, medians."
            % (options.bootpad, ", ".join(names[1:]) or "no peers", env["TERM"], env["LANG"], runs),
            "/bin/echo floor in this harness: %.2f ms (median; each start-up figure is net of "
            "the floor measured run by run beside it)." % statistics.median(floors), "",
            table(results, names, rows), ""]
        if not options.no_dialog and chosen and chosen[0].name == "bootpad":
            open_seconds, down_seconds, down_bytes = dialog_session(bootpad, scratch, env, dialog_files)
            report.append("Open File dialog on a folder of %d files (bootpad): opening %.1f ms; "
                          "Down at the edge of the file pane %.2f ms and %d bytes."
                          % (dialog_files, open_seconds * 1000, down_seconds * 1000, down_bytes))
        if not options.no_image and chosen and chosen[0].name == "bootpad":
            report += ["", image_session(bootpad, scratch, template, env, runs, image_size, switches)]
        text = "\n".join(report)
        print(text)
        if options.smoke:
            missing = [label for key, label, _ in rows
                       if results.get("bootpad", {}).get(key) != results.get("bootpad", {}).get(key)
                       and (key != "instructions" or shutil.which("valgrind"))]
            if "bootpad" not in results or missing:
                raise SystemExit("bench: no figure for: %s" % ", ".join(missing or ["bootpad"]))
        if options.output:
            with open(options.output, "w") as f:
                f.write(text + "\n")
        if options.doc:
            update_doc(options.doc, text)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
