"""Start-up: from process start to the main window's first load finished (the
page's load event, as the fake platform receives it), the shell against the
bare web view loading the same page in the same run. Target: at most 1.10x.
Run with tests/e2e/run.py --shell ... --bare ... bench/e2e/startup.py."""

import statistics

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ROUNDS = 7


def first_load_seconds(t, start):
    mark = t.mark()
    process = start()
    arrived = t.entry("loaded", since=mark)["at"]
    process.stop()
    return arrived - process.started_at


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")
    first_load_seconds(t, lambda: t.launch_bare(PANEL_URL))  # warms the caches of both
    bare, shell = [], []
    for _ in range(ROUNDS):
        bare.append(first_load_seconds(t, lambda: t.launch_bare(PANEL_URL)))
        shell.append(first_load_seconds(t, t.launch))
    bare_ms, shell_ms = statistics.median(bare) * 1000, statistics.median(shell) * 1000
    print("startup: bare %.0f ms, shell %.0f ms (medians of %d): %.2fx (target <= 1.10x)" %
          (bare_ms, shell_ms, ROUNDS, shell_ms / bare_ms))
