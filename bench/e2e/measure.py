"""What the whole-process benchmarks share: a check that the machine is quiet
enough to measure on, runs of the shell and the bare web view alternated in
mirrored order (bare, shell, shell, bare, ...) so that both see the same drift
in load, the memory of a whole process tree, and the statistics they print."""

import os
import random
import time
from pathlib import Path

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


def spread(values, scale=1.0, unit=""):
    """"min / median / max" of the values, multiplied by `scale`."""
    return "%.1f / %.1f / %.1f%s" % (min(values) * scale, median(values) * scale,
                                     max(values) * scale, unit)


def median_interval(bare, shell, combine, share=0.95, resamples=2000):
    """How far combine(median(shell), median(bare)) could move by chance: the
    central `share` of its values over rounds resampled with replacement (a
    bootstrap, seeded so that a run's figures can be repeated)."""
    rng = random.Random(1)
    values = []
    for _ in range(resamples):
        values.append(combine(median(rng.choices(shell, k=len(shell))),
                              median(rng.choices(bare, k=len(bare)))))
    tail = (1 - share) / 2
    return percentile(values, tail), percentile(values, 1 - tail)


def process_tree(pid):
    """`pid` and every process descended from it, found through /proc."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields after it do not.
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending.extend(children.get(current, []))
    return tree


def rollup_kib(pid):
    """{"Private_Dirty": KiB, "Pss": KiB, ...} of one process's smaps_rollup;
    empty when it has gone."""
    try:
        lines = Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines()
    except OSError:
        return {}
    fields = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if value.strip().endswith("kB"):
            fields[name] = int(value.split()[0])
    return fields


def process_name(pid):
    try:
        return Path("/proc/%d/comm" % pid).read_text().strip()
    except OSError:
        return "?"


def tree_memory_kib(pid):
    """Private dirty and proportional set size of the process and all its
    descendants (UI, web and network processes), summed, with the private
    dirty KiB of each process by name."""
    private, proportional, by_process = 0, 0, {}
    for member in process_tree(pid):
        fields = rollup_kib(member)
        if not fields:
            continue
        private += fields.get("Private_Dirty", 0)
        proportional += fields.get("Pss", 0)
        name = process_name(member)
        by_process[name] = by_process.get(name, 0) + fields.get("Private_Dirty", 0)
    return {"private_dirty": private, "pss": proportional, "by_process": by_process}
