"""Memory: the private dirty memory of the whole process tree (the UI process,
WebKitWebProcess and WebKitNetworkProcess, summed from the smaps_rollup of
every descendant) once the first load has settled, the shell against the bare
web view in the same run. Target: at most 3 MiB more. PSS of the tree is
printed beside it.

Both load the same page through the same fake platform, with the same
renderer settings, and both windows are maximised before they are shown (a
window's pixel buffers grow with its size), so the difference is what the
shell itself adds: its framework, page scripts, IPC and sign-in start."""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, spread, tree_memory_kib, wait_for_quiet  # noqa: E402
from talvo_e2e.context import page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ROUNDS = 7
SETTLE_SECONDS = 3
TARGET_MIB = 3.0


def settled_memory(t, start):
    """The process tree's memory of a started program after its first load."""
    mark = t.mark()
    process = start()
    t.result("loaded", since=mark)
    t.window(process)
    time.sleep(SETTLE_SECONDS)
    measured = tree_memory_kib(process.pid)
    process.stop()
    return measured


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")
    # A program file just written by the build is dirty in the page cache
    # until it is written back, and its mapped pages count as the process's
    # private dirty memory until then: a fresh shell binary measured 1.4 MiB
    # more.
    os.sync()
    wait_for_quiet("memory")
    bare, shell = alternated(
        ROUNDS,
        lambda: settled_memory(t, lambda: t.launch_bare(PANEL_URL, options=["--maximized"])),
        lambda: settled_memory(t, t.launch))
    mib = 1 / 1024
    for name, runs in (("bare", bare), ("shell", shell)):
        print("memory: %s: private dirty %s, PSS %s (min / median / max of %d runs)" %
              (name, spread([r["private_dirty"] for r in runs], mib, " MiB"),
               spread([r["pss"] for r in runs], mib, " MiB"), len(runs)))
        names = sorted(runs[0]["by_process"])
        print("memory: %s: private dirty by process, medians: %s" % (name, ", ".join(
            "%s %.1f MiB" % (n, median([r["by_process"].get(n, 0) for r in runs]) * mib)
            for n in names)))
    gap = (median([r["private_dirty"] for r in shell]) -
           median([r["private_dirty"] for r in bare])) * mib
    pss_gap = (median([r["pss"] for r in shell]) - median([r["pss"] for r in bare])) * mib
    print("memory: shell %+.1f MiB private dirty over the bare web view, medians "
          "(target <= +%.0f MiB: %s); PSS %+.1f MiB" %
          (gap, TARGET_MIB, "met" if gap <= TARGET_MIB else "missed", pss_gap))
