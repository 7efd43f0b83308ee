#!/usr/bin/env python3
"""Kill before every call: bootpad is stopped with SIGKILL just before one
file-changing system call of a scripted session (through the preload shim
libkillshim.so, tests/crash/killshim.cpp), and the drive is judged as the
kill left it:

  - every file is one of its texts of the session (the original, or a text
    a write-back gave it), whole: never missing, empty, cut or mixed;
  - its original is in the file, in its .baz or in a snapshot ed~N.tmp;
  - on an image, fsck.fat -n finds nothing but lost clusters.

A session: bootpad starts without an argument (CONFIG.SYS, then
AUTOEXEC.BAT), types 'x', F2 (AUTOEXEC.BAT written back, CONFIG.SYS shown),
'y', F1 (CONFIG.SYS written back), 'z', then leaves one of three ways:
"keep" (Esc, Yes to both: each snapshot becomes a .baz), "give-back" (Alt-Q:
both get their snapshot's bytes back) or "mixed" (Esc, Yes to CONFIG.SYS,
No to AUTOEXEC.BAT).  Each session runs with texts of 100 B, 4 KB and 60 KB,
on a drive folder, on a folder whose two files have a second hard link
each (written into in place: there a kill may leave a file mixed, but only
while its original is in a snapshot in plain view), on FAT12, FAT16 and
FAT32 images, and on a FAT12 floppy whose root is crowded with 20 more
files (so a file's entry and its snapshot's lie in different sectors).

A clean run of each case counts its calls N (and must end exactly as the way
out says; on a folder, the order of its calls and syncs must leave nothing
a power cut could undo: see order_problems).  A full sweep (--all) then kills at each of 1..N: about 10,000
runs over the 54 cases, some 15 minutes of CPU.  So by default, as in `make
test` (ctest, fixed seed), each case is killed at --per-case points drawn
with the seed (printed; the same seed gives the same points), always
including its first and last call; `make measure-test` draws more points
with its own seed, and a different seed covers other points.

Reusable: another check can run after each kill, on the drive as the kill
left it, through the module's after_kill:

    import kill_run
    kill_run.after_kill = check    # check(case, binary, kill_at, env) -> [problems]
    sys.exit(kill_run.main())

case.argv(binary) starts bootpad on the case's drive, play(case, binary,
env) runs the session again, case.contents() reads every file of the drive
and case.judge() / case.judge_end() judge it mid-session or at the end.

Usage: kill_run.py BOOTPAD SHIM [--all] [--per-case N] [--seed S]
                   [--drives D,D] [--sizes S,S] [--ways W,W] [--workers N]
"""

import argparse
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fault"))
import scenario  # noqa: E402
import ptyharness  # noqa: E402

SIZES = {"100B": 100, "4KB": 4096, "60KB": 60 * 1024}
DRIVES = ("folder", "folder-linked", "fat12", "fat16", "fat32", "fat12-crowded")
# Files with a second hard link (NAME.LNK beside each): written into in
# place, where a kill part way may leave a mix, but only once the original
# is in a snapshot in plain view.
LINKED = "folder-linked"
WAYS = ("keep", "give-back", "mixed")
NAMES = ("CONFIG.SYS", "AUTOEXEC.BAT")
BACKUPS = {"CONFIG.SYS": "config.baz", "AUTOEXEC.BAT": "autoexec.baz"}
SNAPSHOT = re.compile(r"ed~\d+\.tmp", re.I)
# Image geometry: size, mkfs.fat options.
IMAGES = {
    "fat12": ("1440K", ["-F", "12"]),
    "fat12-crowded": ("1440K", ["-F", "12"]),
    "fat16": ("32M", ["-F", "16"]),
    "fat32": ("40M", ["-F", "32", "-s", "1"]),
}
CROWD = 20
# A kill between the writes of the FAT's copies (the last is written first):
# the first, which DOS and fsck go by, is as it was and whole, the other a
# step ahead.  Or between a change of the FAT and FAT32's free count
# (FSInfo), which is only a hint.
FAT_COPIES_BEHIND = re.compile(r"FATs differ but appear to be intact\.|Using first FAT\.|"
                               r"Free cluster summary wrong \(\d+ vs\. really \d+\)|Auto-correcting\.")
GAP = 0.05


def text_of(first, size):
    """A text of about size bytes in the form bootpad writes (CR LF, no tabs,
    no trailing blanks), every line told apart, so a mix of two texts or a
    cut shows."""
    lines = [first]
    n = 0
    while sum(len(line) + 2 for line in lines) < size:
        lines.append("rem %s line %05d %s" % (first[:8], n, "abcdefghij" * (4 if size > 200 else 1)))
        n += 1
    return ("\r\n".join(lines) + "\r\n").encode()


