"""Memory: resident size of the shell's own process (its web processes not
counted) after the first load, against the bare web view's in the same run.
Target: at most 10 MiB more.

The shell's main window opens maximised while the bare one opens at
1280x800, and a window's pixel buffers (X shared-memory images and the
back buffer) grow with its size. So the bare web view is measured twice: at
its own size, and resized to the shell's window size, which is the figure
the target applies to."""

import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, wait_for_quiet  # noqa: E402
from talvo_e2e.context import Abort, page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ROUNDS = 5
SETTLE_SECONDS = 3
RESIZE_SECONDS = 10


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


def resize(t, window, size):
    subprocess.run(["xdotool", "windowsize", window.id, str(size[0]), str(size[1])],
                   env=window._env, check=True, capture_output=True)
    deadline = time.monotonic() + RESIZE_SECONDS
    while window.size() != size:
        if time.monotonic() > deadline:
            raise Abort("the bare window did not take the size %dx%d" % size)
        time.sleep(0.1)


def resident(t, start, size=None):
    """(resident MiB, shared pixel MiB, window size) of a started program after
    its first load, its window resized to `size` first when one is given."""
    mark = t.mark()
    process = start()
    t.result("loaded", since=mark)
    window = t.window(process)
    if size:
        resize(t, window, size)
    time.sleep(SETTLE_SECONDS)
    measured = (process.rss_kib() / 1024, shared_pixels_kib(process.pid) / 1024, window.size())
    process.stop()
    return measured


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")
    shell_size = resident(t, t.launch)[2]
    wait_for_quiet("memory")
    bare, shell = alternated(ROUNDS, lambda: resident(t, lambda: t.launch_bare(PANEL_URL)),
                             lambda: resident(t, t.launch))
    bare_resized = [resident(t, lambda: t.launch_bare(PANEL_URL), shell_size)
                    for _ in range(ROUNDS)]
    for name, runs in (("bare at its own size", bare), ("bare at the shell's size", bare_resized),
                       ("shell", shell)):
        print("memory: %s %dx%d: %.1f MiB, of which X shared-memory images %.1f MiB" %
              ((name,) + runs[0][2] + (median([run[0] for run in runs]),
                                       median([run[1] for run in runs]))))
    shell_mib = median([run[0] for run in shell])
    print("memory: shell %+.1f MiB over the bare web view at the same window size "
          "(target <= +10 MiB); %+.1f MiB over it at its own size" %
          (shell_mib - median([run[0] for run in bare_resized]),
           shell_mib - median([run[0] for run in bare])))
