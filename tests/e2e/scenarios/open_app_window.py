"""talvo_open_app_window starts a second shell process on the normalised
address when it is https on the panel host, and refuses anything else."""

import subprocess

from talvo_e2e.context import page

# (url, answer)
REFUSED = [
    ("http://app.talvo.io/app/hvac2?x=1", {"err": "foreign host refused"}),
    ("https://x.talvo.io/app/hvac2?x=1", {"err": "foreign host refused"}),
    ("not an address", {"err": "bad address"}),
]
TYPED = "HTTPS://App.Talvo.IO:443/app/hvac2?x=1"
NORMALISED = "https://app.talvo.io/app/hvac2?x=1"

MAIN = page("""
const refused = [];
for (const url of %r) refused.push(await e2e.invoke("talvo_open_app_window", {url: url}));
await e2e.report("refused", refused);
await e2e.report("opened", await e2e.invoke("talvo_open_app_window", {url: %r}));
""" % ([url for url, _ in REFUSED], TYPED))

SECOND = page("""
e2e.report("second", {panel: window.__TV_PANEL_URL, href: location.href});
""")


def window_pids(t):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "HVAC"],
                           env=t.base_env, capture_output=True, text=True).stdout.split()
    pids = set()
    for window in found:
        pid = subprocess.run(["xdotool", "getwindowpid", window], env=t.base_env,
                             capture_output=True, text=True).stdout.strip()
        if pid:
            pids.add(int(pid))
    return pids


def run(t):
    t.page("/app/hvac", MAIN, host="app.talvo.io")
    t.page("/app/hvac2", SECOND, host="app.talvo.io")
    first = t.launch()
    refused = t.result("refused")
    for (url, expected), answer in zip(REFUSED, refused):
        t.expect(url, answer, expected)
    t.expect("opened", t.result("opened"), {"ok": None})
    t.expect("the second process's start address", t.result("second"),
             {"panel": NORMALISED, "href": NORMALISED})
    def two_processes():
        pids = window_pids(t)
        return pids if len(pids) >= 2 else None

    pids = t.until(two_processes, "a main window of a second process")
    t.expect("main windows of two processes", (len(pids), first.pid in pids), (2, True))
