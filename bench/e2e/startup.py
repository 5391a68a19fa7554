"""Start-up: from process start to the main window's first load finished (the
page's load event, as the fake platform receives it), the shell against the
bare web view loading the same page in the same run. Target: at most 1.10x.
Run with tests/e2e/run.py --shell ... --bare ... bench/e2e/startup.py."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, percentile, wait_for_quiet  # noqa: E402
from talvo_e2e.context import page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ROUNDS = 11


def first_load_seconds(t, start):
    mark = t.mark()
    process = start()
    arrived = t.entry("loaded", since=mark)["at"]
    process.stop()
    return arrived - process.started_at


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")
    # Warms the page cache for both, so that neither pays for the first disk reads.
    first_load_seconds(t, lambda: t.launch_bare(PANEL_URL))
    first_load_seconds(t, t.launch)
    wait_for_quiet("startup")
    bare, shell = alternated(ROUNDS, lambda: first_load_seconds(t, lambda: t.launch_bare(PANEL_URL)),
                             lambda: first_load_seconds(t, t.launch))
    for name, runs in (("bare", bare), ("shell", shell)):
        print("startup: %s: p50 %.0f ms, p90 %.0f ms, fastest %.0f ms (%d runs)" %
              (name, median(runs) * 1000, percentile(runs, 0.9) * 1000, min(runs) * 1000,
               len(runs)))
    print("startup: shell/bare %.2fx of the medians (target <= 1.10x)" %
          (median(shell) / median(bare)))
