"""IPC: round trips per second of 10,000 sequential talvo_app_ready calls from
the page, against the bare web view's script-message echo in the same run,
over alternated rounds. Target: the shell at least 0.8x the echo (the ratio
of each round's pair, min/median/max)."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, wait_for_quiet  # noqa: E402
from talvo_e2e.context import page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
CALLS = 10000
ROUNDS = 5

LOOP = page("""
const call = window.__VESSEL__
  ? function () { return window.__VESSEL__.core.invoke("talvo_app_ready", {}); }
  : function (i) { return window.webkit.messageHandlers.echo.postMessage(i); };
const begun = performance.now();
for (let i = 0; i < %d; ++i) await call(i);
await e2e.report("ipc", {calls: %d, total_ms: performance.now() - begun});
""" % (CALLS, CALLS))


def measure(t, start):
    mark = t.mark()
    process = start()
    result = t.result("ipc", since=mark, timeout=600)
    process.stop()
    return result["calls"] / (result["total_ms"] / 1000)


def run(t):
    t.page("/app/hvac", LOOP, host="app.talvo.io")
    wait_for_quiet("ipc")
    bare_runs, shell_runs = alternated(ROUNDS, lambda: measure(t, lambda: t.launch_bare(PANEL_URL)),
                                       lambda: measure(t, t.launch))
    for name, runs in (("bare echo", bare_runs), ("shell talvo_app_ready", shell_runs)):
        print("ipc: %s: %.0f round trips/s median (runs %s), mean %.3f ms a call" %
              (name, median(runs), " ".join("%.0f" % run for run in runs), 1000 / median(runs)))
    ratios = [shell / bare for bare, shell in zip(bare_runs, shell_runs)]
    print("ipc: shell/bare per round min %.2fx, median %.2fx, max %.2fx (rounds %s; target >= 0.8x)"
          % (min(ratios), median(ratios), max(ratios), " ".join("%.2f" % r for r in ratios)))
