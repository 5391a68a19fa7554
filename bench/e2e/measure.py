"""What the whole-process benchmarks share: a check that the machine is quiet
enough to measure on, runs of the shell and the bare web view alternated in
mirrored order (bare, shell, shell, bare, ...) so that both see the same drift
in load, and the statistics they print."""

import os
import time

QUIET_BUSY = 0.5  # the share of all CPUs in use above which the machine counts as loaded
QUIET_WAIT_SECONDS = 60


def busy_share(seconds=1.0):
    """The share of all CPU time spent outside idle and I/O wait over `seconds`."""
    def sample():
        with open("/proc/stat") as stat:
            numbers = [int(field) for field in stat.readline().split()[1:]]
        idle = numbers[3] + numbers[4]
        return sum(numbers), idle

    total_before, idle_before = sample()
    time.sleep(seconds)
    total_after, idle_after = sample()
    total = total_after - total_before
    return 1.0 - (idle_after - idle_before) / total if total > 0 else 0.0


def wait_for_quiet(name):
    """Waits up to a minute for the machine to calm down; prints how busy it
    was when the runs began, with a warning when it never got quiet."""
    deadline = time.monotonic() + QUIET_WAIT_SECONDS
    busy = busy_share()
    while busy > QUIET_BUSY and time.monotonic() < deadline:
        busy = busy_share(2.0)
    note = "" if busy <= QUIET_BUSY else " (loaded: read the ratio, not the absolute figures)"
    print("%s: machine %.0f%% busy over %d CPUs before the runs%s" %
          (name, busy * 100, os.cpu_count(), note))
    return busy


def alternated(rounds, bare, shell):
    """Runs bare() and shell() `rounds` times each in mirrored order; their
    results as two lists."""
    bare_results, shell_results = [], []
    for round_number in range(rounds):
        order = [(bare, bare_results), (shell, shell_results)]
        if round_number % 2:
            order.reverse()
        for measure, results in order:
            results.append(measure())
    return bare_results, shell_results


def percentile(values, share):
    """The value at `share` (0..1) of the sorted values, nearest rank."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def median(values):
    return percentile(values, 0.5)
