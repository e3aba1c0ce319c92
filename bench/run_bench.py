#!/usr/bin/env python3
"""Figures of the built programs, each beside its reference in the same run, measured
in pseudo-terminals of 80x25 (TERM=xterm-256color, LANG=C.UTF-8): terminal bytes of the
first frame, of an echoed key and of every screen change of a walk through the five
commands (beside ncurses showing the same screens, and a greedy encoder's count as the
limit), key echo latency, start-up time (beside a C program writing one prepared
frame), wake-ups while waiting for a key, 100 keys pasted into a slow terminal, and
listings of 1000 to 1 000 000 entries (beside a C program and ls -C | tail). Prints the
tables; --markdown PATH writes them as Markdown.

Python standard library only. Timing uses medians over repeated runs, so a noisy
shared machine moves the spread, not the verdict.
"""

import argparse
import codecs
import fcntl
import json
import os
import random
import re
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

# A terminal of 16 colours that is not of the xterm family, so nothing is repeated.
NO_REPEAT_TERM = "screen-256color"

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


# Terminal colour index (ANSI order) to PC palette number, for the base colours: the
# programs' own table, read from its header.
def _pc_colour_order():
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console", "text",
                          "pc_colours.h")
    with open(header, encoding="ascii") as f:
        match = re.search(r"order\[8\] = \{([0-9, ]+)\}", f.read())
    return tuple(int(n) for n in match.group(1).split(","))


PC_OF_ANSI = _pc_colour_order()


