#!/usr/bin/env python3
"""Runs local_pages_app under an X server of its own and checks what its
local pages saw: admitted in "main" and "private-*", refused in "talvo-game",
the stub page for every path, served without a Content-Security-Policy.

    local_pages_test.py APP STUB_PAGE
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

# The end-to-end harness starts the X server the same way for every test.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from talvo_e2e.desktop import start_display  # noqa: E402

APP_TIMEOUT = 240  # seconds, for a loaded machine

ADMITTED = {
    "dovi_devtools": {"err": "Command dovi_devtools not found"},
    "talvo_window_ctl": {"err": "Command talvo_window_ctl not found"},
    "plugin:app|version": {"ok": "1.0.0"},
    "plugin:window|set_size": {"err": "Command plugin:window|set_size not allowed by ACL"},
}
REFUSED = {command: {"err": "Command %s not allowed by ACL" % command} for command in ADMITTED}

# label -> (address, answers)
WINDOWS = {
    "main": ("vessel://localhost/index.html", ADMITTED),
    "talvo-game": ("vessel://localhost/index.html", REFUSED),
    "private-x": ("vessel://localhost/settings", ADMITTED),
}


def main():
    # Stopped, the test still ends the app and the X server on its way out.
    signal.signal(signal.SIGTERM, lambda signum, _frame: sys.exit(128 + signum))
    app, stub_page = sys.argv[1], sys.argv[2]
    with open(stub_page, encoding="utf-8") as stub:
        stub_text = stub.read()
    with tempfile.TemporaryDirectory(prefix="talvo-local-pages-") as folder:
        xvfb, display = start_display(Path(folder), "1280x1024")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
               "HOME": folder, "XDG_RUNTIME_DIR": folder, "XDG_CACHE_HOME": folder + "/cache",
               "XDG_DATA_HOME": folder + "/data", "XDG_CONFIG_HOME": folder + "/config",
               "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1",
               "WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
        # The test's own session bus (dbus-run-session); without one GLib would
        # autolaunch a bus that outlives the test.
        if "DBUS_SESSION_BUS_ADDRESS" in os.environ:
            env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        try:
            run = subprocess.run([app], env=env, capture_output=True, text=True,
                                 timeout=APP_TIMEOUT)
        finally:
            xvfb.terminate()
            xvfb.wait()
    lines = [line for line in run.stdout.splitlines() if line.startswith("RESULTS ")]
    if run.returncode != 0 or not lines:
        sys.exit("the app ended with %d and no results\n%s" % (run.returncode, run.stderr))
    results = json.loads(lines[0][len("RESULTS "):])

    failures = []
    for label, (address, answers) in WINDOWS.items():
        expected = {"href": address, "vessel": "object", "answers": answers,
                    "pattern": '{"pattern":"brownfield"}', "frozen": True,
                    "prototypeFrozen": False, "status": 200, "contentType": "text/html",
                    "csp": None, "body": stub_text}
        seen = results.get(label)
        if seen != expected:
            failures.append("%s:\n  expected %s\n  actual   %s" % (
                label, json.dumps(expected, sort_keys=True), json.dumps(seen, sort_keys=True)))
    if failures:
        sys.exit("\n".join(failures))
    print("local pages: %d windows as expected" % len(WINDOWS))


if __name__ == "__main__":
    main()
