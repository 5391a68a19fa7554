"""IPC: round trips per second of 10,000 sequential talvo_app_ready calls from
the page, against the bare web view's script-message echo in the same run.
Target: at least 0.7x; p99 latencies printed too (medians of alternated runs)."""

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
CALLS = 10000
ROUNDS = 3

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
    bare_runs, shell_runs = [], []
    for _ in range(ROUNDS):  # alternated, so that both see the same machine load
        bare_runs.append(measure(t, lambda: t.launch_bare(PANEL_URL)))
        shell_runs.append(measure(t, t.launch))
    bare, shell = median_run(bare_runs), median_run(shell_runs)
    for name, result in (("bare echo", bare), ("shell talvo_app_ready", shell)):
        print("ipc: %s: %.0f round trips/s, p50 %.3f ms, p99 %.3f ms (page clock step %.3f ms)"
              % (name, result["per_second"], result["p50_ms"], result["p99_ms"],
                 result["clock_ms"]))
    print("ipc: shell/bare %.2fx (target >= 0.7x)" % (shell["per_second"] / bare["per_second"]))
