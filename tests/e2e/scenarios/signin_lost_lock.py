"""A shell whose device lock is taken from it while one of its requests is on
its way (another shell found the lock stale, removed it and made its own)
writes nothing after that request: neither the record nor the marker. The
page commands answer "busy", the sign-in start opens its own sign-in with
"busy", and the other shell's lock is left alone."""

import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402


def steal_lock_during(t, api, path, act):
    """Runs act() in a thread; once its request to `path` has arrived, takes
    the device lock over as another shell that found it stale does, then
    lets the request be answered. (act's result, the other shell's lock file
    text afterwards)."""
    gate = api.hold(path)
    outcome = {}
    acting = threading.Thread(target=lambda: outcome.update(value=act()))
    acting.start()
    try:
        t.expect_true(path + " arrives", gate.arrived.wait(60), "no request within 60 s")
        ours = t.signin_dir / "device.lock"
        t.expect_true(path + ": the lock is held meanwhile", ours.exists(), "no device.lock")
        ours.unlink()
        with s.lock_held_elsewhere(t) as theirs:
            gate.release.set()
            acting.join(120)
            left = theirs.read_text() if theirs.exists() else None
    finally:
        gate.release.set()
        acting.join(120)
        api.held.pop(path, None)
    return outcome.get("value"), left


def run(t):
    api = s.SigninPlatform(t)
    s.keyring_clear(t)
    t.launch([s.start_address("a")], s.app_data_of(t, "a"), name="shell-a")
    shown = api.panel("a")

    # A mint whose lock is lost before its ticket request, or while its
    # redeem request is on its way (the last one before the keyring write).
    for held in ("/api/sso/ticket", "/api/sso/client-session"):
        mark = t.mark()
        access = api.sign_in("u-7")
        answer, theirs = steal_lock_during(t, api, held, lambda: api.invoke(
            shown, "talvo_signin_mint", {"access": access}))
        t.expect("mint, lock lost at " + held, answer, {"err": "busy"})
        t.expect("mint, lock lost at " + held + ": the other shell's lock", theirs, "1\n")
        t.expect("mint, lock lost at " + held + ": the record", s.keyring_read(t), None)
        t.expect("mint, lock lost at " + held + ": redeem requests",
                 len(api.requests_to("/api/sso/client-session", mark)),
                 1 if held == "/api/sso/client-session" else 0)

    # A forget whose lock is lost while its sign-out request is on its way
    # deletes nothing and raises no marker.
    s.keyring_write(t, "u-7", api.refresh_token_for("u-7"))
    stored, marker = s.keyring_read(t), s.marker(t)
    answer, theirs = steal_lock_during(t, api, "/api/auth/logout",
                                       lambda: api.invoke(shown, "talvo_signin_forget"))
    t.expect("forget, lock lost", answer, {"err": "busy"})
    t.expect("forget, lock lost: the other shell's lock", theirs, "1\n")
    t.expect("forget, lock lost: the record is kept", s.keyring_read(t), stored)
    t.expect("forget, lock lost: the marker", s.marker(t), marker)

    # A start whose lock is lost while its refresh request is on its way
    # does not store the rotated token over the other shell's result.
    s.keyring_write(t, "u-8", api.refresh_token_for("u-8"))
    stored = s.keyring_read(t)
    mark = t.mark()
    started = {}

    def start():
        started["shell"] = t.launch([s.start_address("b")], s.app_data_of(t, "b"), name="shell-b")
        return api.panel("b", since=mark)

    answer, theirs = steal_lock_during(t, api, "/api/auth/refresh", start)
    t.expect("start, lock lost: its own sign-in", (answer["path"], answer["user"]),
             (s.PANEL_PATH_AND_QUERY + "&shell=b", None))
    t.expect("start, lock lost: the other shell's lock", theirs, "1\n")
    t.expect("start, lock lost: log", s.signin_lines(started["shell"]),
             [s.log_line("start: own sign-in (busy)")])
    t.expect("start, lock lost: the record is kept", s.keyring_read(t), stored)
    t.expect("start, lock lost: no ticket asked for", api.requests_to("/api/sso/ticket", mark), [])
    api.expect_no_secret_in_logs()