class Case:
    """One drive with its two files, for one way out and one text size."""

    def __init__(self, drive, size, way, folder):
        self.drive, self.size, self.way = drive, size, way
        self.folder = folder
        self.root = os.path.join(folder, "c")
        self.image = os.path.join(folder, "c.img") if drive in IMAGES else None
        bytes_ = SIZES[size]
        self.originals = {
            "CONFIG.SYS": text_of("DEVICE=C:\\DOS\\HIMEM.SYS", bytes_),
            "AUTOEXEC.BAT": text_of("@ECHO OFF", bytes_),
        }
        o = self.originals
        # Every text each file may hold during the session.
        self.texts = {
            "CONFIG.SYS": [o["CONFIG.SYS"], b"y" + o["CONFIG.SYS"]],
            "AUTOEXEC.BAT": [o["AUTOEXEC.BAT"], b"x" + o["AUTOEXEC.BAT"], b"zx" + o["AUTOEXEC.BAT"]],
        }
        self.final = {
            "keep": {"CONFIG.SYS": b"y" + o["CONFIG.SYS"], "AUTOEXEC.BAT": b"zx" + o["AUTOEXEC.BAT"],
                     "config.baz": o["CONFIG.SYS"], "autoexec.baz": o["AUTOEXEC.BAT"]},
            "give-back": dict(o),
            "mixed": {"CONFIG.SYS": b"y" + o["CONFIG.SYS"], "AUTOEXEC.BAT": o["AUTOEXEC.BAT"],
                      "config.baz": o["CONFIG.SYS"]},
        }[way]
        self.make()

    def make(self):
        if os.path.exists(self.folder):
            shutil.rmtree(self.folder)
        os.makedirs(self.root)
        files = dict(self.originals)
        if self.drive == "fat12-crowded":
            for i in range(CROWD):
                files["FILE%02d.TXT" % i] = b"crowd %d\r\n" % i
        order = list(NAMES) + sorted(n for n in files if n not in NAMES)
        for name in order:
            with open(os.path.join(self.root, name), "wb") as f:
                f.write(files[name])
        if self.drive == LINKED:
            for name in NAMES:
                os.link(os.path.join(self.root, name), os.path.join(self.root, self.link_of(name)))
        if not self.image:
            return
        size, options = IMAGES[self.drive]
        subprocess.run(["truncate", "-s", size, self.image], check=True)
        subprocess.run(["mkfs.fat", "--invariant"] + options + [self.image], check=True,
                       stdout=subprocess.DEVNULL)
        paths = [os.path.join(self.root, name) for name in order]
        subprocess.run(["mcopy", "-i", self.image] + paths + ["::/"], check=True, env=scenario.MTOOLS_ENV)
        for path in paths:
            os.remove(path)

    @staticmethod
    def link_of(name):
        return name.split(".")[0] + ".LNK"

    def visible_snapshot_holds(self, text):
        """Whether a snapshot not hidden (no hidden bit in its DOS
        attribute) holds text."""
        for name in os.listdir(self.root):
            if not SNAPSHOT.fullmatch(name) or scenario.read(os.path.join(self.root, name)) != text:
                continue
            try:
                value = os.getxattr(os.path.join(self.root, name), "user.DOSATTRIB")
            except OSError:
                value = b"0x20"
            if not int(value[2:], 16) & 0x02:
                return True
        return False

    def argv(self, binary):
        return [binary, "--image", self.image] if self.image else [binary]

    def contents(self):
        """Every file of the drive's root by its name in lower case."""
        found = {}
        if not self.image:
            for name in os.listdir(self.root):
                found[name.lower()] = scenario.read(os.path.join(self.root, name))
            return found
        listing = subprocess.run(["mdir", "-a", "-b", "-i", self.image, "::/"], env=scenario.MTOOLS_ENV,
                                 capture_output=True, text=True).stdout.split()
        out = os.path.join(self.folder, "out")
        os.makedirs(out, exist_ok=True)
        for path in listing:
            name = path.rstrip("/").split("/")[-1]
            local = os.path.join(out, name.lower())
            subprocess.run(["mcopy", "-n", "-o", "-i", self.image, "::/" + name, local],
                           env=scenario.MTOOLS_ENV, capture_output=True)
            found[name.lower()] = scenario.read(local)
        shutil.rmtree(out)
        return found

    def fsck(self):
        if not self.image:
            return []
        out = subprocess.run(["fsck.fat", "-n", self.image], capture_output=True, text=True)
        lines = (out.stdout + out.stderr).splitlines()
        return [line for line in lines if not scenario.FSCK_HARMLESS.fullmatch(line.strip())
                and not FAT_COPIES_BEHIND.fullmatch(line.strip())]

    def judge(self):
        """What is wrong with the drive as it stands mid-session."""
        problems = []
        files = self.contents()
        snapshots = [text for name, text in files.items() if SNAPSHOT.fullmatch(name)]
        for name in NAMES:
            text = files.get(name.lower())
            if text is None:
                problems.append("%s missing" % name)
            elif text not in self.texts[name] and not (
                    self.drive == LINKED and self.visible_snapshot_holds(self.originals[name])):
                problems.append("%s holds %d bytes that are no text of the session (%r...)"
                                % (name, len(text), text[:24]))
            if self.drive == LINKED and files.get(self.link_of(name).lower()) != text:
                problems.append("%s and its second link differ" % name)
            places = [text, files.get(BACKUPS[name])] + snapshots
            if self.originals[name] not in places:
                problems.append("the original of %s is nowhere" % name)
        return problems + ["fsck.fat: " + line for line in self.fsck()]

    def judge_end(self):
        """What differs from what the way out leaves."""
        files = self.contents()
        problems = []
        for name, text in self.final.items():
            if files.get(name.lower()) != text:
                problems.append("%s is not as the way out leaves it" % name)
        if self.drive == LINKED:
            for name in NAMES:
                if files.get(self.link_of(name).lower()) != files.get(name.lower()):
                    problems.append("%s and its second link differ" % name)
        for name in files:
            if SNAPSHOT.fullmatch(name) or (name.endswith(".baz") and name not in self.final):
                problems.append("%s left over" % name)
        return problems


