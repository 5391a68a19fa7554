"""A sign-out anywhere in the family (a page's forget, or the command line
in a separate process) clears the cookies and site storage of every running
shell and reloads its start address: by the watcher within about 1.5 s, and
at once when the main window gains focus."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402

MARK_PAGE = """document.cookie = "page_mark=1; path=/; max-age=3600; secure";
localStorage.setItem("mark", "kept"); return document.cookie;"""
WATCH = 10  # seconds: far more than a watcher tick, for a loaded machine


def walls(process):
    return s.signin_lines(process).count(s.log_line(s.WALL))


def when_walls(process, count, timeout=WATCH):
    """The time at which `process` had logged the sign-out line `count` times
    (polled closely), or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if walls(process) >= count:
            return time.monotonic()
        time.sleep(0.02)
    return None


def raise_marker(t):
    """Another shell's sign-out, as it shows in the store folder."""
    (t.signin_dir / "signed-out-at").write_text("%d\n" % (max(s.marker(t), int(
        time.time() * 1000)) + 1))


def expect_cleared(t, api, shells, since, what):
    """Each shell reloaded its own start address without cookies or storage."""
    for shell in shells:
        shown = api.panel(shell, since=since, timeout=WATCH)
        t.expect("%s: %s reloads signed out" % (what, shell),
                 s.page_state(shown),
                 (s.PANEL_PATH_AND_QUERY + "&shell=" + shell, None, "", None))


def focus_check(t, first, second, windows):
    """The watcher's tick is found from a sign-out that only it could see;
    a sign-out right after it, with the window gaining focus, is followed
    well before the next tick. Tried a few times on a loaded machine."""
    gaps = []
    for _ in range(3):
        count = walls(second)
        raise_marker(t)
        ticked = when_walls(second, count + 1)
        s.activate(t, windows[first])
        time.sleep(max(0.0, ticked + 0.35 - time.monotonic()))
        raise_marker(t)
        s.activate(t, windows[second], sync=False)
        followed = when_walls(second, count + 2)
        gaps.append(None if followed is None else round(followed - ticked, 2))
        if followed is not None and followed - ticked < 1.3:
            time.sleep(2)
            t.expect("the next tick finds nothing newer", walls(second), count + 2)
            return
    t.expect_true("focus follows a sign-out at once", False,
                  "followed after %s s of the tick" % gaps)


def run(t):
    api = s.SigninPlatform(t)
    s.keyring_clear(t)
    a = t.launch([s.start_address("a")], s.app_data_of(t, "a"), name="shell-a")
    shown = {"a": api.panel("a")}
    t.expect("mint", api.invoke(shown["a"], "talvo_signin_mint", {"access": api.sign_in("u-5")}),
             {"ok": True})
    mark = t.mark()
    b = t.launch([s.start_address("b")], s.app_data_of(t, "b"), name="shell-b")
    shown["b"] = api.panel("b", since=mark)
    t.expect("the second shell is signed in", shown["b"]["user"], "u-5")
    for name in ("a", "b"):
        t.expect_match(name + " sets a cookie", api.step(shown[name], MARK_PAGE).get("ok"),
                       "page_mark=1")

    mark = t.mark()
    t.expect("a page signs out", api.invoke(shown["a"], "talvo_signin_forget"), {"ok": True})
    expect_cleared(t, api, ("a", "b"), mark, "after a page's forget")
    t.expect("both log the sign-out once", (walls(a), walls(b)), (1, 1))

    mark = t.mark()
    signout = t.launch(["--talvo-signout"], {"DISPLAY": None}, name="signout")
    t.expect("the command line signs out", (signout.exit_status(), signout.stdout()),
             (0, ["shared sign-in: signed out (no record)"]))
    expect_cleared(t, api, ("a", "b"), mark, "after the command line's sign-out")
    t.expect("both log it again", (walls(a), walls(b)), (2, 2))

    windows = {a: t.window(a), b: t.window(b)}
    focus_check(t, a, b, windows)

    # A marker that goes down or away is no sign-out.
    count = (walls(a), walls(b))
    (t.signin_dir / "signed-out-at").write_text("5\n")
    s.activate(t, windows[a])
    time.sleep(3.5)
    (t.signin_dir / "signed-out-at").unlink()
    s.activate(t, windows[b])
    time.sleep(3.5)
    t.expect("a lowered or deleted marker", (walls(a), walls(b)), count)
    api.expect_no_secret_in_logs()
