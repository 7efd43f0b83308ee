"""The scripted session the fault and crash runs drive bootpad through, on a
private copy of a small drive, and the judgement of what it left on disk.

The session: bootpad starts without an argument (CONFIG.SYS, then
AUTOEXEC.BAT on the screen), types 'x' into AUTOEXEC.BAT, F2 writes it back
and shows CONFIG.SYS, types 'y' there, and leaves by one of WAYS_OUT.
"""

import glob
import os
import re
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import ptyharness  # noqa: E402

# Already in the form bootpad loads and writes (CR LF, no tabs, no trailing
# blanks), so a snapshot of either file is byte for byte the original.
ORIGINALS = {
    "CONFIG.SYS": b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=40\r\nBUFFERS=20\r\nrem DOS=HIGH\r\n",
    "AUTOEXEC.BAT": b"@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n",
}
EDITED = {
    "CONFIG.SYS": b"y" + ORIGINALS["CONFIG.SYS"],
    "AUTOEXEC.BAT": b"x" + ORIGINALS["AUTOEXEC.BAT"],
}
BACKUPS = {"CONFIG.SYS": "config.baz", "AUTOEXEC.BAT": "autoexec.baz"}

WAYS_OUT = ("esc-yes", "esc-no", "alt-q", "sighup", "sigterm")
REPORT = re.compile(r"Changes were saved to ==> (\S+)")


def make_drive(root):
    os.makedirs(root)
    for name, text in ORIGINALS.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(text)


def settle(session, quiet=0.08):
    session.settle(quiet=quiet, limit=3, first=0.3)


def shown_text(screen):
    """The text behind a " Save Changes? " box, as CR LF lines: the box
    starts at column 25 and every line of the test files is shorter.  None
    when the window shows a failed load instead of a file."""
    rows = [screen.text(row)[1:25].rstrip() for row in range(1, 23)]
    if rows[0].startswith("Can't edit"):
        return None
    lines = []
    for row in rows:
        if not row:
            break
        lines.append(row.encode("latin-1", "replace") + b"\r\n")
    return b"".join(lines)


def leave(session, way_out, limit=6.0):
    """Takes the way out, then sees the exit through: answers each
    " Save Changes? " (Enter for Yes, Esc for No), cancels a "Save as:"
    prompt (a failed load leaves an untitled text, and the next load or Esc
    asks for its name), and takes the way out again when the editor is back
    waiting for keys; Esc that cannot save stays in the editor, so after two
    tries Alt-Q.  Signals need none of this.  Gives, per file asked about,
    the text the user saw behind the question."""
    shown = {}
    if way_out == "sighup":
        session.signal(signal.SIGHUP)
        return shown
    if way_out == "sigterm":
        session.signal(signal.SIGTERM)
        return shown
    key = "altq" if way_out == "alt-q" else "esc"
    answer = "enter" if way_out == "esc-yes" else "esc"
    session.send(key)
    deadline = time.perf_counter() + limit
    tries = 1
    while session.alive() and time.perf_counter() < deadline:
        settle(session)
        if not session.alive():
            break
        if "Save Changes?" in session.screen.text(4):
            message = session.screen.text(5).upper()
            for name in ORIGINALS:
                if name in message:
                    shown[name] = shown_text(session.screen)
            session.send(answer)
        elif session.screen.text(24).startswith("Save as:"):
            session.send("esc")
        elif tries < 2:
            session.send(key)
            tries += 1
        elif tries < 4:
            session.send("altq")
            tries += 1
    return shown


def edit(session):
    """The edits, up to the way out."""
    settle(session, 0.15)
    for key in ("x", "f2", "y"):
        session.send(key)
        settle(session)


def run(binary, drive, way_out, extra_env=None, limit=6.0):
    """One whole session.  Gives the exit status (None when it had to be
    killed), everything it wrote to the terminal as text, and the text shown
    behind each question."""
    env = ptyharness.environment(extra_env)
    session = ptyharness.Session([binary], cwd=drive, env=env)
    edit(session)
    shown = leave(session, way_out)
    status = session.finish(limit=limit)
    hung = session.status is not None and os.WIFSIGNALED(session.status) and \
        os.WTERMSIG(session.status) == signal.SIGKILL
    code = None if hung else (os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1)
    return code, session.output.decode("utf-8", "replace"), shown


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def snapshots(drive):
    return [p for p in glob.glob(os.path.join(drive, "*"))
            if re.fullmatch(r"ed~\d+\.tmp", os.path.basename(p), re.I)]


def lost_originals(drive):
    """Files whose original text is nowhere: not in place, not in a
    snapshot left beside it, not in its .baz backup."""
    kept = [read(p) for p in snapshots(drive)]
    lost = []
    for name, original in ORIGINALS.items():
        places = [read(os.path.join(drive, name)), read(os.path.join(drive, BACKUPS[name]))] + kept
        if original not in places:
            lost.append(name)
    return lost


def unsaved_reports(drive, output, shown):
    """Files reported as "Changes were saved to" that do not hold the text
    the user saw, and agreed to keep, behind the question."""
    wrong = []
    for path in set(REPORT.findall(output)):
        name = path.split("\\")[-1].upper()
        if name not in ORIGINALS:
            continue
        expected = shown.get(name, b"not asked")
        if expected is not None and read(os.path.join(drive, name)) != expected:
            wrong.append(name)
    return wrong


def odd_texts(shown):
    """Files whose text behind the question was neither the original nor the
    original with the session's edits: a load that hid a failure, or a file
    half written by a failed write-back."""
    return sorted(name for name, text in shown.items()
                  if text is not None and text not in (ORIGINALS[name], EDITED[name]))
