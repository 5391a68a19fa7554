"""Memory: resident size of the shell's own process (its web processes not
counted) after the first load, against the bare web view's in the same run.
Target: at most 10 MiB more."""

import statistics
import time

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ROUNDS = 3
SETTLE_SECONDS = 3


def rss_mib(t, start):
    mark = t.mark()
    process = start()
    t.result("loaded", since=mark)
    time.sleep(SETTLE_SECONDS)
    kib = process.rss_kib()
    process.stop()
    return kib / 1024


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")
    bare = statistics.median(rss_mib(t, lambda: t.launch_bare(PANEL_URL)) for _ in range(ROUNDS))
    shell = statistics.median(rss_mib(t, t.launch) for _ in range(ROUNDS))
    print("memory: bare %.1f MiB, shell %.1f MiB: %+.1f MiB (target <= +10 MiB)" %
          (bare, shell, shell - bare))
