#!/usr/bin/env python3
"""Figures of the built programs, each beside a reference built from bench/, measured
in pseudo-terminals of 80x25 (TERM=xterm-256color, LANG=C.UTF-8): terminal bytes per
frame, start-up time, processor time while idle, key echo latency, and listing a
directory of 100 000 entries. Prints one table; --markdown PATH writes it as Markdown.

Python standard library only. Timing uses medians over repeated runs, so a noisy
shared machine moves the spread, not the verdict.
"""

import argparse
import codecs
import fcntl
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
BASE_ENV = {
    "TERM": "xterm-256color",
    "LANG": "C.UTF-8",
    "PATH": "/usr/local/bin:/usr/bin:/bin",
    "HOME": "/",
}

MENU_TEXTS = (
    "The Tarnwick Spreadsheet",
    "Disk Command Menu",
    "F  - Format a disk",
    "E  - Erase a file",
    "R  - Rename a file",
    "D  - Directory",
    "Q  - Quit - Load systems menu",
)
ERASE_TEXTS = ("Erase a file", "File name:")
TITLE_TEXTS = ("THE TARNWICK SPREADSHEET", "Version 1.00", "Press any key to continue.")


class Unavailable(Exception):
    """A measure that could not be taken; the message says why."""


# --- A small terminal: enough of ECMA-48 and xterm to know what a user would see. ---


