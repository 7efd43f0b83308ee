#!/usr/bin/env python3
"""Crash safety: bootpad is killed (SIGKILL) at a random moment of a scripted
session, then started again on the same drive and left with Alt-Q.  In every
trial the original text of each file must still exist: in place, in a
snapshot ed~N.tmp left beside it, or in its .baz backup.

The keys of a session go out with no pause between them (but for the gap Esc
needs), so the moments drawn fall mostly inside the program's file work:
write-backs, loads, snapshots and the commit at exit.

With --image the drive is a FAT16 image (bootpad --image): after the kill
and again after the second run, fsck.fat -n must find the file system clean
or report only lost clusters, and the originals are looked for inside it.
With --format FMT (qcow2 ...) that image is converted to FMT, so bootpad
reaches it through qemu-nbd: qemu-img check must find it clean but for
leaked clusters, and no qemu-nbd may be left running after either run.

Prints the seed, the trials and the failures; exits 1 if any trial failed.

Usage: crash_run.py BOOTPAD [--trials N] [--seed S] [--workers N] [--image] [--format FMT]
"""

import argparse
import multiprocessing
import os
import random
import shutil
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fault"))
import scenario  # noqa: E402
import ptyharness  # noqa: E402

# Each way out as bursts of keys; Esc must stand alone for 25 ms to count as
# Esc and not as the start of an Alt key.
EDITS = [b"x\x1bOQy\x1bOPz\x1b[17~w"]   # x, F2, y, F1, z, F6, w
SESSIONS = {
    "esc-yes": EDITS + [b"\x1b", b"\r", b"\r", b"\r"],
    "esc-no": EDITS + [b"\x1b", b"\x1b", b"\x1b", b"\x1b"],
    "alt-q": EDITS + [b"\x1bq"],
}
GAP = 0.04


class KillingSession(ptyharness.Session):
    """A session that sends SIGKILL once its moment has come."""

    def __init__(self, argv, cwd, env, kill_at):
        super().__init__(argv, cwd=cwd, env=env)
        self.kill_at = self.started + kill_at
        self.killed = False

    def read(self, timeout):
        now = time.perf_counter()
        if not self.killed and now >= self.kill_at:
            self.signal(signal.SIGKILL)
            self.killed = True
        elif not self.killed:
            timeout = min(timeout, self.kill_at - now)
        return super().read(timeout)


def play(session, bursts):
    session.settle(quiet=0.1, limit=3, first=2)
    for burst in bursts:
        session.send(burst)
        session.settle(quiet=GAP, limit=2, first=GAP)


def session_length(binary, way, image, format):
    """How long a whole session takes when nothing kills it."""
    folder = tempfile.mkdtemp()
    drive = scenario.Drive(folder, image, format)
    try:
        session = KillingSession(drive.argv(binary), drive.root, ptyharness.environment(), kill_at=1e9)
        play(session, SESSIONS[way])
        session.finish(limit=5)
        return time.perf_counter() - session.started
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def trial(case):
    binary, number, way, kill_at, image, format = case
    folder = tempfile.mkdtemp(prefix="bootpad-crash-")
    drive = scenario.Drive(folder, image, format)
    # qemu-nbd's socket folder goes here, to be seen gone at the end.
    private = os.path.join(folder, "tmp")
    os.makedirs(private)
    env = dict(ptyharness.environment(), TMPDIR=private)
    try:
        session = KillingSession(drive.argv(binary), drive.root, env, kill_at)
        play(session, SESSIONS[way])
        if not session.killed and session.alive():
            session.signal(signal.SIGKILL)
        session.finish(limit=5)
        left = ["after the kill: " + line for line in drive.servers_left()]
        after_kill = drive.files()
        lost = scenario.lost_originals(drive.root)
        damage = ["after the kill: " + line for line in drive.fsck_problems()]
        # Started again, and left the way that puts every file back.
        again = ptyharness.Session(drive.argv(binary), cwd=drive.root, env=env)
        again.settle(quiet=0.1, limit=3, first=2)
        again.send("altq")
        again.finish(limit=5)
        left += ["after the second run: " + line for line in drive.servers_left()]
        after = drive.files()
        lost = sorted(set(lost) | set(scenario.lost_originals(drive.root)))
        damage += ["after the second run: " + line for line in drive.fsck_problems()]
        damage += ["qemu-nbd left running " + line for line in left]
        damage += ["left behind: " + name for name in os.listdir(private)]
        return number, way, kill_at, lost, after_kill, after, damage
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bootpad")
    parser.add_argument("--trials", type=int, default=300)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--workers", type=int, default=min(12, max(2, os.cpu_count() or 2)))
    parser.add_argument("--image", action="store_true", help="the drive is a FAT16 disk image")
    parser.add_argument("--format", help="the image converted to this format (qcow2 ...)")
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else int(time.time()) % 100000
    binary = os.path.abspath(options.bootpad)
    started = time.time()
    image = options.image or bool(options.format)
    lengths = {way: session_length(binary, way, image, options.format) for way in SESSIONS}
    chance = random.Random(seed)
    ways = sorted(SESSIONS)
    cases = []
    for number in range(options.trials):
        way = chance.choice(ways)
        cases.append((binary, number, way, chance.uniform(0, lengths[way]), image, options.format))
    with multiprocessing.Pool(options.workers) as pool:
        results = pool.map(trial, cases, chunksize=2)
    failures = [r for r in results if r[3] or r[6]]
    for number, way, kill_at, lost, after_kill, after, damage in failures:
        if lost:
            print("crash: FAILED trial %d (%s, killed at %.1f ms): original of %s gone; "
                  "after the kill %s, after the second run %s"
                  % (number, way, kill_at * 1000, ", ".join(lost), after_kill, after))
        for line in damage:
            print("crash: FAILED trial %d (%s, killed at %.1f ms): fsck.fat or qemu: %s"
                  % (number, way, kill_at * 1000, line))
    print("crash: %sseed %d; %d trials in %.0f s; failures: %d"
          % (("FAT16 %s image; " % (options.format or "raw")) if image else "", seed, len(results), time.time() - started,
             len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
