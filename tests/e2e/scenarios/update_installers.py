"""Starting the installer: a .deb is handed to xdg-open with its path, an
AppImage is made executable (0o755) and started itself; either way the page
gets the path first and the shell ends with status 0 about 0.9 s later.
The AppImage is started as the file that was written, by its open
descriptor, so a script hears of itself as "/proc/self/fd/N"."""

import base64
import json
import os
import re
import stat
import threading
import time

from talvo_e2e.context import page

# Each shell opens the panel with a channel of its own in its start address.
DRIVER = page("e2e.drive(new URLSearchParams(location.search).get('channel'));")


def launch(t, channel):
    return t.launch(["https://app.talvo.io/app/hvac?channel=" + channel], name="shell-" + channel)


def watch_end(shell):
    """A list that gets the monotonic time at which `shell` ends."""
    ended = []
    threading.Thread(target=lambda: (shell.popen.wait(), ended.append(time.monotonic())),
                     daemon=True).start()
    return ended


def send_package(t, channel, filename, content):
    """begin, one chunk and install from the page; the chunk and install
    answers, the latter as an entry with the time its report arrived."""
    code = """
const data = %s;
const begun = await e2e.invoke("talvo_update_begin", {filename: %s, total: %d});
const chunk = await e2e.invoke("talvo_update_chunk", {data: data});
await e2e.report("sent", [begun, chunk]);
const installed = await e2e.invoke("talvo_update_install", {});
await e2e.report("installed", installed);
""" % (json.dumps(base64.b64encode(content).decode()), json.dumps(filename), len(content))
    mark = t.mark()
    t.platform.queue_step(channel, code)
    sent = t.result("sent", since=mark)
    installed = t.entry("installed", since=mark)
    return sent, installed


def written_at(path):
    """When `path` was last written, on the monotonic clock."""
    return time.monotonic() - (time.time() - os.stat(path).st_mtime)


def check_end(t, case, shell, ended, answered_at, started_at):
    t.expect(case + ": exit status", shell.exit_status(timeout=60), 0)
    ended_at = ended[0] if ended else time.monotonic()
    t.expect_true(case + ": the answer came first, the end soon after",
                  0 <= ended_at - answered_at < 15, "%.2fs" % (ended_at - answered_at))
    # The installer's own start is a little later than the shell's spawn of it.
    t.expect_true(case + ": the shell ends about 0.9 s after the installer started",
                  ended_at - started_at >= 0.4, "%.2fs" % (ended_at - started_at))


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    folder = t.folder / "tmp" / "talvo-update"

    # A .deb: xdg-open with the path as its one argument.
    deb = str(folder / "talvo-hvac_1.0.1_amd64.deb")
    shell = launch(t, "deb")
    ended = watch_end(shell)
    sent, installed = send_package(t, "deb", "talvo-hvac_1.0.1_amd64.deb", b"debian package")
    t.expect(".deb: begin and chunk", sent, [{"ok": deb}, {"ok": 14}])
    t.expect(".deb: install", installed["value"], {"ok": deb})
    opened = t.until(lambda: t.records("xdg-open"), "xdg-open")
    t.expect(".deb: xdg-open", [call["argv"] for call in opened], [[deb]])
    check_end(t, ".deb", shell, ended, installed["at"],
              written_at(t.folder / "stand-in-calls.jsonl"))

    # An AppImage: a small script that leaves a marker when it runs.
    marker = t.folder / "appimage-ran"
    script = ("#!/bin/sh\necho \"$0 $#\" > %s\n" % marker).encode()
    appimage = str(folder / "Talvo-hvac.AppImage")
    shell = launch(t, "appimage")
    ended = watch_end(shell)
    sent, installed = send_package(t, "appimage", "Talvo-hvac.AppImage", script)
    t.expect("AppImage: begin and chunk", sent, [{"ok": appimage}, {"ok": len(script)}])
    t.expect("AppImage: install", installed["value"], {"ok": appimage})
    t.expect("AppImage: mode", oct(stat.S_IMODE(os.stat(appimage).st_mode)), oct(0o755))
    ran = t.until(lambda: marker.exists() and marker.read_text(), "the AppImage's marker")
    t.expect_true("AppImage: started by its descriptor with no arguments",
                  re.fullmatch(r"/proc/self/fd/\d+ 0\n", ran), ran)
    check_end(t, "AppImage", shell, ended, installed["at"], written_at(marker))
    t.expect("AppImage: xdg-open not used", len(t.records("xdg-open")), 1)