class VtScreen:
    """The cells of a terminal fed with bytes. Colours are not kept: the measures only
    ask whether texts have arrived where a user would see them."""

    def __init__(self, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.grid = [[" "] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.wrap_pending = False
        self.autowrap = True
        self.last = " "
        self.saved = (0, 0)
        self.top, self.bottom = 0, rows - 1
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.state = "ground"
        self.sequence = ""

    def text(self, row):
        return "".join(self.grid[row])

    def contains(self, *texts):
        rows = [self.text(r) for r in range(self.rows)]
        return all(any(t in line for line in rows) for t in texts)

    def find(self, text):
        for r in range(self.rows):
            c = self.text(r).find(text)
            if c >= 0:
                return r, c
        return None

    def feed(self, data):
        for ch in self.decoder.decode(data):
            self.step(ch)

    def step(self, ch):
        state = self.state
        if state == "ground":
            if ch == "\x1b":
                self.state = "escape"
            elif ch >= " " and ch != "\x7f":
                self.put(ch)
            else:
                self.control(ch)
        elif state == "escape":
            self.escape(ch)
        elif state == "csi":
            if "\x40" <= ch <= "\x7e":
                self.state = "ground"
                self.csi(self.sequence, ch)
            else:
                self.sequence += ch
        elif state == "intermediate":
            self.state = "ground"
        elif state == "string":  # OSC, DCS and their kin, up to BEL or ST
            if ch == "\x07":
                self.state = "ground"
            elif ch == "\x1b":
                self.state = "string_escape"
        elif state == "string_escape":
            self.state = "ground" if ch == "\\" else "string"

    def control(self, ch):
        if ch == "\r":
            self.move(self.row, 0)
        elif ch in "\n\x0b\x0c":
            self.line_feed()
        elif ch == "\b":
            self.move(self.row, self.column - 1)
        elif ch == "\t":
            self.move(self.row, min(self.columns - 1, (self.column // 8 + 1) * 8))

    def escape(self, ch):
        self.state = "ground"
        if ch == "[":
            self.state, self.sequence = "csi", ""
        elif ch in "]PX^_":
            self.state = "string"
        elif ch in "()*+#% ":
            self.state = "intermediate"
        elif ch == "7":
            self.saved = (self.row, self.column)
        elif ch == "8":
            self.move(*self.saved)
        elif ch == "D":
            self.line_feed()
        elif ch == "E":
            self.move(self.row, 0)
            self.line_feed()
        elif ch == "M":
            if self.row == self.top:
                self.scroll(-1)
            else:
                self.move(self.row - 1, self.column)
        elif ch == "c":
            self.__init__(self.rows, self.columns)

    def put(self, ch):
        if self.wrap_pending:
            self.wrap_pending = False
            self.column = 0
            self.line_feed()
        self.grid[self.row][self.column] = ch
        self.last = ch
        if self.column < self.columns - 1:
            self.column += 1
        elif self.autowrap:
            self.wrap_pending = True

    def move(self, row, column):
        self.row = max(0, min(self.rows - 1, row))
        self.column = max(0, min(self.columns - 1, column))
        self.wrap_pending = False

    def line_feed(self):
        if self.row == self.bottom:
            self.scroll(1)
        elif self.row < self.rows - 1:
            self.row += 1
        self.wrap_pending = False

    def scroll(self, lines):
        region = self.grid[self.top : self.bottom + 1]
        blank = [[" "] * self.columns for _ in range(abs(lines))]
        region = region[lines:] + blank if lines > 0 else blank + region[:lines]
        self.grid[self.top : self.bottom + 1] = region[: self.bottom - self.top + 1]

    def erase(self, row, start, end):
        for c in range(max(0, start), min(self.columns, end)):
            self.grid[row][c] = " "

    def csi(self, sequence, final):
        private = sequence[:1] in ("?", ">", "<", "=")
        body = sequence[1:] if private else sequence
        params = []
        for part in body.split(";"):
            part = part.split(":")[0]
            params.append(int(part) if part.isdigit() else 0)
        p0 = params[0] if params else 0
        n = max(1, p0)
        if private:
            if final in "hl":
                on = final == "h"
                for p in params:
                    if p == 7:
                        self.autowrap = on
                    elif p in (47, 1047, 1049) and on:
                        self.grid = [[" "] * self.columns for _ in range(self.rows)]
            return
        if final in "Hf":
            col = params[1] if len(params) > 1 else 0
            self.move(max(1, p0) - 1, max(1, col) - 1)
        elif final == "A":
            self.move(self.row - n, self.column)
        elif final in "Be":
            self.move(self.row + n, self.column)
        elif final in "Ca":
            self.move(self.row, self.column + n)
        elif final == "D":
            self.move(self.row, self.column - n)
        elif final == "E":
            self.move(self.row + n, 0)
        elif final == "F":
            self.move(self.row - n, 0)
        elif final in "G`":
            self.move(self.row, n - 1)
        elif final == "d":
            self.move(n - 1, self.column)
        elif final == "J":
            if p0 == 0:
                self.erase(self.row, self.column, self.columns)
                for r in range(self.row + 1, self.rows):
                    self.erase(r, 0, self.columns)
            elif p0 == 1:
                for r in range(self.row):
                    self.erase(r, 0, self.columns)
                self.erase(self.row, 0, self.column + 1)
            else:
                for r in range(self.rows):
                    self.erase(r, 0, self.columns)
        elif final == "K":
            if p0 == 0:
                self.erase(self.row, self.column, self.columns)
            elif p0 == 1:
                self.erase(self.row, 0, self.column + 1)
            else:
                self.erase(self.row, 0, self.columns)
        elif final == "X":
            self.erase(self.row, self.column, self.column + n)
        elif final == "b":
            for _ in range(n):
                self.put(self.last)
        elif final == "@":
            line = self.grid[self.row]
            line[self.column :] = ([" "] * n + line[self.column :])[: self.columns - self.column]
        elif final == "P":
            line = self.grid[self.row]
            line[self.column :] = (line[self.column + n :] + [" "] * n)[: self.columns - self.column]
        elif final == "S":
            self.scroll(n)
        elif final == "T":
            self.scroll(-n)
        elif final == "r":
            bottom = params[1] if len(params) > 1 and params[1] else self.rows
            self.top, self.bottom = max(1, p0) - 1, min(self.rows, bottom) - 1
            self.move(0, 0)


# --- Programs in pseudo-terminals. ---


class PtyProgram:
    """One program on its own pseudo-terminal, as the leader of a new session with the
    terminal as its controlling terminal, so it gets SIGWINCH and job control as under
    a real terminal. Started with posix_spawn, which costs the measured start-up the
    least."""

    def __init__(self, argv, cwd, env=None, rows=ROWS, columns=COLUMNS):
        argv = [os.path.abspath(argv[0]), *argv[1:]]
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        slave_name = os.ttyname(slave)
        environment = dict(BASE_ENV)
        environment.update(env or {})
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1),
            (os.POSIX_SPAWN_DUP2, 0, 2),
        ]
        # posix_spawn has no working-directory action; this program has one thread.
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.started = time.perf_counter()
            self.pid = os.posix_spawn(argv[0], argv, environment, file_actions=actions, setsid=True)
        finally:
            os.chdir(here)
            os.close(slave)
        self.screen = VtScreen(rows, columns)
        self.received = 0
        self.output = bytearray()
        self.keep_output = True
        self.eof = False
        self.status = None
        self.rusage = None

    # Reads what has arrived within `timeout` seconds: (arrival time, bytes), or None.
    def read(self, timeout):
        if self.eof:
            return None
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return None
        try:
            data = os.read(self.master, 1 << 16)
        except OSError:  # EIO: every holder of the terminal has gone
            data = b""
        now = time.perf_counter()
        if not data:
            self.eof = True
            return None
        self.received += len(data)
        if self.keep_output:
            self.output += data
        return now, data

    def send(self, data):
        os.write(self.master, data)
        return time.perf_counter()

    def wait_for(self, ready, marker=None, timeout=5.0):
        """Reads until `ready(screen)` holds; returns the arrival time of the bytes that
        made it hold. With `marker`, bytes are only fed to the screen once the marker
        has arrived (or output pauses), so parsing never delays the reading."""
        deadline = time.perf_counter() + timeout
        pending = []
        window = b""
        if ready(self.screen):
            return time.perf_counter()
        while True:
            left = deadline - time.perf_counter()
            if left <= 0 or self.eof:
                return None
            chunk = self.read(min(left, 0.05) if pending else left)
            if chunk:
                pending.append(chunk)
                if marker is not None:
                    window = (window + chunk[1])[-(len(marker) + (1 << 16)) :]
                    if marker not in window:
                        continue
            if not pending:
                continue
            done = None
            for arrived, data in pending:
                self.screen.feed(data)
                if done is None and ready(self.screen):
                    done = arrived
            pending.clear()
            if done is not None:
                return done

    def wait_texts(self, texts, marker=None, timeout=5.0):
        return self.wait_for(lambda s: s.contains(*texts), marker, timeout)

    def quiet(self, pause=0.15, timeout=3.0):
        """Reads until nothing arrives for `pause` seconds; returns the bytes read."""
        deadline = time.perf_counter() + timeout
        got = bytearray()
        while time.perf_counter() < deadline:
            chunk = self.read(pause)
            if not chunk:
                break
            self.screen.feed(chunk[1])
            got += chunk[1]
        return bytes(got)

    def alive(self):
        return self.status is None

    def reap(self, block):
        if self.status is not None:
            return True
        pid, status, rusage = os.wait4(self.pid, 0 if block else os.WNOHANG)
        if pid == 0:
            return False
        self.status, self.rusage = status, rusage
        return True

    def stop(self, sig=signal.SIGTERM):
        """Ends the program (it restores the terminal on SIGTERM) and reaps it."""
        if not self.reap(False):
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass
            deadline = time.perf_counter() + 2.0
            while not self.reap(False) and time.perf_counter() < deadline:
                self.read(0.02)
            if not self.reap(False):
                os.kill(self.pid, signal.SIGKILL)
                self.reap(True)
        os.close(self.master)

    def shown(self):
        """What the terminal shows, for a message when a measure fails."""
        lines = [self.screen.text(r).rstrip() for r in range(self.screen.rows)]
        text = " / ".join(line.strip() for line in lines if line.strip())
        if not text:
            text = self.output.decode("utf-8", "replace").strip()
        return text[:200] or "nothing"


def proc_cpu_seconds(pid):
    """Processor time of `pid` so far: nanoseconds on the processor from schedstat
    where the kernel keeps it, else utime + stime in clock ticks."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def proc_status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


# --- The measures. ---


class Row:
    def __init__(self, measure, ours, reference, goal, passed, note=""):
        self.measure, self.ours, self.reference = measure, ours, reference
        self.goal, self.passed, self.note = goal, passed, note

    @property
    def result(self):
        return {True: "pass", False: "FAIL", None: "-"}[self.passed]


def ms(seconds):
    return f"{seconds * 1e3:.2f} ms"


def spread(values):
    """Median with the middle half of the runs, as "median (p25-p75)"."""
    if len(values) < 4:
        return ms(statistics.median(values))
    q = statistics.quantiles(values, n=4)
    return f"{ms(statistics.median(values))} ({q[0] * 1e3:.2f}-{q[2] * 1e3:.2f})"


class Bench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build)
        self.bin = os.path.join(build, "bin")
        self.refs = os.path.join(build, "bench")
        self.workdir = tempfile.mkdtemp(prefix="tarnwick-bench-")
        self.frames = {}  # first-frame bytes of each program, replayed by ref_one_frame
        self.rows = []

    def program(self, name):
        for folder in (self.bin, self.refs):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
        raise Unavailable(f"{name} is not built in {self.args.build}")

    def start(self, name, env=None, args=()):
        return PtyProgram([self.program(name), *args], self.workdir, env)

    def started_menu(self, name):
        p = self.start(name)
        if p.wait_texts(MENU_TEXTS, timeout=5.0) is None:
            p.stop()
            raise Unavailable(f"{name} showed no menu: {p.shown()}")
        return p

    # Bytes of the first frame, of one echoed key and of the way back to the menu, then
    # the latency of key echoes in the same field.
    def session(self, name):
        figures = {}
        p = self.started_menu(name)
        try:
            p.quiet()
            figures["first"] = p.received
            self.frames.setdefault(name, bytes(p.output))
            p.send(b"e")
            if p.wait_texts(ERASE_TEXTS) is None:
                raise Unavailable(f"{name}: no erase screen after 'e': {p.shown()}")
            p.quiet()
            where = p.screen.find("File name: ")
            field_row, field_column = where[0], where[1] + len("File name: ")
            p.send(b"x")
            echoed = p.quiet()
            if p.screen.grid[field_row][field_column] != "x":
                raise Unavailable(f"{name}: 'x' was not echoed in the field: {p.shown()}")
            figures["echo"] = len(echoed)
            p.send(b"\x7f")
            p.quiet()
            figures["latency"] = self.echo_latency(p, name, field_row, field_column)
            before = p.received
            p.send(b"\x1b")
            if p.wait_texts(MENU_TEXTS) is None:
                raise Unavailable(f"{name}: Escape did not return to the menu: {p.shown()}")
            p.quiet()
            figures["return"] = p.received - before
        finally:
            p.stop()
        return figures

    def echo_latency(self, p, name, row, column):
        cell = p.screen.grid[row]
        times = []
        p.keep_output = False
        for i in range(self.args.keys):
            letter = chr(ord("a") + i % 26)
            sent = p.send(letter.encode())
            shown = p.wait_for(lambda s: cell[column] == letter, timeout=2.0)
            if shown is None:
                raise Unavailable(f"{name}: key {i} was not echoed: {p.shown()}")
            times.append(shown - sent)
            p.send(b"\x7f")
            if p.wait_for(lambda s: cell[column] == " ", timeout=2.0) is None:
                raise Unavailable(f"{name}: Backspace {i} did not clear the field")
        p.keep_output = True
        return times

    def frame_and_keys(self):
        try:
            ours = self.session("vorminex")
        except Unavailable as e:
            ours = e
        try:
            ref = self.session("ref_ncurses_menu")
        except Unavailable as e:
            ref = e

        def figure(source, key, show):
            return show(source[key]) if isinstance(source, dict) else "n/a"

        def check(key, test):
            if not isinstance(ours, dict):
                return False
            return test(ours[key], ref[key] if isinstance(ref, dict) else None)

        def count(n):
            return f"{n} B"

        note = "; ".join(f"{who}: {e}" for who, e in (("ours", ours), ("reference", ref))
                         if isinstance(e, Exception))
        self.rows.append(Row("bytes, first menu frame (vorminex)",
                             figure(ours, "first", count), figure(ref, "first", count),
                             "<= reference",
                             check("first", lambda o, r: r is not None and o <= r), note))
        self.rows.append(Row("bytes, one echoed key in a field",
                             figure(ours, "echo", count), figure(ref, "echo", count),
                             "<= 8 B", check("echo", lambda o, r: o <= 8)))
        self.rows.append(Row("bytes, Escape back to the menu",
                             figure(ours, "return", count), figure(ref, "return", count),
                             "-", None))
        median = lambda t: f"{statistics.median(t) * 1e3:.3f} ms"
        worst = lambda t: f"{max(t) * 1e3:.3f} ms"
        self.rows.append(Row(f"key to echo, median of {self.args.keys}",
                             figure(ours, "latency", median), figure(ref, "latency", median),
                             "< 1 ms",
                             check("latency", lambda o, r: statistics.median(o) < 1e-3)))
        self.rows.append(Row(f"key to echo, worst of {self.args.keys}",
                             figure(ours, "latency", worst), figure(ref, "latency", worst),
                             "-", None))

    # Time from start to the first full frame, against one prepared frame of the same
    # bytes written by a minimal program.
    def one_start(self, name, args, texts, marker, settle=False):
        p = self.start(name, args=args)
        try:
            shown = p.wait_texts(texts, marker=marker, timeout=5.0)
            if shown is None:
                raise Unavailable(f"{name} showed no full frame: {p.shown()}")
            if settle:  # everything the program sends before it waits for a key
                p.quiet()
            return shown - p.started, bytes(p.output)
        finally:
            p.stop()

    def startup(self):
        cases = [("tarnwick", TITLE_TEXTS, b"to continue."),
                 ("vorminex", MENU_TEXTS, b"systems menu")]
        for name, texts, marker in cases:
            try:
                # A first run warms the page cache; its bytes are the prepared frame.
                if name not in self.frames:
                    _, frame = self.one_start(name, (), texts, marker, settle=True)
                    self.frames[name] = frame
                frame = self.frames[name]
                if b"\0" in frame:
                    raise Unavailable(f"{name}'s frame holds a NUL byte")
                self.one_start("ref_one_frame", (frame,), texts, marker)
                ours, ref = [], []
                for _ in range(self.args.runs):
                    ours.append(self.one_start(name, (), texts, marker)[0])
                    ref.append(self.one_start("ref_one_frame", (frame,), texts, marker)[0])
                ratio = statistics.median(ours) / statistics.median(ref)
                self.rows.append(Row(f"start to full frame, {name} (median of {self.args.runs})",
                                     f"{spread(ours)}, ratio {ratio:.2f}",
                                     f"{spread(ref)}, one {len(frame)} B frame",
                                     "ratio <= 1.5", ratio <= 1.5))
            except Unavailable as e:
                self.rows.append(Row(f"start to full frame, {name}", "n/a", "n/a",
                                     "ratio <= 1.5", False, str(e)))

    # Processor time while the menu waits for a key; both programs idle side by side.
    def idle(self):
        seconds = self.args.idle
        sessions = {}
        notes = []
        for name in ("vorminex", "ref_ncurses_menu"):
            try:
                sessions[name] = self.started_menu(name)
            except Unavailable as e:
                notes.append(str(e))
        try:
            for p in sessions.values():
                p.quiet(0.3)
            before = {n: (proc_cpu_seconds(p.pid), proc_status(p.pid, "voluntary_ctxt_switches"),
                          p.received) for n, p in sessions.items()}
            start = time.perf_counter()
            while time.perf_counter() - start < seconds:
                for p in sessions.values():
                    p.read(0.0)
                time.sleep(0.05)
            elapsed = time.perf_counter() - start
            figures = {}
            for n, p in sessions.items():
                cpu, switches, received = before[n]
                used = proc_cpu_seconds(p.pid) - cpu
                wakeups = (proc_status(p.pid, "voluntary_ctxt_switches") - switches) / elapsed
                figures[n] = (100.0 * used / elapsed, wakeups, p.received - received)
        finally:
            for p in sessions.values():
                p.stop()

        def show(name):
            if name not in figures:
                return "n/a"
            percent, wakeups, sent = figures[name]
            return f"{percent:.3f} % ({wakeups:.0f} wakeups/s, {sent} B sent)"

        ours = figures.get("vorminex")
        self.rows.append(Row(f"processor while idle at the menu, {seconds:g} s",
                             show("vorminex"), show("ref_ncurses_menu"), "< 0.5 % of a core",
                             ours is not None and ours[0] < 0.5, "; ".join(notes)))

    # Listing 100 000 entries against ls -C of the same directory.
    def listing(self):
        entries = self.args.entries
        directory = tempfile.mkdtemp(prefix="tarnwick-bench-list-")
        try:
            made = time.perf_counter()
            fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
            try:
                for i in range(entries):
                    os.close(os.open(f"file{i:06d}.dat", os.O_CREAT | os.O_WRONLY, 0o644,
                                     dir_fd=fd))
            finally:
                os.close(fd)
            made = time.perf_counter() - made
            ls = shutil.which("ls", path=BASE_ENV["PATH"])
            self.ls_run(ls, directory)  # warms the directory cache for both
            ls_times = [self.ls_run(ls, directory) for _ in range(self.args.list_runs)]
            ls_peak = self.ls_peak(ls, directory)
            try:
                ours_times, ours_peak = self.list_runs(directory)
                ours_time = spread(ours_times)
                ours_memory = f"{ours_peak / 1024:.1f} MiB"
                faster = statistics.median(ours_times) < statistics.median(ls_times)
                small = ours_peak < 32 * 1024
                note = ""
            except Unavailable as e:
                ours_time = ours_memory = "n/a"
                faster = small = False
                note = str(e)
            runs = self.args.list_runs
            self.rows.append(Row(f"list {entries} entries (median of {runs})", ours_time,
                                 spread(ls_times) + " (ls -C)", "faster than ls", faster,
                                 note or f"entries made in {made:.1f} s"))
            self.rows.append(Row(f"peak memory, listing {entries} entries", ours_memory,
                                 f"{ls_peak / 1024:.1f} MiB (ls -C)" if ls_peak else "n/a (ls ended unseen)", "< 32 MiB", small))
        finally:
            shutil.rmtree(directory, ignore_errors=True)

    def ls_run(self, ls, directory):
        """Time from start to the end of the output of ls -C."""
        p = PtyProgram([ls, "-C", directory], self.workdir)
        p.keep_output = False
        last = p.started
        deadline = time.perf_counter() + 60
        while not p.eof and time.perf_counter() < deadline:
            chunk = p.read(1.0)
            if chunk:
                last = chunk[0]
        p.stop()
        return last - p.started

    def ls_peak(self, ls, directory):
        """Peak memory of ls -C from VmHWM, as for our program. ls holds every entry from
        before its first write to its end, and blocks on the terminal while nobody reads,
        so VmHWM is read then. (Not ru_maxrss: a child spawned from this script counts
        the script's own size there, which the kernel keeps across exec.)"""
        p = PtyProgram([ls, "-C", directory], self.workdir)
        p.keep_output = False
        peak = None
        try:
            waited = time.perf_counter() + 0.3
            while time.perf_counter() < waited:
                try:
                    peak = proc_status(p.pid, "VmHWM") or None  # none once it has ended
                except OSError:
                    peak = None
                if peak is None:
                    break
                time.sleep(0.005)
            while not p.eof:
                p.read(1.0)
        finally:
            p.stop()
        return peak

    def list_runs(self, directory):
        p = PtyProgram([self.program("vorminex")], self.workdir,
                       {"TARNWICK_DRIVE_B": directory})
        times = []
        try:
            if p.wait_texts(MENU_TEXTS) is None:
                raise Unavailable(f"vorminex showed no menu: {p.shown()}")
            for _ in range(self.args.list_runs):
                p.send(b"d")
                if p.wait_texts(("Drive/Path to use",)) is None:
                    raise Unavailable(f"no directory prompt: {p.shown()}")
                p.send(b"B:\r\r")
                if p.wait_texts(("Is disk drive ready (Y/N)?",)) is None:
                    raise Unavailable(f"no disk question: {p.shown()}")
                p.quiet(0.05)
                p.keep_output = False
                sent = p.send(b"y")
                shown = p.wait_texts(("File(s)", "Press any key to continue"),
                                     marker=b"continue", timeout=60)
                if shown is None:
                    raise Unavailable(f"the listing did not end: {p.shown()}")
                times.append(shown - sent)
                # VmHWM, the high-water mark of this process alone; see ls_peak.
                peak = proc_status(p.pid, "VmHWM")
                p.send(b" ")
                if p.wait_texts(MENU_TEXTS) is None:
                    raise Unavailable(f"no menu after the listing: {p.shown()}")
                p.quiet(0.05)
        finally:
            p.stop()
        return times, peak

    def run(self):
        steps = [self.frame_and_keys, self.startup, self.idle, self.listing]
        try:
            for step in steps:
                try:
                    step()
                except Exception as e:  # one broken measure must not hide the others
                    self.rows.append(Row(step.__name__.replace("_", " "), "n/a", "n/a", "-",
                                         False, f"{type(e).__name__}: {e}"))
        finally:
            shutil.rmtree(self.workdir, ignore_errors=True)


# --- The table. ---


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = " ".join(f"{x:.2f}" for x in os.getloadavg())
    return (f"{len(os.sched_getaffinity(0))} processors (nproc), {model}, "
            f"Linux {os.uname().release}, load average {load}")


def revision(repository):
    try:
        done = subprocess.run(["git", "-C", repository, "rev-parse", "--short=12", "HEAD"],
                              capture_output=True, text=True, timeout=10)
        return done.stdout.strip() or "unknown"
    except (OSError, subprocess.SubprocessError):
        return "unknown"


LEGEND = "Times are medians, with the middle half of the runs (25th-75th percentile) in brackets."


HEADERS = ("measure", "ours", "reference", "goal", "result")


def cells(row):
    return (row.measure, row.ours, row.reference, row.goal, row.result)


def text_table(rows):
    widths = [max(len(h), *(len(cells(r)[i]) for r in rows)) for i, h in enumerate(HEADERS)]
    line = lambda values: "  ".join(v.ljust(w) for v, w in zip(values, widths)).rstrip()
    out = [line(HEADERS), line("-" * w for w in widths)]
    out += [line(cells(r)) for r in rows]
    notes = [f"  {r.measure}: {r.note}" for r in rows if r.note]
    if notes:
        out += ["", "notes:"] + notes
    return "\n".join(out)


def markdown_table(rows, about):
    escape = lambda s: s.replace("|", "\\|")
    out = [f"Machine: {about}", "", LEGEND, "", "| " + " | ".join(HEADERS) + " |",
           "|" + "---|" * len(HEADERS)]
    out += ["| " + " | ".join(escape(c) for c in cells(r)) + " |" for r in rows]
    notes = [f"- {escape(r.measure)}: {escape(r.note)}" for r in rows if r.note]
    if notes:
        out += [""] + notes
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build-release"),
                        help="build directory with bin/ and bench/ (default: build-release)")
    parser.add_argument("--markdown", metavar="PATH", help="also write the table as Markdown")
    parser.add_argument("--runs", type=int, default=21, help="start-up runs per program")
    parser.add_argument("--keys", type=int, default=300, help="keys for the echo latency")
    parser.add_argument("--idle", type=float, default=5.0, help="seconds idle at the menu")
    parser.add_argument("--entries", type=int, default=100000, help="entries to list")
    parser.add_argument("--list-runs", type=int, default=5, help="listings per program")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    args = parser.parse_args()

    about = f"{machine()}; commit {revision(os.path.dirname(here))}"
    bench = Bench(args)
    bench.run()
    print(f"machine: {about}\n{LEGEND}\n")
    print(text_table(bench.rows))
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(markdown_table(bench.rows, about))
        print(f"\nMarkdown table written to {args.markdown}")
    missed = [r for r in bench.rows if r.passed is False]
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