def shim_env(shim, kill_at=None, log=None):
    env = {"LD_PRELOAD": shim, "ESCDELAY": "10"}
    if kill_at is not None:
        env["BOOTPAD_KILL_AT"] = str(kill_at)
    if log is not None:
        env["BOOTPAD_KILL_LOG"] = log
    return env


def wait_question(session, name, limit=5.0):
    """Until the " Save Changes? " box asks about name (or the program has
    gone): True when it does."""
    deadline = time.perf_counter() + limit
    while session.alive() and time.perf_counter() < deadline:
        if "Save Changes?" in session.screen.text(4) and name in session.screen.text(5).upper():
            return True
        session.read(0.02)
    return False


def play(case, binary, extra_env, limit=10.0):
    """The session of the case; gives its exit status (None when it had to be
    stopped) and everything it wrote to the terminal."""
    env = ptyharness.environment(extra_env)
    session = ptyharness.Session(case.argv(binary), cwd=case.root, env=env)
    session.settle(quiet=GAP, limit=3, first=2)
    edits = b"x\x1bOQy\x1bOPz"
    if case.way == "give-back":
        session.send(edits + b"\x1bq")
    else:
        session.send(edits)
        session.settle(quiet=GAP, limit=3, first=GAP)
        session.send("esc")
        answers = {"keep": ("enter", "enter"), "mixed": ("enter", "esc")}[case.way]
        for name, answer in zip(NAMES, answers):
            if not wait_question(session, name):
                break
            session.send(answer)
            # The box for the next file is drawn over this one.
            session.settle(quiet=GAP, limit=3, first=GAP)
    status = session.finish(limit=limit)
    return status, session.output.decode("utf-8", "replace")


def order_problems(lines, root):
    """What a power cut could undo, told from the calls of a clean run on a
    folder (the log marks each fsync): a snapshot must be synced, and its
    folder, before its file first changes; a new text synced before it is
    renamed over its file; every rename followed by a folder sync before
    the next change; a file written in place synced before its snapshot
    goes."""
    problems = []
    snapshots = {}        # path -> [bytes synced, entry synced]
    unsynced = set()      # files written since their last sync
    rename_unsynced = None
    originals = {os.path.join(root, name) for name in NAMES}
    for line in lines:
        number, call, *args = line.split(" ")
        if call == "sync":
            if args[0] == root:
                rename_unsynced = None
                for state in snapshots.values():
                    state[1] = True
            else:
                unsynced.discard(args[0])
                if args[0] in snapshots:
                    snapshots[args[0]][0] = True
            continue
        if rename_unsynced:
            problems.append("%s: no folder sync after it before call %s" % (rename_unsynced, number))
            rename_unsynced = None
        path = args[0] if args else ""
        name = os.path.basename(path)
        changes_file = (call in ("write", "pwrite", "ftruncate") and path in originals) or \
            (call == "rename" and len(args) > 1 and args[1] in originals)
        if changes_file:
            for snapshot, (data, entry) in snapshots.items():
                if not (data and entry):
                    problems.append("call %s changes %s before %s is on the disk"
                                    % (number, os.path.basename(path if call != "rename" else args[1]),
                                       os.path.basename(snapshot)))
        if call == "rename" and name == "ed~new.tmp" and path in unsynced:
            problems.append("call %s renames ed~new.tmp before it is synced" % number)
        if call == "unlink" and SNAPSHOT.fullmatch(name):
            for other in sorted(unsynced & originals):
                problems.append("call %s deletes %s before %s is synced"
                                % (number, name, os.path.basename(other)))
            snapshots.pop(path, None)
        if call == "open" and SNAPSHOT.fullmatch(name):
            snapshots[path] = [False, False]
        if call in ("write", "pwrite", "ftruncate"):
            unsynced.add(path)
            if path in snapshots:
                snapshots[path][0] = False
        if call == "rename":
            rename_unsynced = "call %s (rename %s %s)" % (number, name, os.path.basename(args[1]))
            if path in snapshots:
                snapshots[args[1]] = snapshots.pop(path)
    if rename_unsynced:
        problems.append("%s: no folder sync after it" % rename_unsynced)
    return problems


