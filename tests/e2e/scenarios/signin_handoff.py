"""A page signs in and mints the shared record; shells started afterwards
refresh it, open the platform's hand-off address with a ticket and land on
their own start address signed in. No token, ticket or record reaches any
process's output."""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402


def run(t):
    api = s.SigninPlatform(t)
    first = t.launch([s.start_address("a")], name="shell-a")
    shown = api.panel("a")
    t.expect("the first shell opens its start address signed out",
             (shown["path"], shown["user"]), (s.PANEL_PATH_AND_QUERY + "&shell=a", None))

    access = api.sign_in("u-42")
    mark = t.mark()
    before = int(time.time() * 1000)
    t.expect("mint", api.invoke(shown, "talvo_signin_mint", {"access": access}), {"ok": True})
    ticket_request, = api.requests_to("/api/sso/ticket", mark)
    t.expect("the ticket request", (ticket_request.headers.get("Authorization"),
                                    ticket_request.body), ("Bearer " + access,
                                                           b'{"panel":"dovi-desktop"}'))
    redeem, = api.requests_to("/api/sso/client-session", mark)
    ticket = redeem.json()["ticket"]
    t.expect("the redeem request", redeem.body, b'{"ticket":"' + ticket.encode() + b'"}')
    record = s.keyring_record(t)
    t.expect("the record written", sorted(record or {}),
             ["refresh_token", "updated_at", "user_id", "v"])
    t.expect("its user and version", (record["v"], record["user_id"]), (1, "u-42"))
    t.expect("its refresh token is the session's", api.users_by_refresh.get(
        record["refresh_token"]), "u-42")
    t.expect_true("it is stamped now", before <= record["updated_at"] <= time.time() * 1000 + 1,
                  str(record["updated_at"]))
    s.wait_signin_line(t, first, "mint: shared record written")

    # A second shell on the built-in panel address carries the session over.
    mark = t.mark()
    second = t.launch([], name="shell-b")
    landed = api.panel("panel", since=mark)
    t.expect("the second shell lands signed in on the panel", (landed["path"], landed["user"]),
             (s.PANEL_PATH_AND_QUERY, "u-42"))
    refresh, = api.requests_to("/api/auth/refresh", mark)
    t.expect("the refresh request", refresh.body,
             b'{"refreshToken":"' + record["refresh_token"].encode() + b'"}')
    handoff, = api.requests_to("/api/sso/session", mark)
    ticket = handoff.query.split("&")[0][len("ticket="):]
    t.expect("the hand-off address", (handoff.host, handoff.query),
             ("app.talvo.io",
              "ticket=" + ticket + "&next=%2Fapp%2Fhvac%3Fstandalone%3D1%26sv%3D1.0.0.13"))
    renewed = s.keyring_record(t)
    t.expect("the record holds the refreshed token",
             (renewed["user_id"], api.users_by_refresh.get(renewed["refresh_token"]),
              renewed["refresh_token"] != record["refresh_token"]), ("u-42", "u-42", True))

    # A start address from the command line is the return path as typed.
    mark = t.mark()
    third = t.launch([s.start_address("c")], name="shell-c")
    landed = api.panel("c", since=mark)
    t.expect("a typed start address keeps its path and query", (landed["path"], landed["user"]),
             (s.PANEL_PATH_AND_QUERY + "&shell=c", "u-42"))
    handoff, = api.requests_to("/api/sso/session", mark)
    t.expect_match("its return path", handoff.query,
                   r"&next=%2Fapp%2Fhvac%3Fstandalone%3D1%26sv%3D1.0.0.13%26shell%3Dc$")

    # A typed path that names another host as a browser reads it ('\\' is
    # '/' in https) gets a return path on the panel's own host, which a
    # server that refuses only a leading "//" may follow.
    mark = t.mark()
    sneaky = t.launch(["https://app.talvo.io/\\evil.test/landing?shell=f"], name="shell-f")
    handoff = t.request(lambda r: r.path == "/api/sso/session", since=mark, what="the hand-off")
    t.expect_match("the return path as parsed", handoff.query,
                   r"&next=%2Fevil.test%2Flanding%3Fshell%3Df$")
    landed = t.request(lambda r: r.path == "/evil.test/landing", since=mark, what="the landing")
    t.expect("it lands on the panel's host", (landed.host, landed.query), ("app.talvo.io",
                                                                          "shell=f"))
    sneaky.stop()

    # Two shells starting together refresh the record one after the other:
    # the second one reads the token that the first one stored.
    mark = t.mark()
    together = [t.launch([s.start_address(name)], name="shell-" + name) for name in ("d", "e")]
    for name in ("d", "e"):
        t.expect("shell " + name + " started together lands signed in",
                 api.panel(name, since=mark)["user"], "u-42")
    t.expect("each refresh used the token stored before it",
             len(api.requests_to("/api/auth/refresh", mark)), 2)

    t.expect("the first shell's log", s.signin_lines(first),
             [s.log_line("start: own sign-in (no-record)"),
              s.log_line("mint: shared record written")])
    for shell in (second, third, *together):
        t.expect(shell.name + "'s log", s.signin_lines(shell),
                 [s.log_line("start: shared session → ticket hand-off")])
    for shell in (first, second, third, *together):
        shell.stop()
    api.expect_no_secret_in_logs()
