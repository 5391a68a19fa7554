"""IPC: round trips per second of 10,000 sequential talvo_app_ready calls from
the page, against the bare web view's script-message echo in the same run.
Target: at least 0.7x; p50 and p99 latencies printed too (medians of
alternated runs)."""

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
const latencies = new Float64Array(%d);
const begun = performance.now();
for (let i = 0; i < latencies.length; ++i) {
  const sent = performance.now();
  await call(i);
  latencies[i] = performance.now() - sent;
}
const total = performance.now() - begun;
latencies.sort();
// The engine coarsens the page's clock; the latencies are no finer than this.
let tick = performance.now(), next;
while ((next = performance.now()) === tick) {}
await e2e.report("ipc", {calls: latencies.length, total_ms: total, clock_ms: next - tick,
                         p50_ms: latencies[Math.floor(latencies.length * 0.5)],
                         p99_ms: latencies[Math.floor(latencies.length * 0.99)]});
""" % CALLS)


def measure(t, start):
    mark = t.mark()
    process = start()
    result = t.result("ipc", since=mark, timeout=600)
    process.stop()
    result["per_second"] = result["calls"] / (result["total_ms"] / 1000)
    return result


def median_run(results):
    return sorted(results, key=lambda result: result["per_second"])[len(results) // 2]


def run(t):
    t.page("/app/hvac", LOOP, host="app.talvo.io")
    wait_for_quiet("ipc")
    bare_runs, shell_runs = alternated(ROUNDS, lambda: measure(t, lambda: t.launch_bare(PANEL_URL)),
                                       lambda: measure(t, t.launch))
    for name, runs in (("bare echo", bare_runs), ("shell talvo_app_ready", shell_runs)):
        result = median_run(runs)
        print("ipc: %s: %.0f round trips/s (runs %s), mean %.3f ms, p50 %.3f ms, p99 %.3f ms "
              "(page clock step %.3f ms)" %
              (name, result["per_second"],
               " ".join("%.0f" % run_result["per_second"] for run_result in runs),
               result["total_ms"] / result["calls"], result["p50_ms"], result["p99_ms"],
               result["clock_ms"]))
    ratios = [shell["per_second"] / bare["per_second"] for bare, shell in zip(bare_runs, shell_runs)]
    print("ipc: shell/bare %.2fx of the medians, per round %s (target >= 0.7x)" %
          (median_run(shell_runs)["per_second"] / median_run(bare_runs)["per_second"],
           " ".join("%.2f" % ratio for ratio in ratios)))