class VtScreen:
    """The cells of a terminal fed with bytes: characters, colours as PC palette numbers
    (None for the terminal's default), the cursor and whether it shows. Erasing fills
    with the background in effect, as xterm does."""

    def __init__(self, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.grid = [[" "] * columns for _ in range(rows)]
        self.colours = [[(None, None)] * columns for _ in range(rows)]
        self.fg = self.bg = None
        self.bold = False
        self.cursor_visible = True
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

    def snapshot(self):
        """What the terminal shows: cells as (character, fg, bg) with blanks by their
        background alone, and the cursor as (row, column, visible), from 0."""
        cells = []
        for r in range(self.rows):
            row = []
            for c in range(self.columns):
                ch = self.grid[r][c]
                fg, bg = self.colours[r][c]
                row.append((ch, None if ch == " " else fg, bg))
            cells.append(row)
        return cells, (self.row, self.column, self.cursor_visible)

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
        self.colours[self.row][self.column] = (self.shown_fg(), self.bg)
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

    def shown_fg(self):
        # Bold brightens a base colour, as 8-colour terminals show it.
        if self.fg is not None and self.bold and self.fg < 8:
            return self.fg | 8
        return self.fg

    def scroll(self, lines):
        for grid, blank_cell in ((self.grid, " "), (self.colours, (None, self.bg))):
            region = grid[self.top : self.bottom + 1]
            blank = [[blank_cell] * self.columns for _ in range(abs(lines))]
            region = region[lines:] + blank if lines > 0 else blank + region[:lines]
            grid[self.top : self.bottom + 1] = region[: self.bottom - self.top + 1]

    def erase(self, row, start, end):
        for c in range(max(0, start), min(self.columns, end)):
            self.grid[row][c] = " "
            self.colours[row][c] = (None, self.bg)

    def sgr(self, params):
        params = params or [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                self.fg = self.bg = None
                self.bold = False
            elif p == 1:
                self.bold = True
            elif p == 22:
                self.bold = False
            elif 30 <= p <= 37:
                self.fg = PC_OF_ANSI[p - 30]
            elif 90 <= p <= 97:
                self.fg = PC_OF_ANSI[p - 90] | 8
            elif p == 39:
                self.fg = None
            elif 40 <= p <= 47:
                self.bg = PC_OF_ANSI[p - 40]
            elif 100 <= p <= 107:
                self.bg = PC_OF_ANSI[p - 100] | 8
            elif p == 49:
                self.bg = None
            elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                n = params[i + 2]
                colour = (PC_OF_ANSI[n & 7] | (n & 8)) if n < 16 else n
                if p == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += 2
            i += 1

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
                    elif p == 25:
                        self.cursor_visible = on
                    elif p in (47, 1047, 1049) and on:
                        self.grid = [[" "] * self.columns for _ in range(self.rows)]
                        self.colours = [[(None, None)] * self.columns for _ in range(self.rows)]
            return
        if final == "m":
            self.sgr([int(p) if p.isdigit() else 0 for p in body.split(";")] if body else [])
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
        elif final in "@P":
            room = self.columns - self.column
            for line, blank in ((self.grid[self.row], " "), (self.colours[self.row], (None, self.bg))):
                rest = line[self.column :]
                if final == "@":
                    rest = [blank] * n + rest
                else:
                    rest = rest[n:] + [blank] * n
                line[self.column :] = rest[:room]
        elif final in "LM" and self.top <= self.row <= self.bottom:
            top = self.top
            self.top = self.row
            self.scroll(-n if final == "L" else n)
            self.top = top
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
        self.slave = slave  # kept, to see how many typed bytes wait unread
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
        os.close(self.slave)

    def unread_input(self):
        """Bytes typed that the program has not read yet."""
        waiting = fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0")
        return struct.unpack("i", waiting)[0]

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


def wake_ups(pid):
    """Times the process has been put to sleep and woken: its context switches."""
    return proc_status(pid, "voluntary_ctxt_switches") + proc_status(pid, "nonvoluntary_ctxt_switches")


# --- A greedy encoder: the limit a screen change is held to. ---


def utf8_length(ch):
    return len(ch.encode("utf-8"))


def digits(n):
    return len(str(n))


class GreedyEncoder:
    """Counts the bytes a plain greedy encoder sends to bring a terminal from one
    snapshot (VtScreen.snapshot) to the next: cells left to right, a cursor address or a
    forward move before a cell that does not follow on, a colour code where the colours
    change, and erase to the end of the row (EL), erase below (ED) and erase characters
    (ECH) where what is left is blank in one background. No repeat, no relative moves
    between rows, no rewriting of cells to move."""

    def __init__(self, rows, columns):
        self.rows, self.columns = rows, columns
        self.cells = [[(" ", None, None)] * columns for _ in range(rows)]
        self.pen = None  # (fg, bg) in effect, None when unknown
        self.cursor = None
        self.visible = True

    def pen_cost(self, fg, bg):
        if self.pen is None:
            self.pen = (fg if fg is not None else 7, bg)
            return len("\x1b[0;37;40m")
        want_fg = fg if fg is not None else self.pen[0]
        params = []
        if want_fg != self.pen[0]:
            params.append(2)
        if bg != self.pen[1]:
            params.append(2 if bg is not None and bg < 8 else 3)
        self.pen = (want_fg, bg)
        return 0 if not params else 3 + sum(params) + len(params) - 1

    def move_cost(self, row, column):
        if self.cursor == (row, column):
            return 0
        cost = 4 + digits(row + 1) + digits(column + 1)  # ESC [ r ; c H
        if self.cursor is not None and self.cursor[0] == row and self.cursor[1] < column:
            n = column - self.cursor[1]
            cost = min(cost, 3 + (digits(n) if n > 1 else 0))
        self.cursor = (row, column)
        return cost

    def encode(self, snapshot):
        target, (cursor_row, cursor_column, visible) = snapshot
        cost = 0
        if not visible and self.visible:
            cost += 6
        rows, columns = self.rows, self.columns

        def blank(cell):
            return cell[0] == " "

        # Where the blanks in one background begin that run to the end of the screen.
        last_bg = target[-1][-1][2]
        below = (rows, 0)
        for r in range(rows - 1, -1, -1):
            whole = True
            for c in range(columns - 1, -1, -1):
                if blank(target[r][c]) and target[r][c][2] == last_bg:
                    below = (r, c)
                else:
                    whole = False
                    break
            if not whole:
                break
        for r in range(rows):
            want, have = target[r], self.cells[r]
            tail = columns
            while tail > 0 and blank(want[tail - 1]) and want[tail - 1][2] == want[-1][2]:
                tail -= 1
            c = 0
            while c < columns:
                if want[c] == have[c] or (blank(want[c]) and blank(have[c]) and want[c][2] == have[c][2]):
                    c += 1
                    continue
                if (r, c) >= below:
                    cost += self.move_cost(r, c) + self.pen_cost(None, last_bg) + 3
                    for rr in range(r, rows):
                        for cc in range(c if rr == r else 0, columns):
                            self.cells[rr][cc] = (" ", None, last_bg)
                    return cost + self.finish(target, cursor_row, cursor_column, visible)
                if c >= tail:
                    cost += self.move_cost(r, c) + self.pen_cost(None, want[c][2]) + 3
                    for cc in range(c, columns):
                        have[cc] = (" ", None, want[c][2])
                    break
                if blank(want[c]):
                    end = c
                    while end + 1 < columns and blank(want[end + 1]) and want[end + 1][2] == want[c][2]:
                        end += 1
                    while end > c and want[end] == have[end]:
                        end -= 1
                    n = end - c + 1
                    if n >= 4:
                        cost += self.move_cost(r, c) + self.pen_cost(None, want[c][2]) + 3 + digits(n)
                        for cc in range(c, end + 1):
                            have[cc] = (" ", None, want[c][2])
                        c = end + 1
                        continue
                cost += self.move_cost(r, c) + self.pen_cost(want[c][1], want[c][2])
                cost += utf8_length(want[c][0])
                have[c] = want[c]
                self.cursor = (r, c + 1) if c + 1 < columns else None
                c += 1
        return cost + self.finish(target, cursor_row, cursor_column, visible)

    def finish(self, target, row, column, visible):
        self.cells = [list(r) for r in target]
        cost = self.move_cost(row, column)
        if visible and not self.visible:
            cost += 6
        self.visible = visible
        return cost


# What the programs ask the terminal with their first frame (its version and device
# attributes), not counted as frame bytes.
TERMINAL_REQUESTS = b"\x1b[>q\x1b[>c\x1b[c"


def requests_in(output):
    return len(TERMINAL_REQUESTS) * bytes(output).count(TERMINAL_REQUESTS)


# The terminal families the programs know, each walked.
FAMILIES = ("xterm-256color", "screen-256color", "tmux-256color", "linux", "vt100", "vt220",
            "ansi")


def term_erases_in_colour(term):
    """As the programs take a terminal by its name (the bench's terminal answers no
    request): the screen family, the DEC family and ansi erase to their own colour."""
    base = term.split("-")[0]
    return not (base.startswith("screen") or (base[:2] == "vt" and base[2:3].isdigit())
                or base == "ansi")


def colour_terminfo(term, folder):
    """A private terminfo folder where `term` has the 8 ANSI colours, for the terminals
    whose entry has none though the programs draw on them in 8 colours (the DEC family):
    ncurses on the bare entry draws no colour at all, so its bytes would be those of
    other screens. None where the entry has colours already, or tic is missing."""
    if not shutil.which("tic") or not shutil.which("infocmp"):
        return None
    try:
        if int(subprocess.run(["tput", "-T", term, "colors"], capture_output=True,
                              text=True).stdout.strip() or "-1") > 0:
            return None
        entry = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True,
                               check=True).stdout
    except (subprocess.CalledProcessError, ValueError):
        return None
    lines = [line for line in entry.splitlines() if not line.startswith("#")]
    lines += ["\tcolors#8,", "\tpairs#64,", "\top=\\E[39;49m,",
              "\tsetaf=\\E[3%p1%dm,", "\tsetab=\\E[4%p1%dm,"]
    target = os.path.join(folder, f"terminfo-{term}")
    source = target + ".src"
    with open(source, "w") as f:
        f.write("\n".join(lines) + "\n")
    if subprocess.run(["tic", "-o", target, source], capture_output=True).returncode != 0:
        return None
    return target


def strict_floor(before, after, erases_in_colour):
    """The bytes no encoder can go below to bring a terminal from snapshot `before` (None:
    nothing known) to `after`: every changed glyph, and per run of changed blanks in one
    background one erase (3 bytes, or a byte per blank where fewer) where the terminal
    erases in the colour in effect, else a byte per blank. No move and no colour counted."""
    cells, _ = after
    total = 0
    for r, line in enumerate(cells):
        run = 0
        for c, cell in enumerate(line + [None]):
            old = before[0][r][c] if before is not None and cell is not None else None
            changed = cell is not None and cell != old
            if changed and cell[0] == " " and (run == 0 or line[c - 1][2] == cell[2]):
                run += 1
                continue
            if run:
                total += min(run, 3) if erases_in_colour else run
                run = 0
            if changed and cell[0] == " ":
                run = 1
            elif changed:
                total += utf8_length(cell[0])
    return total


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


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


# The walk through the five commands: (keys, a text on the screen once they are taken,
# what the change is). An empty text: the keys only echo, and quiet output tells.
WALK = (
    ("e", "File name:", "menu to erase screen"),
    ("x", "File name: x", "echo in the erase field"),
    ("\r", "Is this correct? (y or n)", "erase: is this correct"),
    ("y", "Erase file: x", "erase: confirmation and disk question"),
    ("y", "File not found.", "erase: error report"),
    (" ", "Q  - Quit - Load systems menu", "error report to menu"),
    ("r", "Old file name:", "menu to rename screen"),
    ("a", "", "echo in the old-name field"),
    ("\r", "New file name:", "rename: new name"),
    ("b", "", "echo in the new-name field"),
    ("\r", "Is this correct (Y/N)?", "rename: is this correct"),
    ("y", "Old name            New name", "rename: confirmation and disk question"),
    ("n", "Q  - Quit - Load systems menu", "rename to menu"),
    ("d", "Drive/Path to use", "menu to directory screen"),
    ("\r", "Search mask", "directory: search mask"),
    ("\r", "Is disk drive ready (Y/N)?", "directory: disk question"),
    ("y", "Press any key to continue", "directory: the listing"),
    (" ", "Q  - Quit - Load systems menu", "listing to menu"),
    ("f", "Drive letter", "menu to format screen"),
    ("\r", "Is disk drive ready (Y/N)?", "format: disk question"),
    ("n", "Q  - Quit - Load systems menu", "format to menu"),
    ("q", "Load - Menu", "menu to quit question"),
    ("n", "Q  - Quit - Load systems menu", "quit question to menu"),
)


class Bench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build)
        self.bin = os.path.join(build, "bin")
        self.refs = os.path.join(build, "bench")
        self.workdir = tempfile.mkdtemp(prefix="tarnwick-bench-")
        for name in ("A.TXT", "B.WKS", "REPORT.WKS", "LETTER.TXT"):
            with open(os.path.join(self.workdir, name), "w") as f:
                f.write("x\n")
        self.frames = {}  # first-frame bytes of each program, replayed by ref_one_frame
        self.rows = []
        self.details = []  # (title, header, rows) tables shown after the main one
        self.coloured_refs = set()  # families whose ncurses was given the 8 colours

    def program(self, name):
        for folder in (self.bin, self.refs):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
        raise Unavailable(f"{name} is not built in {self.args.build}")

    def start(self, name, env=None, args=()):
        return PtyProgram([self.program(name), *args], self.workdir, env)

    def started_menu(self, name, env=None):
        p = self.start(name, env)
        if p.wait_texts(MENU_TEXTS, timeout=5.0) is None:
            p.stop()
            raise Unavailable(f"{name} showed no menu: {p.shown()}")
        return p

    # Bytes of the first frame (with and without a terminal that repeats), of one echoed
    # key, then the latency of key echoes in the same field.
    def session(self, name):
        figures = {}
        p = self.started_menu(name)
        try:
            p.quiet()
            figures["first"] = p.received - requests_in(p.output)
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
        finally:
            p.stop()
        p = self.started_menu(name, {"TERM": NO_REPEAT_TERM})
        try:
            p.quiet()
            figures["first plain"] = p.received - requests_in(p.output)
        finally:
            p.stop()
        # Only characters of one byte are repeated (tmux repeats no other): the frames
        # drawn with `=` outside UTF-8.
        p = self.started_menu(name, {"LANG": "C"})
        try:
            p.quiet()
            figures["first ascii"] = p.received - requests_in(p.output)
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
            return isinstance(ours, dict) and test(ours[key])

        def count(n):
            return f"{n} B"

        note = "; ".join(f"{who}: {e}" for who, e in (("ours", ours), ("reference", ref))
                         if isinstance(e, Exception))
        self.rows.append(Row(f"bytes, first menu frame, TERM={BASE_ENV['TERM']}, LANG=C (repeats)",
                             figure(ours, "first ascii", count),
                             figure(ref, "first ascii", count) + " (ncurses)", "<= 340 B",
                             check("first ascii", lambda o: o <= 340), note))
        self.rows.append(Row(f"bytes, first menu frame, TERM={BASE_ENV['TERM']}",
                             figure(ours, "first", count), figure(ref, "first", count) + " (ncurses)",
                             "<= 519 B", check("first", lambda o: o <= 519)))
        self.rows.append(Row(f"bytes, first menu frame, TERM={NO_REPEAT_TERM}",
                             figure(ours, "first plain", count),
                             figure(ref, "first plain", count) + " (ncurses)", "<= ncurses",
                             isinstance(ref, dict) and check("first plain",
                                                             lambda o: o <= ref["first plain"])))
        self.rows.append(Row("bytes, the requests to the terminal sent with the first frame",
                             f"{len(TERMINAL_REQUESTS)} B", "-", "-", None,
                             "not counted in the first frame's rows"))
        self.rows.append(Row("bytes, one echoed key in a field",
                             figure(ours, "echo", count), figure(ref, "echo", count) + " (ncurses)",
                             "<= 8 B", check("echo", lambda o: o <= 8)))
        median = lambda t: f"{statistics.median(t) * 1e3:.3f} ms"
        worst = lambda t: f"{max(t) * 1e3:.3f} ms"
        self.rows.append(Row(f"key to echo, median of {self.args.keys}",
                             figure(ours, "latency", median),
                             figure(ref, "latency", median) + " (ncurses)", "< 1 ms",
                             check("latency", lambda o: statistics.median(o) < 1e-3)))
        self.rows.append(Row(f"key to echo, worst of {self.args.keys}",
                             figure(ours, "latency", worst),
                             figure(ref, "latency", worst) + " (ncurses)", "-", None))

    # Every screen change of a walk through the five commands, on one terminal family:
    # ours, ncurses showing the same screens, the strict floor and the greedy encoder's
    # count from one screen to the next.
    def walk_on(self, term):
        p = self.started_menu("vorminex", {"TERM": term})
        ours, screens = [], []
        try:
            p.quiet()
            ours.append(p.received - requests_in(p.output))
            screens.append(p.screen.snapshot())
            for keys, text, what in WALK:
                before = p.received
                p.send(keys.encode())
                if text and p.wait_texts((text,)) is None:
                    raise Unavailable(f"walk on {term}, {what}: no \"{text}\": {p.shown()}")
                p.quiet(0.1)
                ours.append(p.received - before)
                screens.append(p.screen.snapshot())
        finally:
            p.stop()

        walk_file = os.path.join(self.workdir, "walk.txt")
        with open(walk_file, "w") as f:
            for cells, (row, column, visible) in screens:
                f.write(f"{row + 1} {column + 1} {int(visible)}\n")
                for line in cells:
                    f.write("".join(ch for ch, _, _ in line) + "\n")
                    f.write("".join(f"{fg if fg is not None else 7:x}{bg if bg is not None else 0:x}"
                                    for _, fg, bg in line) + "\n")
        ref = []
        ref_env = {"TERM": term}
        terminfo = colour_terminfo(term, self.workdir)
        if terminfo:
            ref_env["TERMINFO"] = terminfo
            self.coloured_refs.add(term)
        r = PtyProgram([self.program("ref_ncurses_replay"), walk_file], self.workdir, ref_env)
        try:
            r.quiet()
            ref.append(r.received)
            for i, (_, text, what) in enumerate(WALK):
                before = r.received
                r.send(b" ")
                r.quiet(0.1)
                ref.append(r.received - before)
                if text and not r.screen.contains(text):
                    raise Unavailable(f"ncurses replay on {term}, {what}: no \"{text}\": "
                                      f"{r.shown()}")
        finally:
            r.stop()

        greedy_encoder = GreedyEncoder(ROWS, COLUMNS)
        greedy = [greedy_encoder.encode(s) for s in screens]
        greedy[0] += len("\x1b[?1049h")  # the switch the first frame makes, as ours does
        erases = term_erases_in_colour(term)
        floor = [strict_floor(before, after, erases)
                 for before, after in zip([None] + screens[:-1], screens)]
        names = ["first menu frame"] + [what for _, _, what in WALK]
        return names, ours, ref, floor, greedy

    def walk(self):
        summary = []
        for term in FAMILIES:
            try:
                names, ours, ref, floor, greedy = self.walk_on(term)
            except Unavailable as e:
                self.rows.append(Row(f"bytes, walk, TERM={term}", "n/a", "n/a", "-", False, str(e)))
                continue
            over = [n for n, o, r in zip(names, ours, ref) if o > r]
            ratio = sum(ours) / sum(floor)
            worst = max(range(len(ours)), key=lambda i: ours[i] / floor[i] if floor[i] else 0)
            self.rows.append(Row(
                f"bytes, walk of {len(ours)} screen changes, TERM={term}",
                f"{sum(ours)} B, {ratio:.2f} x floor"
                + (f"; over ncurses: {', '.join(over)}" if over else ""),
                f"{sum(ref)} B (ncurses{', given 8 colours' if term in self.coloured_refs else ''}); "
                f"{sum(floor)} B (floor)",
                "each <= ncurses, whole <= 1.25 x floor", not over and ratio <= 1.25))
            by_name = dict(zip(names, zip(ours, ref, floor)))
            width = by_name["menu to directory screen"]
            back = by_name["listing to menu"]
            summary.append((term, f"{sum(ours)} B", f"{sum(ref)} B", f"{sum(floor)} B",
                            f"{ratio:.2f}", f"{width[0]} / {width[1]} / {width[2]} B",
                            f"{back[0]} / {back[1]} / {back[2]} B",
                            f"{names[worst]} {ours[worst] / floor[worst]:.2f}"))
            if term == BASE_ENV["TERM"]:
                detail = []
                for name, o, n, fl, g in zip(names, ours, ref, floor, greedy):
                    detail.append((name, f"{o} B", f"{n} B", f"{fl} B", f"{g} B",
                                   f"{o / fl:.2f}" if fl else "-"))
                detail.append(("whole walk", f"{sum(ours)} B", f"{sum(ref)} B", f"{sum(floor)} B",
                               f"{sum(greedy)} B", f"{ratio:.2f}"))
                self.details.append((f"Bytes of every screen change of the walk (TERM={term})",
                                     ("screen change", "ours", "ncurses", "floor", "greedy",
                                      "ours / floor"), detail))
                ours_by_name = dict(zip(names, ours))
                ref_by_name = dict(zip(names, ref))
                for change in ("menu to erase screen", "menu to rename screen"):
                    self.rows.append(Row(f"bytes, {change}", f"{ours_by_name[change]} B",
                                         f"{ref_by_name[change]} B (ncurses)", "<= 90 B",
                                         ours_by_name[change] <= 90))
        self.details.append(("The walk on every terminal family (ours / ncurses / floor for the "
                             "width changes)",
                             ("TERM", "ours", "ncurses", "floor", "ours / floor",
                              "menu to directory (40 to 80)", "listing to menu (80 to 40)",
                              "dearest change over its floor"), summary))

    # Time from start to the first full frame, against one prepared frame of the same
    # bytes written by a minimal C program linked as the programs are.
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
                                     f"{spread(ref)}, one {len(frame)} B frame, PIE C",
                                     "ratio <= 1.15", ratio <= 1.15))
            except Unavailable as e:
                self.rows.append(Row(f"start to full frame, {name}", "n/a", "n/a",
                                     "ratio <= 1.15", False, str(e)))

    # Wake-ups while waiting for a key at each place a program waits, all side by side.
    def idle(self):
        seconds = self.args.idle
        places = [
            ("menu", "vorminex", b"", "Q  - Quit"),
            ("text field", "vorminex", b"e", "File name:"),
            ("is this correct", "vorminex", b"ex\r", "Is this correct"),
            ("disk question", "vorminex", b"d\r\r", "(Y/N)?"),
            ("quit question", "vorminex", b"q", "Load - Menu"),
            ("title screen", "tarnwick", b"", "Press any key to continue."),
            ("menu", "ref_ncurses_menu", b"", "Q  - Quit"),
            ("text field", "ref_ncurses_menu", b"e", "File name:"),
        ]
        sessions, notes = [], []
        try:
            for place, name, keys, text in places:
                try:
                    p = self.start(name)
                    sessions.append((place, name, p))
                    if p.wait_texts((TITLE_TEXTS[0],) if name == "tarnwick" else MENU_TEXTS[:1]) is None:
                        raise Unavailable(f"{name} did not start: {p.shown()}")
                    p.send(keys)
                    if p.wait_texts((text,)) is None:
                        raise Unavailable(f"{name}: no \"{text}\": {p.shown()}")
                except Unavailable as e:
                    notes.append(str(e))
            for _, _, p in sessions:
                p.quiet(0.3)
            before = {id(p): (proc_cpu_seconds(p.pid), wake_ups(p.pid), p.received)
                      for _, _, p in sessions}
            start = time.perf_counter()
            while time.perf_counter() - start < seconds:
                for _, _, p in sessions:
                    p.read(0.0)
                time.sleep(0.05)
            elapsed = time.perf_counter() - start
            figures = {}
            for place, name, p in sessions:
                cpu, woken, received = before[id(p)]
                figures[(place, name)] = (100.0 * (proc_cpu_seconds(p.pid) - cpu) / elapsed,
                                          wake_ups(p.pid) - woken, p.received - received)
        finally:
            for _, _, p in sessions:
                p.stop()

        def show(key):
            if key not in figures:
                return "n/a"
            percent, woken, sent = figures[key]
            return f"{woken} wake-ups, {percent:.3f} % CPU, {sent} B sent"

        for place, name, _, _ in places:
            if name == "ref_ncurses_menu":
                continue
            ours = figures.get((place, name))
            reference = show((place, "ref_ncurses_menu"))
            self.rows.append(Row(f"idle {seconds:g} s, {name} {place}", show((place, name)),
                                 reference + " (ncurses)" if reference != "n/a" else "-",
                                 "<= 1 wake-up", ours is not None and ours[1] <= 1,
                                 "; ".join(notes) if place == "menu" and name == "vorminex" else ""))

    # Listing directories of growing size: ours (key to screen, peak memory above the
    # program's idle figure), the C reference and ls -C | tail -n 22.
    def listing(self):
        directory = tempfile.mkdtemp(prefix="tarnwick-bench-list-")
        detail = []
        made = 0
        try:
            fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
            try:
                for size in self.args.sizes:
                    started = time.perf_counter()
                    for i in range(made, size):
                        os.close(os.open(f"file{i:07d}.dat", os.O_CREAT | os.O_WRONLY, 0o644,
                                         dir_fd=fd))
                    made = size
                    creation = time.perf_counter() - started
                    # The new entries written out first, not while the listings run.
                    os.sync()
                    detail.append(self.list_size(directory, size, creation))
            finally:
                os.close(fd)
        finally:
            shutil.rmtree(directory, ignore_errors=True)
        self.details.append(("Listing a directory: time to the last screen (ours: from the key; "
                             "the C reference: from its start; ls: the whole command), "
                             "peak memory of the whole process (VmHWM; ours also at the menu)",
                             ("entries", "ours", "C reference", "ls -C | tail -n 22"),
                             [d[0] for d in detail]))
        size = self.args.sizes[-1]
        ours_time, ours_whole, ref_time, ref_peak, ls_time, _, ours_idle = detail[-1][2]
        self.rows.append(Row(f"list {size} entries, time (median of {self.args.list_runs})",
                             ms(ours_time), f"{ms(ref_time)} (C reference); {ms(ls_time)} (ls -C | tail)",
                             "<= 1.2 x C reference", ours_time <= 1.2 * ref_time))
        self.rows.append(Row(f"list {size} entries, peak memory of the whole process",
                             f"{mib(ours_whole)} ({mib(ours_idle)} at the menu)",
                             f"{mib(ref_peak)} (C reference)", "<= C reference + 2 MiB",
                             ours_whole <= ref_peak + 2048))

    def list_size(self, directory, size, creation):
        runs = self.args.list_runs
        ls = shutil.which("ls", path=BASE_ENV["PATH"])
        ref_argv = [self.program("ref_listing"), directory]
        ls_argv = ["/bin/sh", "-c", f"'{ls}' -C '{directory}' | tail -n 22"]
        ref_runs, ls_runs = [], []

        # The C reference takes turns with ours, so that a busy moment of the machine or
        # the disk falls on both alike. ls comes after: freeing the quarter of a gigabyte
        # it takes keeps the kernel busy for a while, and slows whatever runs next.
        def reference():
            ref_runs.append(self.measured_run(ref_argv))

        ours_times, (ours_whole, ours_idle) = self.list_runs(directory, runs, reference)
        for _ in range(runs + 1):
            ls_runs.append(self.measured_run(ls_argv))
        # The first of each warms the caches.
        ref_times = [t for t, _ in ref_runs[1:]]
        ref_peak = max(k for _, k in ref_runs)
        ls_times = [t for t, _ in ls_runs[1:]]
        ls_peak = max(k for _, k in ls_runs)
        ours_time, ref_time, ls_time = (statistics.median(t) for t in (ours_times, ref_times, ls_times))
        row = (f"{size}", f"{ms(ours_time)}, {mib(ours_whole)} ({mib(ours_idle)} at the menu)",
               f"{ms(ref_time)}, {mib(ref_peak)}", f"{ms(ls_time)}, {mib(ls_peak)}")
        return row, creation, (ours_time, ours_whole, ref_time, ref_peak, ls_time, ls_peak,
                               ours_idle)

    def measured_run(self, argv):
        """Time and peak memory of a command, from bench/run_measured: the time it says
        it took ("took S s" on standard error), else from its start to its end."""
        done = subprocess.run([self.program("run_measured"), *argv], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, timeout=600)
        words = done.stderr.split()
        if "measured" not in words:
            raise Unavailable(f"{argv[0]}: {done.stderr.strip()[:200]}")
        at = words.index("measured")
        took = words.index("took") if "took" in words else None
        return float(words[took + 1] if took is not None else words[at + 1]), int(words[at + 3])

    def list_runs(self, directory, runs, between=lambda: None):
        p = PtyProgram([self.program("vorminex")], self.workdir, {"TARNWICK_DRIVE_B": directory})
        times = []
        try:
            if p.wait_texts(MENU_TEXTS) is None:
                raise Unavailable(f"vorminex showed no menu: {p.shown()}")
            p.quiet(0.1)
            idle = proc_status(p.pid, "VmHWM")
            for _ in range(runs + 1):  # the first warms the caches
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
                                     marker=b"continue", timeout=120)
                if shown is None:
                    raise Unavailable(f"the listing did not end: {p.shown()}")
                times.append(shown - sent)
                p.send(b" ")
                if p.wait_texts(MENU_TEXTS) is None:
                    raise Unavailable(f"no menu after the listing: {p.shown()}")
                p.quiet(0.05)
                between()
            # VmHWM, the high-water mark of this process alone: whole, as the reference's.
            whole = proc_status(p.pid, "VmHWM")
        finally:
            p.stop()
        return times[1:], (whole, idle)

    # 100 keys pasted into a terminal that reads 1000 bytes a second: what is sent after
    # the paste and when the last screen has arrived, beside what drawing every screen of
    # the same keys costs.
    def slow_paste(self):
        paste = b"e" + b"x\rn" * 33
        rate, chunk = 1000, 50
        p = self.started_menu("vorminex")
        try:
            p.quiet()
            before = p.received
            sent = p.send(paste)
            last = sent
            quiet_since = time.perf_counter()
            deadline = sent + 60
            while time.perf_counter() < deadline:
                time.sleep(chunk / rate)
                ready, _, _ = select.select([p.master], [], [], 0)
                data = os.read(p.master, chunk) if ready else b""
                now = time.perf_counter()
                if data:
                    p.received += len(data)
                    p.screen.feed(data)
                    last, quiet_since = now, now
                elif p.unread_input() == 0 and now - quiet_since > 0.5:
                    break
            after = p.received - before
            if not (p.screen.contains("File name:") and not p.screen.contains("correct")):
                raise Unavailable(f"the last screen is not the erase field: {p.shown()}")
            took = last - sent
        finally:
            p.stop()
        # The same keys one at a time, every screen drawn.
        p = self.started_menu("vorminex")
        try:
            p.quiet()
            before = p.received
            for key in paste:
                p.send(bytes([key]))
                p.quiet(0.03)
            every = p.received - before
        finally:
            p.stop()
        self.rows.append(Row("100 keys pasted, terminal reading 1000 B/s: bytes after the paste",
                             f"{after} B", f"{every} B (every screen drawn)", "<= 400 B",
                             after <= 400))
        self.rows.append(Row("100 keys pasted, terminal reading 1000 B/s: time to the last screen",
                             ms(took), f"{ms(every / rate)} (every screen, at that rate)", "-",
                             None))
        self.trickled_paste(after)

    # The same keys typed 1 to 10 ms apart (a fixed random order) into the same slow
    # terminal: the bytes sent from the first key until the last screen has arrived.
    def trickled_paste(self, burst):
        paste = b"e" + b"x\rn" * 33
        rate, chunk = 1000, 10
        gaps = random.Random(20251225)
        p = self.started_menu("vorminex")
        try:
            p.quiet()
            before = p.received
            start = time.perf_counter()
            due, next_key, next_read = start, 0, start
            quiet_since, deadline = start, start + 120
            while time.perf_counter() < deadline:
                now = time.perf_counter()
                if next_key < len(paste) and now >= due:
                    p.send(paste[next_key:next_key + 1])
                    next_key += 1
                    due = now + gaps.uniform(0.001, 0.010)
                if now >= next_read:
                    ready, _, _ = select.select([p.master], [], [], 0)
                    data = os.read(p.master, chunk) if ready else b""
                    next_read = now + chunk / rate
                    if data:
                        p.received += len(data)
                        p.screen.feed(data)
                        quiet_since = now
                    elif next_key == len(paste) and p.unread_input() == 0 \
                            and now - quiet_since > 0.5:
                        break
                time.sleep(max(0.0, min(due if next_key < len(paste) else next_read,
                                        next_read) - time.perf_counter()))
            after = p.received - before
            if not (p.screen.contains("File name:") and not p.screen.contains("correct")):
                raise Unavailable(f"the last screen is not the erase field: {p.shown()}")
        finally:
            p.stop()
        self.rows.append(Row("100 keys 1-10 ms apart, terminal reading 1000 B/s: bytes",
                             f"{after} B", f"{burst} B (the same keys pasted at once)",
                             "<= 3 x the paste", after <= 3 * burst,
                             "a pseudo-terminal passes every frame on at once and counts "
                             "nothing queued (TIOCOUTQ 0), so no frame can be seen to wait"))

    # Start to the first frame through the installed commands (the launcher, then the
    # program), beside the same one-frame reference.
    def installed(self):
        prefix = tempfile.mkdtemp(prefix="tarnwick-bench-install-")
        try:
            build = os.path.abspath(self.args.build)
            done = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                                  capture_output=True, text=True, timeout=120)
            if done.returncode != 0:
                raise Unavailable(f"cmake --install: {done.stderr.strip()[:200]}")
            home = os.path.join(prefix, "home")
            os.makedirs(home)
            env = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data")}
            cases = [("tarnwick", TITLE_TEXTS, b"to continue."),
                     ("vorminex", MENU_TEXTS, b"systems menu")]
            for name, texts, marker in cases:
                command = os.path.join(prefix, "bin", name)

                def one(argv):
                    p = PtyProgram(argv, self.workdir, env)
                    try:
                        shown = p.wait_texts(texts, marker=marker, timeout=5.0)
                        if shown is None:
                            raise Unavailable(f"{argv[0]} showed no full frame: {p.shown()}")
                        return shown - p.started
                    finally:
                        p.stop()

                one([command])  # makes the package directory
                if name not in self.frames:
                    self.frames[name] = self.one_start(name, (), texts, marker, settle=True)[1]
                frame = self.frames[name]
                ours, ref = [], []
                for _ in range(self.args.runs):
                    ours.append(one([command]))
                    ref.append(one([self.program("ref_one_frame"), frame]))
                ratio = statistics.median(ours) / statistics.median(ref)
                self.rows.append(Row(f"start to full frame, installed {name} (median of "
                                     f"{self.args.runs})", f"{spread(ours)}, ratio {ratio:.2f}",
                                     f"{spread(ref)}, one-frame PIE C", "ratio <= 1.3",
                                     ratio <= 1.3))
        except (Unavailable, OSError, subprocess.SubprocessError) as e:
            self.rows.append(Row("start to full frame, installed commands", "n/a", "n/a",
                                 "ratio <= 1.3", False, str(e)))
        finally:
            shutil.rmtree(prefix, ignore_errors=True)

    # Erase, rename and listing inside a diskette image (bench/diskette_bench, as it is),
    # each beside the mtools command alone.
    def diskette(self):
        done = subprocess.run([self.program("diskette_bench"), "--benchmark_format=json",
                               "--benchmark_repetitions=5",
                               "--benchmark_report_aggregates_only=true"],
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0:
            raise Unavailable(f"diskette_bench: {done.stderr.strip()[:200]}")
        medians = {b["run_name"]: b["real_time"] for b in json.loads(done.stdout)["benchmarks"]
                   if b.get("aggregate_name") == "median"}
        for what, ours, tool, goal in (("erase inside a 1.44 MB image", "EraseOurs", "EraseMdel", 2),
                                       ("rename inside a 1.44 MB image", "RenameOurs", "RenameMren", 2),
                                       ("listing of a 1.44 MB image", "ListOurs", "ListMdir", 1.3)):
            o, t = medians.get(ours), medians.get(tool)
            if o is None or t is None:
                self.rows.append(Row(what, "n/a", "n/a", f"<= {goal} x", False, "not measured"))
                continue
            self.rows.append(Row(f"{what} (median of 5)", f"{o:.2f} ms, {o / t:.2f} x",
                                 f"{t:.2f} ms ({ {'EraseMdel': 'mdel', 'RenameMren': 'mren', 'ListMdir': 'mdir'}[tool]} alone)",
                                 f"<= {goal} x the tool alone", o <= goal * t))

    def run(self):
        steps = [self.frame_and_keys, self.walk, self.startup, self.installed, self.idle,
                 self.slow_paste, self.diskette, self.listing]
        if self.args.only:
            steps = [step for step in steps if step.__name__ in self.args.only]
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


LEGEND = ("Times are medians, with the middle half of the runs (25th-75th percentile) in "
          "brackets where there are enough runs.")


HEADERS = ("measure", "ours", "reference", "goal", "result")


def cells(row):
    return (row.measure, row.ours, row.reference, row.goal, row.result)


def text_table(header, rows):
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(header)]
    line = lambda values: "  ".join(v.ljust(w) for v, w in zip(values, widths)).rstrip()
    return "\n".join([line(header), line("-" * w for w in widths)] + [line(r) for r in rows])


