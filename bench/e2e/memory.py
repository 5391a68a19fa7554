"""Memory: resident size of the shell's own process (its web processes not
counted) after the first load, against the bare web view's in the same run.
Target: at most 10 MiB more.

The shell's main window opens maximised while the bare one opens at
1280x800, and a window's pixel buffers (X shared-memory images and the back
buffer) grow with its size; a window maximised before it is shown also keeps
two window-sized images where one resized later keeps one. So the bare web
view is measured twice: at its own size, and maximised before it is shown as
the shell's window is, which is the figure the target applies to."""

import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, wait_for_quiet  # noqa: E402
from talvo_e2e.context import page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ROUNDS = 5
SETTLE_SECONDS = 3


def shared_pixels_kib(pid):
    """Resident size of the process's X shared-memory segments (window images)."""
    total, shared = 0, False
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                shared = "/SYSV" in line
            elif shared and line.startswith("Rss:"):
                total += int(line.split()[1])
    return total


def resident(t, start):
    """(resident MiB, shared pixel MiB, window size) of a started program after
    its first load."""
    mark = t.mark()
    process = start()
    t.result("loaded", since=mark)
    window = t.window(process)
    time.sleep(SETTLE_SECONDS)
    measured = (process.rss_kib() / 1024, shared_pixels_kib(process.pid) / 1024, window.size())
    process.stop()
    return measured


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")
    wait_for_quiet("memory")
    bare_maximized, shell = alternated(
        ROUNDS, lambda: resident(t, lambda: t.launch_bare(PANEL_URL, options=["--maximized"])),
        lambda: resident(t, t.launch))
    bare = [resident(t, lambda: t.launch_bare(PANEL_URL)) for _ in range(ROUNDS)]
    for name, runs in (("bare at its own size", bare), ("bare maximised", bare_maximized),
                       ("shell", shell)):
        print("memory: %s %dx%d: %.1f MiB, of which X shared-memory images %.1f MiB" %
              ((name,) + runs[0][2] + (median([run[0] for run in runs]),
                                       median([run[1] for run in runs]))))
    shell_mib = median([run[0] for run in shell])
    print("memory: shell %+.1f MiB over the bare web view maximised like it "
          "(target <= +10 MiB); %+.1f MiB over it at its own size" %
          (shell_mib - median([run[0] for run in bare_maximized]),
           shell_mib - median([run[0] for run in bare])))
