#!/usr/bin/env python3
"""Fault injection through the real binary: every file-system call bootpad
makes in the scripted session fails in turn (ENOSPC, EIO, EACCES, EROFS at
that one call, and EIO from that call on), for each way out.

BOOTPAD is the fault-run copy of the terminal program (build/bootpad-fault:
the shipped program has no fault hook).  A clean run of it gives the number
of calls of each operation per way out.  Each case then runs it with
BOOTPAD_FAULTS set, on its own copy of the drive, and is judged:

  lost     the original text of a file is neither in place nor in a
           snapshot or backup beside it;
  unsaved  a file reported as "Changes were saved to" does not hold the
           text that was shown behind its " Save Changes? " question.

Both must be 0; the exit status says whether they were.  Listed and counted
besides, without failing the run: programs that had to be killed, exits
with a status other than 1, and questions shown over a text that is no
version of the file (odd).  With --report every such case goes to that
file, and to the terminal only when a case lost data.

Usage: fault_run.py BOOTPAD [--report FILE] [--workers N] [--ways W,W] [--ops O,O]
"""

import argparse
import multiprocessing
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402

OPERATIONS = ("open", "read", "write", "close", "rename", "delete", "attributes", "time")
ERRORS = ("ENOSPC", "EIO", "EACCES", "EROFS")


def count_calls(counting_binary, ways, scratch):
    """Calls of each operation in a clean run, per way out; also checks that
    the clean runs themselves end well."""
    counts = {}
    for way in ways:
        drive = os.path.join(tempfile.mkdtemp(dir=scratch), "c")
        scenario.make_drive(drive)
        report = os.path.join(os.path.dirname(drive), "counts")
        code, output, shown = scenario.run(counting_binary, drive, way,
                                           {"BOOTPAD_COUNT_FILE": report})
        problems = scenario.lost_originals(drive) + scenario.unsaved_reports(drive, output, shown)
        if way == "esc-yes" and shown != scenario.EDITED:
            problems.append("the questions showed %r" % shown)
        expected_report = 2 if way == "esc-yes" else 0
        if code != 1 or problems or len(scenario.REPORT.findall(output)) != expected_report:
            raise SystemExit("fault: the clean run (%s) went wrong: status %s, %s" % (way, code, problems))
        try:
            with open(report) as f:
                counts[way] = {name: int(n) for name, n in (line.split() for line in f)}
        except OSError:
            raise SystemExit("fault: %s wrote no counts for %s (not the fault-run copy?)" % (counting_binary, way))
    return counts


def run_case(case):
    binary, scratch, way, rule = case
    folder = tempfile.mkdtemp(dir=scratch)
    drive = os.path.join(folder, "c")
    scenario.make_drive(drive)
    try:
        code, output, shown = scenario.run(binary, drive, way, {"BOOTPAD_FAULTS": rule})
        return (way, rule, code, scenario.lost_originals(drive),
                scenario.unsaved_reports(drive, output, shown), sorted(os.listdir(drive)),
                scenario.odd_texts(shown))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bootpad")
    parser.add_argument("--report", help="list the killed, other-status and odd cases here")
    parser.add_argument("--workers", type=int, default=min(12, max(2, os.cpu_count() or 2)))
    parser.add_argument("--ways", default=",".join(scenario.WAYS_OUT))
    parser.add_argument("--ops", default=",".join(OPERATIONS))
    options = parser.parse_args()
    ways = options.ways.split(",")
    operations = options.ops.split(",")
    started = time.time()
    scratch = tempfile.mkdtemp(prefix="bootpad-fault-")
    try:
        binary = os.path.abspath(options.bootpad)
        counts = count_calls(binary, ways, scratch)
        cases = []
        for way in ways:
            for op in operations:
                for n in range(1, counts[way].get(op, 0) + 1):
                    for error in ERRORS:
                        cases.append((binary, scratch, way, "%s:%d:%s" % (op, n, error)))
                    cases.append((binary, scratch, way, "%s:%d+:EIO" % (op, n)))
        print("fault: calls per clean run: " + "; ".join(
            "%s %s" % (way, " ".join("%s=%d" % (op, counts[way].get(op, 0)) for op in operations))
            for way in ways))
        with multiprocessing.Pool(options.workers) as pool:
            results = pool.map(run_case, cases, chunksize=4)
        lost = [r for r in results if r[3]]
        unsaved = [r for r in results if r[4]]
        hung = [r for r in results if r[2] is None]
        status = [r for r in results if r[2] is not None and r[2] != 1]
        odd = [r for r in results if r[6]]
        lines = []
        for label, group in (("LOST", lost), ("UNSAVED", unsaved), ("KILLED", hung),
                             ("STATUS", status), ("ODD", odd)):
            for way, rule, code, lost_files, unsaved_files, left, odd_files in group:
                lines.append("fault: %s %s %s: status %s, lost %s, reported but not saved %s, "
                             "odd text shown %s, left %s"
                             % (label, way, rule, code, lost_files, unsaved_files, odd_files, left))
        # With a report file the cases go there, and to the terminal only
        # when one lost data: a passing run stays quiet.
        where = ""
        if options.report:
            os.makedirs(os.path.dirname(os.path.abspath(options.report)), exist_ok=True)
            with open(options.report, "w") as f:
                f.write("".join(line + "\n" for line in lines))
            where = "; cases listed in %s" % options.report
        if lines and (lost or unsaved or not options.report):
            print("\n".join(lines))
        print("fault: %d cases in %.0f s; original lost: %d; reported saved but not on disk: %d; "
              "killed: %d; other exit status: %d; odd text shown: %d%s"
              % (len(cases), time.time() - started, len(lost), len(unsaved), len(hung),
                 len(status), len(odd), where))
        return 1 if lost or unsaved else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
