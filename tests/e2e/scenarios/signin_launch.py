"""Each way the sign-in start at launch ends without a hand-off: the page
opens on the start address signed out, one log line names the outcome, and
the keyring item is deleted, kept or refreshed as the outcome says."""

import sys
import time
from contextlib import nullcontext
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402

KEPT, DELETED, REFRESHED, NONE = "kept", "deleted", "refreshed", "none"


def run(t):
    api = s.SigninPlatform(t)
    no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(t.folder / "no-bus")}
    short = {"token": "acc.short-lived-token", "refreshToken": "0123456789"}
    # (case, record seeded, failing routes, replaced replies, environment,
    #  lock held elsewhere, outcome, keyring afterwards)
    cases = [
        ("no record", None, {}, {}, {}, False, "no-record", NONE),
        ("refresh refused", "unknown", {}, {}, {}, False, "refused", DELETED),
        ("refresh failing", "valid", {"/api/auth/refresh": 500}, {}, {}, False, "offline", KEPT),
        ("refresh reply without tokens", "valid", {}, {"/api/auth/refresh": {"token": "a"}}, {},
         False, "offline", KEPT),
        ("refreshed token breaking the record rules", "valid", {},
         {"/api/auth/refresh": short}, {}, False, "no-vault", KEPT),
        ("ticket failing", "valid", {"/api/sso/ticket": 500}, {}, {}, False, "offline",
         REFRESHED),
        ("ticket refused", "valid", {"/api/sso/ticket": 403}, {}, {}, False, "refused", DELETED),
        ("lock held elsewhere", "valid", {}, {}, {}, True, "busy", KEPT),
        ("no keyring", None, {}, {}, no_bus, False, "no-vault", NONE),
    ]
    for case, seeded, fail, replies, env, locked, outcome, after in cases:
        s.keyring_clear(t)
        old = api.refresh_token_for("u-7") if seeded == "valid" else "rft.nobody-knows-this-one"
        if seeded:
            s.keyring_write(t, "u-7", old)
            api.remember(old)
        stored = s.keyring_read(t)
        api.fail, api.replies = fail, replies
        mark = t.mark()
        with s.lock_held_elsewhere(t) if locked else nullcontext():
            started = time.monotonic()
            shell = t.launch([s.start_address("l")], env, name="shell-" + case.replace(" ", "-"))
            shown = api.panel("l", since=mark)
            waited = time.monotonic() - started
        t.expect(case + ": the start address, signed out", (shown["path"], shown["user"]),
                 (s.PANEL_PATH_AND_QUERY + "&shell=l", None))
        t.expect(case + ": log", s.signin_lines(shell),
                 [s.log_line("start: own sign-in (" + outcome + ")")])
        t.expect(case + ": no hand-off", api.requests_to("/api/sso/session", mark), [])
        if locked:
            t.expect_true(case + ": waited for the lock", waited >= 2.8, "%.1fs" % waited)
            t.expect(case + ": nothing sent", api.requests_to("/api/auth/refresh", mark), [])
        record = s.keyring_record(t)
        if after == KEPT:
            t.expect(case + ": the record is kept", s.keyring_read(t), stored)
        elif after == REFRESHED:
            t.expect(case + ": the refreshed record replaces the one stored by another client",
                     (s.keyring_items(t), record["user_id"],
                      api.users_by_refresh.get(record["refresh_token"]),
                      record["refresh_token"] != old), (1, "u-7", "u-7", True))
        else:
            t.expect(case + ": no record", record, None)
        shell.stop()
    api.fail, api.replies = {}, {}

    # A sign-out made before the launch is not followed; shared sign-in off
    # touches no store and follows no sign-out at all.
    s.keyring_clear(t)
    t.launch(["--talvo-signout"], {"DISPLAY": None}, name="earlier-signout").exit_status()
    mark = t.mark()
    on = t.launch([s.start_address("on")], name="shell-on")
    api.panel("on", since=mark)
    off_store = t.folder / "off-store"
    off = t.launch([s.start_address("off")], {"TALVO_SHARED_SIGNIN": "0",
                                              "TALVO_SIGNIN_DIR": str(off_store)},
                   name="shell-off")
    api.panel("off", since=mark)
    t.expect("off: log", s.signin_lines(off), [s.log_line("start: off")])
    t.expect("off: no store folder", off_store.exists(), False)
    time.sleep(3)
    t.expect("an earlier sign-out is not followed", s.signin_lines(on),
             [s.log_line("start: own sign-in (no-record)")])
    mark = t.mark()
    signout = t.launch(["--talvo-signout"], {"DISPLAY": None, "TALVO_SIGNIN_DIR": str(off_store)},
                       name="signout-off-store")
    t.expect("a sign-out in the switched-off shell's folder", signout.exit_status(), 0)
    for window in (t.window(on), t.window(off)):
        s.activate(t, window)
    time.sleep(4)
    t.expect("off: neither a watcher nor the focus check follows it", (s.signin_lines(off), [
        r["value"]["path"] for r in t.platform.results[mark[0]:]
        if r["key"] == "panel" and r["value"]["shell"] == "off"]), ([s.log_line("start: off")], []))
    api.expect_no_secret_in_logs()
