"""The start address: the first argument when it is https on the panel host
(used as typed), else the panel address; a typed address that does not begin
with "http" opens the local app page instead of any remote one."""

import time

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"

REPORT = page("""
e2e.report("start", {href: location.href, panel: window.__TV_PANEL_URL});
""")

# (case, arguments, the address the main window loads, __TV_PANEL_URL)
REMOTE = [
    ("no argument", [], PANEL_URL, PANEL_URL),
    ("http on the panel host", ["http://app.talvo.io/other?x=1"], PANEL_URL, PANEL_URL),
    ("sub-domain of the panel host", ["https://x.app.talvo.io/other"], PANEL_URL, PANEL_URL),
    ("another host", ["https://x.talvo.io/other"], PANEL_URL, PANEL_URL),
    ("not an address", ["panel please"], PANEL_URL, PANEL_URL),
    ("an option's name with a value", ["--talvo-signout=now"], PANEL_URL, PANEL_URL),
    ("only the first argument counts", ["nothing", "https://app.talvo.io/other"], PANEL_URL,
     PANEL_URL),
    ("another port, path and query", ["https://app.talvo.io:8443/other?y=2#top"],
     "https://app.talvo.io:8443/other?y=2#top", "https://app.talvo.io:8443/other?y=2#top"),
]

# (case, argument): accepted, but not opened as a remote address.
LOCAL = [
    ("scheme in capitals", "HTTPS://app.talvo.io/other"),
    ("leading white space", " https://app.talvo.io/other"),
]
QUIET_SECONDS = 5


def run(t):
    t.page("/app/hvac", REPORT, host="app.talvo.io")
    t.page("/other", REPORT, host="app.talvo.io")
    for case, args, loaded, panel in REMOTE:
        mark = t.mark()
        shell = t.launch(args, name="shell-" + case.replace(" ", "-"))
        t.expect(case, t.result("start", since=mark), {"href": loaded, "panel": panel})
        # Its last report in, so that none arrives during the next case.
        t.result("loaded", since=mark)
        shell.stop()
    for case, argument in LOCAL:
        mark = t.mark()
        shell = t.launch([argument], name="shell-" + case.replace(" ", "-"))
        t.window(shell)
        time.sleep(QUIET_SECONDS)
        asked = [repr(request) for request in t.platform.requests[mark[1]:]
                 if not request.path.startswith("/api/")]
        t.expect(case + ": no remote page requested", asked, [])
        shell.stop()
