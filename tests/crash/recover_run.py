#!/usr/bin/env python3
"""The next start after every kill: each session of the kill harness
(kill_run.py) is killed before one file-changing call, and then bootpad is
started again on the drive the kill left.  It must finish the dead run as
that run's exit would have, then start as usual:

  - every question " Save Changes? " is answered as the session's way out
    answers it (keep: Yes; give-back: No; mixed: Yes for CONFIG.SYS, No for
    AUTOEXEC.BAT); the report box is passed with a key; then Alt-Q;
  - a file whose text at the kill was its original stays so;
  - a changed file answered Yes keeps the text the kill left, with its
    original as its .baz; answered No it is its original again;
  - no snapshot, no run record (bootpad.run, bootpad.new, bootpad.bad) and
    no other .baz is left; an image stays clean.

For one kill point in every --twice, the next start is itself killed twice
in a row, each time before a call drawn from the calls a clean next start
makes on a copy of the drive; after each of those kills the drive is judged
as the harness judges it mid-session, and only the third start is clean.

Usage: recover_run.py BOOTPAD SHIM [--twice N] [kill_run.py options]
"""

import os
import random
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kill_run  # noqa: E402
from kill_run import GAP, NAMES, BACKUPS, SNAPSHOT, ptyharness  # noqa: E402

RECORDS = ("bootpad.run", "bootpad.new", "bootpad.bad")
ANSWERS = {
    "keep": {"CONFIG.SYS": "enter", "AUTOEXEC.BAT": "enter"},
    "give-back": {"CONFIG.SYS": "esc", "AUTOEXEC.BAT": "esc"},
    "mixed": {"CONFIG.SYS": "enter", "AUTOEXEC.BAT": "esc"},
}
TWICE = 4
FSINFO_HINT = re.compile(r"Free cluster summary wrong \(\d+ vs\. really \d+\)|Auto-correcting\.")


def next_start(case, binary, env, log=None):
    """bootpad started again: the dead run's questions answered, its report
    passed, then Alt-Q once it has started as usual.  Gives the exit status
    and the number of calls made by then (with a log)."""
    session = ptyharness.Session(case.argv(binary), cwd=case.root, env=ptyharness.environment(env))
    session.settle(quiet=GAP, limit=3, first=2)
    deadline = time.perf_counter() + 15
    answered = set()
    while session.alive() and time.perf_counter() < deadline:
        if "Save Changes?" in session.screen.text(4):
            asked = session.screen.text(5).upper()
            name = next((n for n in NAMES if n in asked), None)
            # A box already answered stays on the screen until the next
            # file's text is drawn behind the next one.
            if name in answered:
                session.read(0.02)
                continue
            answered.add(name)
            session.send(ANSWERS[case.way][name] if name else "esc")
        elif "did not end" in session.screen.text(6):
            if "report" in answered:
                session.read(0.02)
                continue
            answered.add("report")
            session.send("enter")
        elif "F1 AutoExec" in session.screen.text(24) and "autoexec.bat" in session.screen.text(0):
            # Started as usual: AUTOEXEC.BAT on the screen, no box over it.
            break
        else:
            session.read(0.02)
            continue
        session.settle(quiet=GAP, limit=3, first=GAP)
    calls = None
    if log is not None and os.path.exists(log):
        with open(log) as f:
            calls = sum(1 for line in f if not line.startswith("- "))
    if session.alive():
        session.send(b"\x1bq")
    return session.finish(limit=10), calls


def copy_of(case):
    """The case on a copy of its drive, in a folder of its own."""
    folder = tempfile.mkdtemp(prefix="copy-", dir=os.path.dirname(case.folder))
    os.rmdir(folder)
    shutil.copytree(case.folder, folder)
    clone = object.__new__(type(case))
    clone.__dict__.update(case.__dict__)
    clone.folder = folder
    clone.root = os.path.join(folder, "c")
    clone.image = os.path.join(folder, "c.img") if case.image else None
    return clone


def start_calls(case, binary, env):
    """How many calls a clean next start makes up to where it starts as usual."""
    clone = copy_of(case)
    try:
        log = os.path.join(clone.folder, "calls.log")
        _, calls = next_start(clone, binary, dict(env, BOOTPAD_KILL_LOG=log), log)
        return calls or 0
    finally:
        shutil.rmtree(clone.folder, ignore_errors=True)


def judge_finished(case, at_kill):
    """What differs from what the dead run's exit would have left."""
    files = case.contents()
    problems = []
    for name in NAMES:
        original = case.originals[name]
        left = at_kill.get(name.lower())
        now = files.get(name.lower())
        backup = files.get(BACKUPS[name])
        if left == original or left is None:
            wanted, wanted_backup = original, (original if backup is not None else None)
        elif ANSWERS[case.way][name] == "enter":
            wanted, wanted_backup = left, original
        else:
            wanted, wanted_backup = original, None
        if now != wanted:
            problems.append("%s is not what the exit would have left (%s)"
                            % (name, "missing" if now is None else "%d bytes" % len(now)))
        if backup != wanted_backup:
            problems.append("%s is not what the exit would have left" % BACKUPS[name])
    for name in files:
        if SNAPSHOT.fullmatch(name) or name in RECORDS:
            problems.append("%s left over" % name)
        elif name.endswith(".baz") and name not in BACKUPS.values():
            problems.append("%s left over" % name)
    # FAT32's count of free clusters is a hint, which the kill harness
    # judges mid-session already; here only what the next start did counts.
    return problems + ["fsck.fat: " + line for line in case.fsck() if not FSINFO_HINT.fullmatch(line.strip())]


def after_kill(case, binary, kill_at, env):
    at_kill = case.contents()
    problems = []
    if (kill_at - 1) % TWICE == 0:
        chance = random.Random(kill_at * 7919 + len(case.folder))
        for attempt in range(2):
            calls = start_calls(case, binary, env)
            if calls == 0:
                break
            point = chance.randint(1, calls)
            status, _ = next_start(case, binary, dict(env, BOOTPAD_KILL_AT=str(point)))
            problems += ["next start %d, killed before call %d of %d: %s" % (attempt + 1, point, calls, p)
                         for p in case.judge()]
    status, _ = next_start(case, binary, env)
    if status is None or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 1:
        problems.append("the next start ended with status %r" % status)
    return problems + ["after the next start: " + p for p in judge_finished(case, at_kill)]


def main(argv):
    global TWICE
    if "--twice" in argv:
        at = argv.index("--twice")
        TWICE = max(1, int(argv[at + 1]))
        del argv[at:at + 2]
    kill_run.after_kill = after_kill
    return kill_run.main(argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
