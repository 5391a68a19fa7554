#!/usr/bin/env python3
"""The keyring wrapper ends its bus and keyring (and what the command left
running) on every way out, and holds none of the caller's open files in them.

    with_private_keyring_test.py WRAPPER
"""

import fcntl
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

WRAPPER = None  # set from the command line

# Run under the wrapper: records the pids and open files of the bus and the
# keyring (found through the bus), then does what its mode says.
PROBE = r"""
import json, os, subprocess, sys, time
report, mode = sys.argv[1], sys.argv[2]

def owner_pid(name):
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name],
        capture_output=True, text=True, check=True).stdout
    return int(reply.split()[-1])

def open_files(pid):
    folder = "/proc/%d/fd" % pid
    return [os.readlink(os.path.join(folder, fd)) for fd in os.listdir(folder)]

found = {"home": os.environ["HOME"]}
for role, name in (("bus", "org.freedesktop.DBus"), ("keyring", "org.freedesktop.secrets")):
    pid = owner_pid(name)
    found[role] = {"pid": pid, "files": open_files(pid)}
if mode == "child":
    found["child"] = subprocess.Popen(["sleep", "300"]).pid
with open(report + ".part", "w") as out:
    json.dump(found, out)
os.rename(report + ".part", report)
if mode.startswith("exit"):
    sys.exit(int(mode[4:]))
if mode == "killed":
    os.kill(os.getpid(), 9)
if mode == "wait":
    time.sleep(300)
"""


def running(pid):
    """True while `pid` exists and is not a zombie."""
    try:
        state = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return state != "Z"


def until_ended(pids, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and any(running(pid) for pid in pids):
        time.sleep(0.05)
    return [pid for pid in pids if running(pid)]


class WrapperEndsWhatItStarted(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="talvo-keyring-test."))
        self.probe = self.folder / "probe.py"
        self.probe.write_text(PROBE)
        self.report = self.folder / "report.json"
        self.lock_path = self.folder / "caller.lock"

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.folder)], check=True)

    def start(self, mode):
        """The wrapper around the probe, with the caller's locked file open."""
        lock = os.open(self.lock_path, os.O_CREAT | os.O_RDWR, 0o600)
        fcntl.flock(lock, fcntl.LOCK_EX)
        wrapper = subprocess.Popen(
            [WRAPPER, sys.executable, str(self.probe), str(self.report), mode],
            pass_fds=(lock,), stderr=subprocess.DEVNULL)
        os.close(lock)  # from here on only the wrapper's side holds the lock
        return wrapper

    def found(self, wrapper):
        deadline = time.monotonic() + 60
        while not self.report.exists():
            self.assertIsNone(wrapper.poll(), "the wrapper ended before the probe reported")
            self.assertLess(time.monotonic(), deadline, "the probe did not report")
            time.sleep(0.05)
        return json.loads(self.report.read_text())

    def check_ended(self, found, extra_pids=()):
        pids = [found["bus"]["pid"], found["keyring"]["pid"], *extra_pids]
        self.assertEqual(until_ended(pids), [], "still running")
        for role in ("bus", "keyring"):
            self.assertNotIn(str(self.lock_path), found[role]["files"], role)
        again = os.open(self.lock_path, os.O_RDWR)
        try:
            fcntl.flock(again, fcntl.LOCK_EX | fcntl.LOCK_NB)  # raises while anyone holds it
        finally:
            os.close(again)
        self.assertFalse(Path(found["home"]).exists(), "home folder left behind")

    def test_every_way_out(self):
        # (case, probe mode, what to do to the wrapper, its exit status)
        cases = [
            ("the command succeeds", "exit0", None, 0),
            ("the command fails", "exit3", None, 3),
            ("the command is killed", "killed", None, 128 + signal.SIGKILL),
            ("the wrapper is stopped", "wait", signal.SIGTERM, 128 + signal.SIGTERM),
            ("the wrapper is interrupted", "wait", signal.SIGINT, 128 + signal.SIGINT),
            ("the command leaves a child running", "child", None, 0),
        ]
        for case, mode, stop_with, status in cases:
            with self.subTest(case):
                self.report.unlink(missing_ok=True)
                wrapper = self.start(mode)
                found = self.found(wrapper)
                if stop_with:
                    wrapper.send_signal(stop_with)
                self.assertEqual(wrapper.wait(60), status)
                self.check_ended(found, [found["child"]] if "child" in found else [])

    def test_a_killed_wrapper_takes_its_helpers_along(self):
        wrapper = self.start("wait")
        found = self.found(wrapper)
        wrapper.kill()
        wrapper.wait()
        # The kernel signals the orphans; nothing is left running.
        self.assertEqual(until_ended([found["bus"]["pid"], found["keyring"]["pid"]]), [])
        subprocess.run(["rm", "-rf", found["home"]], check=True)

    def test_listing_tests_starts_no_bus(self):
        listed = subprocess.run(
            [WRAPPER, "sh", "-c", 'echo "$HOME $DBUS_SESSION_BUS_ADDRESS"', "--gtest_list_tests"],
            capture_output=True, text=True, check=True,
            env=dict(os.environ, HOME="/caller-home", DBUS_SESSION_BUS_ADDRESS="caller-bus"))
        self.assertEqual(listed.stdout, "/caller-home caller-bus\n")


if __name__ == "__main__":
    WRAPPER = sys.argv.pop(1)
    unittest.main(verbosity=2)