def markdown(header, rows):
    escape = lambda s: s.replace("|", "\\|")
    out = ["| " + " | ".join(escape(h) for h in header) + " |", "|" + "---|" * len(header)]
    out += ["| " + " | ".join(escape(c) for c in r) + " |" for r in rows]
    return out


def notes_of(rows):
    return [f"{r.measure}: {r.note}" for r in rows if r.note]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build-release"),
                        help="build directory with bin/ and bench/ (default: build-release)")
    parser.add_argument("--markdown", metavar="PATH", help="also write the tables as Markdown")
    parser.add_argument("--runs", type=int, default=21, help="start-up runs per program")
    parser.add_argument("--keys", type=int, default=300, help="keys for the echo latency")
    parser.add_argument("--idle", type=float, default=10.0, help="seconds idle at each place")
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000, 100000, 1000000],
                        help="directory sizes to list, growing")
    parser.add_argument("--list-runs", type=int, default=5, help="listings per size and program")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    parser.add_argument("--only", nargs="+", metavar="STEP",
                        help="run only these steps (frame_and_keys walk startup installed "
                             "idle slow_paste diskette listing)")
    args = parser.parse_args()

    about = f"{machine()}; commit {revision(os.path.dirname(here))}"
    bench = Bench(args)
    bench.run()
    main_rows = [cells(r) for r in bench.rows]
    print(f"machine: {about}\n{LEGEND}\n")
    print(text_table(HEADERS, main_rows))
    for title, header, rows in bench.details:
        print(f"\n{title}\n{text_table(header, rows)}")
    notes = notes_of(bench.rows)
    if notes:
        print("\nnotes:\n" + "\n".join("  " + n for n in notes))
    if args.markdown:
        out = [f"Machine: {about}", "", LEGEND, ""] + markdown(HEADERS, main_rows)
        for title, header, rows in bench.details:
            out += ["", title + ":", ""] + markdown(header, rows)
        if notes:
            out += [""] + [f"- {n}" for n in notes]
        with open(args.markdown, "w") as f:
            f.write("\n".join(out) + "\n")
        print(f"\nMarkdown tables written to {args.markdown}")
    missed = [r for r in bench.rows if r.passed is False]
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
