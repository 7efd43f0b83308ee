"""Runs a terminal program on a pseudo-terminal of a fixed size and lets a
script type at it and read what it draws.  Shared by the benchmarks and the
fault and crash runs, which all drive the real binaries this way."""

import errno
import fcntl
import os
import select
import signal
import struct
import termios
import time

import vtscreen

ROWS, COLUMNS = 25, 80

# The keys as xterm sends them once a program has switched the keypad to
# application mode (all programs measured here do).
KEYS = {
    'up': b'\x1bOA', 'down': b'\x1bOB', 'right': b'\x1bOC', 'left': b'\x1bOD',
    'home': b'\x1bOH', 'end': b'\x1bOF', 'pgup': b'\x1b[5~', 'pgdn': b'\x1b[6~',
    'ins': b'\x1b[2~', 'del': b'\x1b[3~', 'enter': b'\r', 'tab': b'\t',
    'backspace': b'\x7f', 'esc': b'\x1b', 'altq': b'\x1bq',
    'f1': b'\x1bOP', 'f2': b'\x1bOQ', 'f3': b'\x1bOR', 'f4': b'\x1bOS',
    'f5': b'\x1b[15~', 'f6': b'\x1b[17~', 'kpplus': b'\x1bOk', 'kpminus': b'\x1bOm',
}


def environment(extra=None):
    """The environment every program gets: the same terminal and locale."""
    env = {k: v for k, v in os.environ.items()
           if k not in ('LINES', 'COLUMNS', 'TMUX', 'STY', 'BOOTPAD_FAULTS')}
    env.update({'TERM': 'xterm-256color', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8'})
    if extra:
        env.update(extra)
    return env


class Session:
    """One program on its own pty.  `started` is the moment just before the
    fork, so start-up figures include the harness's own spawning cost (the
    /bin/echo floor measures exactly that)."""

    def __init__(self, argv, cwd=None, env=None, rows=ROWS, columns=COLUMNS):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', rows, columns, 0, 0))
        env = environment() if env is None else env
        self.started = time.perf_counter()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.close(self.master)
                if slave > 2:
                    os.close(slave)
                if cwd:
                    os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        self.output = bytearray()
        self.screen = vtscreen.Screen(rows, columns)
        self.closed = False
        self.status = None
        self.rusage = None

    def read(self, timeout):
        """Whatever arrives within timeout seconds (b'' on none or at EOF)."""
        if self.closed:
            return b''
        ready, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not ready:
            return b''
        try:
            data = os.read(self.master, 65536)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            data = b''
        if not data:
            self.closed = True
        self.output += data
        self.screen.feed(data)
        return data

    def settle(self, quiet=0.15, limit=10.0, first=None):
        """Reads until nothing came for `quiet` seconds, or EOF, or `limit`;
        the first byte is waited for at most `first` seconds (default limit).
        Gives the bytes and the time of the last one (None if none came)."""
        got = bytearray()
        last = None
        start = time.perf_counter()
        deadline = start + limit
        first_deadline = start + (limit if first is None else first)
        while not self.closed:
            now = time.perf_counter()
            wait = (first_deadline if last is None else min(last + quiet, deadline)) - now
            if wait <= 0:
                break
            data = self.read(wait)
            if data:
                got += data
                last = time.perf_counter()
        return bytes(got), last

    def wait_for(self, needle, limit=5.0):
        """Reads until needle has appeared in the whole output; True if it did."""
        deadline = time.perf_counter() + limit
        while needle not in self.output and not self.closed:
            left = deadline - time.perf_counter()
            if left <= 0:
                return False
            self.read(left)
        return needle in self.output

    def send(self, data):
        if isinstance(data, str):
            data = KEYS.get(data, data.encode())
        try:
            os.write(self.master, data)
        except OSError as error:    # the program has gone and its pty with it
            if error.errno not in (errno.EIO, errno.EBADF):
                raise

    def key(self, name, quiet=0.15):
        """Sends one key and gives the bytes drawn in answer and the seconds
        from sending to the last of them."""
        sent = time.perf_counter()
        self.send(name)
        data, last = self.settle(quiet, first=1.0)
        return data, (last - sent) if last else 0.0

    def alive(self):
        """False once the program has ended (its status is then kept)."""
        if self.status is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.status, self.rusage = status, usage
        return self.status is None

    def signal(self, number):
        try:
            os.kill(self.pid, number)
        except ProcessLookupError:
            pass

    def finish(self, limit=5.0, kill=True):
        """Waits for the program to end (killing it after limit seconds when
        kill is set), drains the pty and gives the exit status."""
        deadline = time.perf_counter() + limit
        while self.alive():
            if time.perf_counter() > deadline:
                if not kill:
                    return None
                self.signal(signal.SIGKILL)
                deadline = time.perf_counter() + 5
            self.read(0.02)
        while not self.closed and self.read(0.05):
            pass
        os.close(self.master)
        self.closed = True
        return self.status

    def peak_kib(self):
        """Peak resident memory of the running program (VmHWM).  Read from
        /proc before it ends: the rusage of a child forked from this Python
        process would report the parent's size from before the exec."""
        try:
            with open("/proc/%d/status" % self.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0
