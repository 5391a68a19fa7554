"""The five sign-in page commands with each of their answers: on the own
page, from another host, with shared sign-in switched off and without a
keyring; forget-here clears the page's cookies and site storage and leaves
this shell's own watcher quiet."""

import sys
import time
from contextlib import nullcontext
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402

SIGNED_IN, SIGNED_OUT = {"ok": {"signed_in": True}}, {"ok": {"signed_in": False}}
SHORT_SESSION = {"user": {"id": "u-1"}, "token": "acc", "refreshToken": "8bytes.."}
NO_USER = {"token": "acc", "refreshToken": "rft.a-long-enough-token"}
MARK_PAGE = """document.cookie = "page_mark=1; path=/; max-age=3600; secure";
localStorage.setItem("mark", "kept"); return document.cookie;"""


def fresh_ticket(api):
    return {"ticket": api.ticket_for("u-1")}


def fresh_access(api):
    return {"access": api.sign_in("u-1")}


def jobs_answer(t, api, shown, shell):
    """mint and share: every answer, the keyring untouched by a failure."""
    # (case, command, arguments, failing routes, replaced replies, lock held, answer)
    cases = [
        ("blank token", "talvo_signin_mint", lambda _: {"access": " \t "}, {}, {}, False,
         {"err": "bad-token"}),
        ("mint, lock held", "talvo_signin_mint", fresh_access, {}, {}, True, {"err": "busy"}),
        ("mint, ticket refused", "talvo_signin_mint", fresh_access, {"/api/sso/ticket": 401}, {},
         False, {"err": "refused"}),
        ("mint, ticket failing", "talvo_signin_mint", fresh_access, {"/api/sso/ticket": 500}, {},
         False, {"err": "unavailable"}),
        ("mint, redeem failing", "talvo_signin_mint", fresh_access,
         {"/api/sso/client-session": 500}, {}, False, {"err": "unavailable"}),
        ("mint, redeem without user", "talvo_signin_mint", fresh_access, {},
         {"/api/sso/client-session": NO_USER}, False, {"err": "bad-reply"}),
        ("mint, refresh token breaking the record rules", "talvo_signin_mint", fresh_access, {},
         {"/api/sso/client-session": SHORT_SESSION}, False, {"err": "no-vault"}),
        ("mint without its argument", "talvo_signin_mint", lambda _: {}, {}, {}, False, None),
        ("blank ticket", "talvo_signin_share", lambda _: {"ticket": ""}, {}, {}, False,
         {"err": "bad-ticket"}),
        ("share, lock held", "talvo_signin_share", fresh_ticket, {}, {}, True, {"err": "busy"}),
        ("share, unknown ticket", "talvo_signin_share", lambda _: {"ticket": "tkt.not-one-of-ours"},
         {}, {}, False, {"err": "refused"}),
        ("share, redeem failing", "talvo_signin_share", fresh_ticket,
         {"/api/sso/client-session": 502}, {}, False, {"err": "unavailable"}),
        ("share, redeem without user", "talvo_signin_share", fresh_ticket, {},
         {"/api/sso/client-session": NO_USER}, False, {"err": "bad-reply"}),
        ("share, refresh token breaking the record rules", "talvo_signin_share", fresh_ticket,
         {}, {"/api/sso/client-session": SHORT_SESSION}, False, {"err": "no-vault"}),
    ]
    for case, command, args, fail, replies, locked, expected in cases:
        api.fail, api.replies = fail, replies
        mark = t.mark()
        with s.lock_held_elsewhere(t) if locked else nullcontext():
            answer = api.invoke(shown, command, args(api))
        if expected is None:
            t.expect_match(case, answer.get("err"),
                           r"^invalid args `access` for command `talvo_signin_mint`: ")
        else:
            t.expect(case, answer, expected)
        if case.startswith("blank") or locked or expected is None:
            t.expect(case + ": nothing sent", [r.path for r in t.platform.requests[mark[1]:]
                                               if r.path.startswith("/api/")], [])
        t.expect(case + ": no record", s.keyring_read(t), None)
    api.fail, api.replies = {}, {}
    mark = t.mark()
    access = api.sign_in("u-1")
    api.invoke(shown, "talvo_signin_mint", {"access": "  " + access + " "})
    sent, = api.requests_to("/api/sso/ticket", mark)
    t.expect_match("a token with spaces around it is sent as it came",
                   sent.headers.get("Authorization"), "^Bearer   " + access)
    t.expect("state before any record", api.invoke(shown, "talvo_signin_state"), SIGNED_OUT)
    t.expect("share", api.invoke(shown, "talvo_signin_share", fresh_ticket(api)), {"ok": True})
    t.expect("state after share", api.invoke(shown, "talvo_signin_state"), SIGNED_IN)
    t.expect("mint", api.invoke(shown, "talvo_signin_mint", fresh_access(api)), {"ok": True})
    t.expect("log of the jobs", s.signin_lines(shell)[1:], [s.log_line(line) for line in (
        "mint: bad-token", "mint: busy", "mint: refused", "mint: unavailable",
        "mint: unavailable", "mint: bad-reply", "mint: no-vault", "adopt: bad-ticket",
        "adopt: busy", "adopt: refused", "adopt: unavailable", "adopt: bad-reply",
        "adopt: no-vault", "mint: refused", "adopt: shared record written",
        "mint: shared record written")])


