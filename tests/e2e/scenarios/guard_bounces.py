"""The launcher guard in a real window: a landing on the panel host's "/" is
sent back to the start address three times within 15 s and stays the fourth
time, and is sent back again once 15 s have passed; the panel's own paths,
the sign-in and hand-off routes, another host and another port are left
alone."""

import json
import time

from talvo_e2e.context import page

START = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
LAUNCHER = "https://app.talvo.io/"

# Every document reports where it is and takes steps on a channel of its own.
PAGE = page("""
const channel = Math.random().toString(36).slice(2);
await e2e.report("ready", {channel: channel, href: location.href});
e2e.drive(channel);
""")


def go(t, channel, url):
    """Sends the window from the document on `channel` to `url`; where it
    ends up: {"channel", "href"} of the document that stays."""
    mark = t.mark()
    t.platform.queue_step(channel, "location.href = %s;" % json.dumps(url))
    return t.result("ready", since=mark)


def launcher_loads(t):
    return len([r for r in t.platform.requests
                if r.host == "app.talvo.io" and r.port == 443 and r.path == "/"])


def run(t):
    for path in ("/app/hvac", "/", "/app/hvac/settings", "/api/sso/session"):
        t.page(path, PAGE)
    t.launch()
    here = t.result("ready")
    t.expect("the start address", here["href"], START)

    for url in ("https://app.talvo.io/app/hvac/settings",
                "https://app.talvo.io/api/sso/session?ticket=t1&next=%2Fapp%2Fhvac",
                "https://app.talvo.io/?auth=1",
                "https://x.talvo.io/",
                "https://app.talvo.io:8443/"):
        landed = go(t, here["channel"], url)
        t.expect("left alone: " + url, landed["href"], url)
        here = go(t, landed["channel"], START)

    loads = launcher_loads(t)
    for landing in range(1, 4):
        here = go(t, here["channel"], LAUNCHER)
        t.expect("landing %d on / is sent back" % landing, here["href"], START)
    here = go(t, here["channel"], LAUNCHER)
    t.expect("the fourth landing on / stays", here["href"], LAUNCHER)
    t.expect("the launcher page was loaded each time", launcher_loads(t) - loads, 4)

    # The count starts again once 15 s have passed since the last bounce.
    time.sleep(15.5)
    here = go(t, here["channel"], LAUNCHER)
    t.expect("a landing on / after 15 s is sent back", here["href"], START)
