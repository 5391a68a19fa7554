"""The desktop a shell runs on: Xvfb on a display it picks itself, openbox as
the window manager, gnome-keyring on the run's session bus, and recording
stand-ins for the programs the shell starts."""

import os
import subprocess
import time
from pathlib import Path


def wait_until(probe, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if probe():
            return
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def start_display(log_folder: Path, screen="1920x1080"):
    """Starts Xvfb with -displayfd on a screen of `screen` pixels; returns
    (process, ":N")."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL,
        stderr=open(log_folder / "xvfb.log", "wb"))
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise RuntimeError("Xvfb ended before it named its display")
            number += chunk
    return process, ":" + number.decode().strip()


def start_window_manager(env, log_folder: Path):
    process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                               stderr=open(log_folder / "openbox.log", "wb"))

    def managing():
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                               capture_output=True, text=True)
        return "window id" in probe.stdout

    wait_until(managing, 30, "openbox")
    return process


def start_keyring(env, log_folder: Path):
    """gnome-keyring's secret service, its login collection unlocked with "pw"."""
    process = subprocess.Popen(
        ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"], env=env,
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
        stderr=open(log_folder / "keyring.log", "wb"))
    process.stdin.write(b"pw")
    process.stdin.close()

    def owned():
        probe = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
            env=env, capture_output=True, text=True)
        return "boolean true" in probe.stdout

    wait_until(owned, 30, "gnome-keyring")
    return process


STAND_IN = """#!/usr/bin/python3
# Records how it was started, one JSON line per call, and succeeds.
import json, os, sys
with open({record!r}, "a") as record:
    record.write(json.dumps({{"program": {name!r}, "argv": sys.argv[1:]}}) + "\\n")
"""


def install_stand_ins(folder: Path, record: Path, names=("spd-say", "xdg-open")):
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        path = folder / name
        path.write_text(STAND_IN.format(record=str(record), name=name))
        path.chmod(0o755)