def forget_answers(t, api, shell):
    """forget and forget-here: true, false and busy; a plain forget is then
    followed by this shell's own watcher, a forget-here is not."""
    shown = api.panel("m")
    with s.lock_held_elsewhere(t):
        t.expect("forget, lock held", api.invoke(shown, "talvo_signin_forget"), {"err": "busy"})
        t.expect("forget here, lock held", api.invoke(shown, "talvo_signin_forget_here"),
                 {"err": "busy"})
    t.expect("the record is still there", s.keyring_read(t) is not None, True)

    record = s.keyring_record(t)
    mark = t.mark()
    t.expect("forget", api.invoke(shown, "talvo_signin_forget"), {"ok": True})
    t.expect("the server is told", [r.body for r in api.requests_to("/api/auth/logout", mark)],
             [b'{"everywhere":true,"refreshToken":"' + record["refresh_token"].encode() + b'"}'])
    t.expect("state after forget", s.keyring_read(t), None)
    reloaded = api.panel("m", since=mark)
    t.expect("this shell follows its own plain forget", reloaded["path"],
             s.PANEL_PATH_AND_QUERY + "&shell=m")
    marker = s.marker(t)
    mark = t.mark()
    t.expect("forget without a record", api.invoke(reloaded, "talvo_signin_forget"),
             {"ok": False})
    t.expect_true("the marker rises all the same", s.marker(t) > marker)
    shown = api.panel("m", since=mark)

    t.expect("mint again", api.invoke(shown, "talvo_signin_mint", fresh_access(api)),
             {"ok": True})
    t.expect_match("the page sets a cookie", api.step(shown, MARK_PAGE).get("ok"), "page_mark=1")
    mark = t.mark()
    t.expect("forget here", api.invoke(shown, "talvo_signin_forget_here"), {"ok": True})
    # The built-in panel address, not the start address.
    after = api.panel("panel", since=mark)
    t.expect("forget here reloads the panel without cookies or storage", s.page_state(after),
             (s.PANEL_PATH_AND_QUERY, None, "", None))
    t.expect("no record", s.keyring_read(t), None)
    lines = s.signin_lines(shell)
    t.expect("forget here's log", lines[-2:], [s.log_line(line) for line in (
        "forget: record removed", "forget: this app clears its cookies now")])
    time.sleep(3.5)
    t.expect("the own watcher stays quiet", s.signin_lines(shell), lines)
    return after


