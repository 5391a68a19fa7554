"""Processes under test (the shell, or the bare baseline) and their X windows."""

import os
import re
import signal
import subprocess
import time
from pathlib import Path


def _unescape_xprop(text):
    """xprop writes bytes outside ASCII as octal escapes and puts a backslash
    before quotes and backslashes."""

    def unescape(escape):
        code = escape.group(1)
        return bytes([int(code, 8)]) if len(code) == 3 else code

    return re.sub(rb"\\([0-7]{3}|.)", unescape, text.encode()).decode("utf-8", "replace")


class XWindow:
    def __init__(self, window_id, env):
        self.id = window_id
        self._env = env

    def _xprop(self, *names):
        probe = subprocess.run(["xprop", "-notype", "-id", self.id, *names], env=self._env,
                               capture_output=True)
        return probe.stdout.decode("utf-8", "replace")

    def title(self):
        match = re.search(r'^_NET_WM_NAME = "(.*)"$', self._xprop("_NET_WM_NAME"), re.M)
        if not match:
            return None
        return _unescape_xprop(match.group(1))

    def states(self):
        """The _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_MAXIMIZED_VERT", ...}."""
        line = self._xprop("_NET_WM_STATE")
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", line.split("=", 1)[-1]))

    def maximised(self):
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.states()

    def _xwininfo(self):
        """xwininfo's numbered lines, e.g. {"Width": 1280, "Absolute upper-left X": 0}."""
        probe = subprocess.run(["xwininfo", "-id", self.id], env=self._env, capture_output=True,
                               text=True)
        return {name: int(value) for name, value in
                re.findall(r"^\s*([A-Za-z][\w -]*):\s+(-?\d+)$", probe.stdout, re.M)}

    def _pair(self, first, second):
        numbers = self._xwininfo()
        return (numbers[first], numbers[second]) if first in numbers and second in numbers else None

    def size(self):
        return self._pair("Width", "Height")

    def position(self):
        """The absolute (x, y) of its top-left corner inside the frame."""
        return self._pair("Absolute upper-left X", "Absolute upper-left Y")

    def frame_extents(self):
        """The window manager's frame around it: (left, right, top, bottom), or None."""
        numbers = re.findall(r"\d+", self._xprop("_NET_FRAME_EXTENTS").split("=", 1)[-1])
        return tuple(int(number) for number in numbers) if len(numbers) == 4 else None

    def active(self):
        """Whether the window manager has made it the active window."""
        probe = subprocess.run(["xdotool", "getactivewindow"], env=self._env,
                               capture_output=True, text=True)
        return probe.stdout.strip() == self.id

    def exists(self):
        probe = subprocess.run(["xwininfo", "-id", self.id], env=self._env, capture_output=True)
        return probe.returncode == 0


class Process:
    """A started program with its output in files; stopped with its whole
    process group (web processes and any shell it started itself)."""

    def __init__(self, name, argv, env, log_folder: Path):
        self.name = name
        self.argv = argv
        self._env = env
        self.stdout_path = log_folder / (name + ".stdout")
        self.stderr_path = log_folder / (name + ".stderr")
        self.started_at = time.monotonic()
        self.popen = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                      stdout=open(self.stdout_path, "wb"),
                                      stderr=open(self.stderr_path, "wb"),
                                      start_new_session=True)
        self.pid = self.popen.pid

    def stdout(self):
        return self.stdout_path.read_text(errors="replace").splitlines()

    def stderr(self):
        return self.stderr_path.read_text(errors="replace").splitlines()

    def wait_line(self, pattern, timeout=60, stream="stdout"):
        """The first line of `stream` matching the regular expression, or None."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.stdout() if stream == "stdout" else self.stderr()
            for line in lines:
                if re.search(pattern, line):
                    return line
            if time.monotonic() > deadline or self.popen.poll() is not None and not lines:
                return None
            time.sleep(0.1)

    def windows(self):
        probe = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                               env=self._env, capture_output=True, text=True)
        return [XWindow(line.strip(), self._env) for line in probe.stdout.split() if line.strip()]

    def window(self, timeout=60):
        """Its first visible top-level window, once it has one (else None)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows()
            if found:
                return found[0]
            if self.popen.poll() is not None:
                return None
            time.sleep(0.2)
        return None

    def rss_kib(self):
        """Resident memory of this process alone (not its web processes)."""
        try:
            status = Path("/proc/%d/status" % self.pid).read_text()
        except OSError:
            return None
        match = re.search(r"^VmRSS:\s+(\d+) kB", status, re.M)
        return int(match.group(1)) if match else None

    def exit_status(self, timeout=60):
        """Waits for the process to end by itself; its exit status, or None."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def running(self):
        return self.popen.poll() is None

    def stop(self):
        if self.popen.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.popen.wait()
