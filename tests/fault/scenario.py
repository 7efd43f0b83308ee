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
import subprocess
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


MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null")
# What fsck.fat -n may say of an image a kill left: the banner, the summary,
# lost clusters, which it would free, and FAT copies that differ: the FAT is
# written last copy first, so a kill between the copies leaves the first,
# the one fsck.fat trusts, as it was (any damage in it is still told).
FSCK_HARMLESS = re.compile(r"fsck\.fat .*|Reclaimed \d+ unused clusters? \(\d+ bytes\)\.|"
                           r"Leaving filesystem unchanged\.|.*: \d+ files, \d+/\d+ clusters|"
                           r"FATs differ but appear to be intact\.|Using first FAT\.|")


def servers_of(path):
    """The qemu-nbd processes serving path: (pid, command line) each."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if os.path.basename(argv[0]) == b"qemu-nbd" and any(path.encode() in a for a in argv):
            found.append((int(pid), b" ".join(argv).decode("utf-8", "replace").strip()))
    return found


class Drive:
    """A drive folder, or a FAT16 image in a folder, holding the originals;
    with a format (qcow2 ...) the image is converted to it, and read back
    through a raw copy."""

    def __init__(self, folder, image, format=None):
        self.format = format if image else None
        self.raw = os.path.join(folder, "c.img") if image else None
        self.image = os.path.join(folder, "c." + format) if self.format else self.raw
        self.root = os.path.join(folder, "c")
        make_drive(self.root)
        if image:
            subprocess.run(["truncate", "-s", "32M", self.raw], check=True)
            subprocess.run(["mkfs.fat", "--invariant", "-F", "16", self.raw], check=True,
                           stdout=subprocess.DEVNULL)
            for name in sorted(os.listdir(self.root)):
                subprocess.run(["mcopy", "-i", self.raw, os.path.join(self.root, name), "::/" + name],
                               check=True, env=MTOOLS_ENV)
                os.remove(os.path.join(self.root, name))
        if self.format:
            subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", self.format, self.raw, self.image],
                           check=True)
            os.remove(self.raw)

    def argv(self, binary):
        return [binary, "--image", self.image] if self.image else [binary]

    def servers_left(self, wait=10.0):
        """qemu-nbd processes still serving the image after bootpad has gone
        (given a moment to see its connection close, on a loaded machine);
        any found are ended, so that the image can still be judged."""
        if not self.format:
            return []
        deadline = time.perf_counter() + wait
        while servers_of(self.image) and time.perf_counter() < deadline:
            time.sleep(0.02)
        left = servers_of(self.image)
        for pid, _ in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        return ["%d %s" % server for server in left]

    def _raw(self):
        """The image in raw form, for mtools and fsck.fat."""
        if self.format:
            subprocess.run(["qemu-img", "convert", "-f", self.format, "-O", "raw", self.image, self.raw],
                           check=True)
        return self.raw

    def files(self):
        """The names on the drive; for an image, its files copied out, in
        the letter case the judgement expects."""
        if not self.image:
            return sorted(os.listdir(self.root))
        raw = self._raw()
        for name in os.listdir(self.root):
            os.remove(os.path.join(self.root, name))
        listing = subprocess.run(["mdir", "-a", "-b", "-i", raw, "::/"], env=MTOOLS_ENV,
                                 capture_output=True, text=True).stdout.split()
        names = []
        for path in listing:
            name = path.rstrip("/").split("/")[-1]
            local = name.upper() if name.upper() in ORIGINALS else name.lower()
            subprocess.run(["mcopy", "-n", "-i", raw, "::/" + name, os.path.join(self.root, local)],
                           env=MTOOLS_ENV, capture_output=True)
            names.append(name)
        return sorted(names)

    def fsck_problems(self):
        """What fsck.fat -n finds beyond lost clusters; for a format, what
        qemu-img check finds beyond leaked clusters too."""
        if not self.image:
            return []
        problems = []
        if self.format:
            check = subprocess.run(["qemu-img", "check", "-f", self.format, self.image],
                                   capture_output=True, text=True)
            # 0 clean, 3 leaked clusters only.
            if check.returncode not in (0, 3):
                problems += ["qemu-img check: " + line for line in (check.stdout + check.stderr).splitlines()]
        out = subprocess.run(["fsck.fat", "-n", self._raw()], capture_output=True, text=True)
        lines = (out.stdout + out.stderr).splitlines()
        return problems + [line for line in lines if not FSCK_HARMLESS.fullmatch(line.strip())]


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
    """One whole session (binary: the program, or its whole command line).
    Gives the exit status (None when it had to be killed), everything it
    wrote to the terminal as text, and the text shown behind each
    question."""
    env = ptyharness.environment(extra_env)
    argv = binary if isinstance(binary, list) else [binary]
    session = ptyharness.Session(argv, cwd=drive, env=env)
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