def not_own_page(t, api, shown):
    """From another host every command with an own-page test answers "no"."""
    mark = t.mark()
    t.expect("leave the panel host", api.step(
        shown, 'location.href = "https://x.talvo.io/elsewhere?shell=m"; return 1;'), {"ok": 1})
    away = api.panel("m", since=mark, where=lambda v: v["path"].startswith("/elsewhere"))
    for command, args in (("talvo_signin_state", {}), ("talvo_signin_mint", fresh_access(api)),
                          ("talvo_signin_share", fresh_ticket(api)),
                          ("talvo_signin_forget_here", {})):
        t.expect(command + " from another host", api.invoke(away, command, args), {"err": "no"})
    t.expect("forget has no own-page test", api.invoke(away, "talvo_signin_forget"),
             {"ok": False})


def switched_off(t, api):
    s.keyring_write(t, "u-1", api.refresh_token_for("u-1"))
    stored = s.keyring_read(t)
    mark = t.mark()
    shell = t.launch([s.start_address("off")], {"TALVO_SHARED_SIGNIN": "0"}, name="shell-off")
    shown = api.panel("off", since=mark)
    for command, args, answer in (
            ("talvo_signin_state", {}, SIGNED_OUT),
            ("talvo_signin_mint", fresh_access(api), {"ok": False}),
            ("talvo_signin_share", fresh_ticket(api), {"ok": False}),
            ("talvo_signin_forget", {}, {"ok": False})):
        t.expect("off: " + command, api.invoke(shown, command, args), answer)
    t.expect_match("off: the page sets a cookie", api.step(shown, MARK_PAGE).get("ok"),
                   "page_mark=1")
    mark = t.mark()
    t.expect("off: forget here", api.invoke(shown, "talvo_signin_forget_here"), {"ok": False})
    after = api.panel("panel", since=mark)
    t.expect("off: forget here still clears and reloads", s.page_state(after),
             (s.PANEL_PATH_AND_QUERY, None, "", None))
    t.expect("off: nothing sent", [r.path for r in t.platform.requests[mark[1]:]
                                   if r.path.startswith("/api/")], [])
    t.expect("off: the record is untouched", s.keyring_read(t), stored)
    shell.stop()


def without_keyring(t, api):
    mark = t.mark()
    shell = t.launch([s.start_address("nb")], {
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(t.folder / "no-bus")}, name="shell-no-bus")
    shown = api.panel("nb", since=mark)
    t.expect("no keyring: state", api.invoke(shown, "talvo_signin_state"), SIGNED_OUT)
    t.expect("no keyring: mint", api.invoke(shown, "talvo_signin_mint", fresh_access(api)),
             {"err": "no-vault"})
    t.expect("no keyring: forget", api.invoke(shown, "talvo_signin_forget"), {"err": "no-vault"})
    t.expect_match("no keyring: the page sets a cookie", api.step(shown, MARK_PAGE).get("ok"),
                   "page_mark=1")
    marker = s.marker(t)
    t.expect("no keyring: forget here", api.invoke(shown, "talvo_signin_forget_here"),
             {"err": "no-vault"})
    t.expect_match("no keyring: the page keeps its cookies",
                   api.step(shown, "return document.cookie;").get("ok"), "page_mark=1")
    t.expect("no keyring: no marker written", s.marker(t), marker)
    shell.stop()


def run(t):
    api = s.SigninPlatform(t)
    s.keyring_clear(t)
    shell = t.launch([s.start_address("m")], name="shell-m")
    shown = api.panel("m")
    t.expect("state without a record", api.invoke(shown, "talvo_signin_state"), SIGNED_OUT)
    jobs_answer(t, api, shown, shell)
    after = forget_answers(t, api, shell)
    not_own_page(t, api, after)
    shell.stop()
    switched_off(t, api)
    without_keyring(t, api)
    api.expect_no_secret_in_logs()
