"""The command-line options ask the sign-in state or sign out, in any
argument position, print one line, open no window and need no display."""

import subprocess
import sys
import time
from contextlib import nullcontext
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402

OUT, ERR = "stdout", "stderr"


def run(t):
    api = s.SigninPlatform(t)
    no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(t.folder / "no-bus")}
    # (case, arguments, record seeded, environment, lock held elsewhere,
    #  stream, line, status, record left, marker raised)
    cases = [
        ("state, signed in", ["--talvo-signin-state"], True, {}, False, OUT,
         "shared sign-in: signed in", 0, True, False),
        ("state, signed out", ["--talvo-signin-state"], False, {}, False, OUT,
         "shared sign-in: signed out", 0, False, False),
        ("state without a keyring", ["--talvo-signin-state"], False, no_bus, False, OUT,
         "shared sign-in: signed out", 0, False, False),
        ("state wins over sign-out", ["--talvo-signout", "x", "--talvo-signin-state"], True, {},
         False, OUT, "shared sign-in: signed in", 0, True, False),
        ("sign-out of a record", [s.PANEL_URL, "--talvo-signout"], True, {}, False, OUT,
         "shared sign-in: signed out (record removed)", 0, False, True),
        ("sign-out with shared sign-in off", ["--talvo-signout"], True,
         {"TALVO_SHARED_SIGNIN": "0"}, False, OUT, "shared sign-in: signed out (record removed)",
         0, False, True),
        ("sign-out without a record", ["--talvo-signout"], False, {}, False, OUT,
         "shared sign-in: signed out (no record)", 0, False, True),
        ("sign-out while the lock is held", ["--talvo-signout"], True, {}, True, ERR,
         "shared sign-in: sign-out failed (busy)", 2, True, False),
        ("sign-out without a keyring", ["--talvo-signout"], False, no_bus, False, ERR,
         "shared sign-in: sign-out failed (no-vault)", 2, False, False),
    ]
    for (case, args, seeded, env, locked, stream, line, status, left, raised) in cases:
        s.keyring_clear(t)
        token = api.refresh_token_for("u-9")
        if seeded:
            s.keyring_write(t, "u-9", token)
        before = s.marker(t)
        mark = t.mark()
        with s.lock_held_elsewhere(t) if locked else nullcontext():
            started = time.monotonic()
            got = s.run_to_end(t, args, env, name="cli-" + case.replace(" ", "-").replace(",", ""))
            waited = time.monotonic() - started
        code, out, err = got
        t.expect(case, (code, out, err),
                 (status, [line] if stream == OUT else [], [line] if stream == ERR else []))
        t.expect(case + ": record left", s.keyring_read(t) is not None, left)
        t.expect(case + ": marker raised", s.marker(t) > before, raised)
        if locked:
            t.expect_true(case + ": waited for the lock", waited >= 2.8, "%.1fs" % waited)
        logouts = api.requests_to("/api/auth/logout", mark)
        if raised and seeded:
            t.expect(case + ": the server is told", [r.body for r in logouts],
                     [b'{"everywhere":true,"refreshToken":"' + token.encode() + b'"}'])
        else:
            t.expect(case + ": the server is not told", logouts, [])

    # The server being down does not stop a local sign-out.
    s.keyring_clear(t)
    s.keyring_write(t, "u-9", api.refresh_token_for("u-9"))
    api.fail = {"/api/auth/logout": 503}
    t.expect("sign-out while the server fails", s.run_to_end(t, ["--talvo-signout"]),
             (0, ["shared sign-in: signed out (record removed)"], []))
    t.expect("the record is gone all the same", s.keyring_read(t), None)
    api.fail = {}

    # The program name counts as an argument too.
    env = dict(t.base_env, TALVO_SIGNIN_DIR=str(t.signin_dir))
    env.pop("DISPLAY")
    named = subprocess.run(["--talvo-signin-state"], executable=t.shell_binary, env=env,
                           capture_output=True, text=True, timeout=60)
    t.expect("started under the option's name", (named.returncode, named.stdout, named.stderr),
             (0, "shared sign-in: signed out\n", ""))

    # An argument that only resembles an option is not one: the shell starts.
    mark = t.mark()
    shell = t.launch(["--talvo-signout=1", "--Talvo-signin-state", "-talvo-signout"],
                     name="not-an-option")
    shown = api.panel("panel", since=mark)
    t.expect("a look-alike option opens the panel", shown["path"], s.PANEL_PATH_AND_QUERY)
    t.expect("and prints nothing", shell.stdout(), [])
    shell.stop()
    api.expect_no_secret_in_logs()
