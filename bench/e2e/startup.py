"""Start-up, defined alike for both sides: from the moment the program is
started (just before its process is made) until the fake platform receives
the report that the page's load event sends, for the same page on the same
address. The shell runs as shipped with no shared record in the keyring (its
sign-in start looks and finds none); the bare web view loads the page in a
window maximised before it is shown, as the shell's main window is.

Runs alternate in mirrored order; the ratio of the medians is judged against
the target (at most 1.05x), and a bootstrap interval of that ratio says how
far the rounds' noise could move it: the verdict holds only when the whole
interval is on one side of the target.
Run with tests/e2e/run.py --shell ... --bare ... bench/e2e/startup.py."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, median_interval, spread, wait_for_quiet  # noqa: E402
from talvo_e2e.context import page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ROUNDS = int(os.environ.get("STARTUP_ROUNDS", "61"))
TARGET = 1.05


def first_load_seconds(t, start):
    mark = t.mark()
    process = start()
    arrived = t.entry("loaded", since=mark)["at"]
    process.stop()
    return arrived - process.started_at


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")

    def bare():
        return first_load_seconds(t, lambda: t.launch_bare(PANEL_URL, options=["--maximized"]))

    def shell():
        return first_load_seconds(t, t.launch)

    # Warms the page cache for both, so that neither pays for the first disk reads.
    bare()
    shell()
    wait_for_quiet("startup")
    bare_runs, shell_runs = alternated(ROUNDS, bare, shell)
    for name, runs in (("bare", bare_runs), ("shell", shell_runs)):
        print("startup: %s: %s (min / median / max of %d runs)" %
              (name, spread(runs, 1000, " ms"), len(runs)))
    ratio = median(shell_runs) / median(bare_runs)
    low, high = median_interval(bare_runs, shell_runs, lambda s, b: s / b)
    if high <= TARGET:
        verdict = "met"
    elif low > TARGET:
        verdict = "missed"
    else:
        verdict = "undecided: the interval straddles the target, run more rounds"
    print("startup: shell/bare %.3fx of the medians, 95%% interval %.3fx..%.3fx "
          "(target <= %.2fx: %s)" % (ratio, low, high, TARGET, verdict))
    print("startup: shell %+.1f ms over the bare web view, medians" %
          ((median(shell_runs) - median(bare_runs)) * 1000))