def count_calls(case, binary, shim):
    """The calls of a clean run of the case, and what is wrong with its end."""
    log = os.path.join(case.folder, "calls.log")
    status, _ = play(case, binary, shim_env(shim, log=log))
    with open(log) as f:
        lines = [line.rstrip("\n") for line in f]
    os.remove(log)
    counted = [line for line in lines if not line.startswith("- ")]
    problems = case.judge_end()
    if not case.image:
        problems += order_problems(lines, case.root)
    if status is None or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 1:
        problems.append("the clean run ended with status %r" % status)
    return len(counted), lines, problems


# Set by a caller that wants more done after each kill (the next start, for
# instance): after_kill(case, binary, kill_at, env) -> list of problems.
after_kill = None


def kill_case(job):
    binary, shim, drive, size, way, kill_at, scratch = job
    folder = tempfile.mkdtemp(prefix="kill-", dir=scratch)
    try:
        case = Case(drive, size, way, folder)
        status, _ = play(case, binary, shim_env(shim, kill_at=kill_at))
        problems = []
        killed = status is not None and os.WIFSIGNALED(status)
        if not killed:
            problems.append("not killed (status %r)" % status)
        problems += case.judge()
        if after_kill is not None:
            problems += after_kill(case, binary, kill_at, shim_env(shim))
        return drive, size, way, kill_at, problems
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def count_case(job):
    binary, shim, drive, size, way, scratch = job
    folder = tempfile.mkdtemp(prefix="count-", dir=scratch)
    try:
        case = Case(drive, size, way, folder)
        calls, lines, problems = count_calls(case, binary, shim)
        return drive, size, way, calls, lines, problems
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def points(calls, per_case, chance):
    if per_case <= 0 or per_case >= calls:
        return list(range(1, calls + 1))
    middle = chance.sample(range(2, calls), max(0, min(per_case - 2, calls - 2)))
    return sorted({1, calls, *middle})


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bootpad")
    parser.add_argument("shim")
    parser.add_argument("--all", action="store_true", help="kill at every call of every case")
    parser.add_argument("--per-case", type=int, default=4)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--drives", default=",".join(DRIVES))
    parser.add_argument("--sizes", default=",".join(SIZES))
    parser.add_argument("--ways", default=",".join(WAYS))
    parser.add_argument("--workers", type=int, default=min(8, max(2, os.cpu_count() or 2)))
    parser.add_argument("--log", help="write the calls of each clean run to this file")
    options = parser.parse_args(argv)
    seed = options.seed if options.seed is not None else int(time.time()) % 100000
    binary = os.path.abspath(options.bootpad)
    shim = os.path.abspath(options.shim)
    started = time.time()
    scratch = tempfile.mkdtemp(prefix="bootpad-kill-")
    try:
        combos = [(d, s, w) for d in options.drives.split(",") for s in options.sizes.split(",")
                  for w in options.ways.split(",")]
        with multiprocessing.Pool(options.workers) as pool:
            counted = pool.map(count_case, [(binary, shim, d, s, w, scratch) for d, s, w in combos])
            failures = 0
            jobs = []
            chance = random.Random(seed)
            log = open(options.log, "w") if options.log else None
            for drive, size, way, calls, lines, problems in counted:
                if log:
                    log.write("== %s %s %s: %d calls\n%s\n" % (drive, size, way, calls, "\n".join(lines)))
                for problem in problems:
                    print("kill: FAILED clean run %s %s %s: %s" % (drive, size, way, problem))
                    failures += 1
                chosen = points(calls, 0 if options.all else options.per_case, chance)
                jobs += [(binary, shim, drive, size, way, k, scratch) for k in chosen]
            if log:
                log.close()
            results = pool.map(kill_case, jobs, chunksize=1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for drive, size, way, kill_at, problems in results:
        for problem in problems:
            print("kill: FAILED %s %s %s, killed before call %d: %s" % (drive, size, way, kill_at, problem))
        failures += bool(problems)
    total = sum(c[3] for c in counted)
    print("kill: seed %d; %d cases, %d calls in all, %d killed runs in %.0f s; failures: %d"
          % (seed, len(counted), total, len(results), time.time() - started, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
