"""Update throughput: a 64 MiB package sent from the page in 1 MiB base64
chunks (begin, 64 chunks, install), in package bytes per second end to end,
against the same chunks sent through the bare web view's script-message echo
in the same run. Target: at least 0.8x (medians of alternated runs)."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, wait_for_quiet  # noqa: E402
from talvo_e2e.context import page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
CHUNK_BYTES = 1 << 20
CHUNKS = 64
ROUNDS = 5

SEND = page("""
const bytes = new Uint8Array(%d);
for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
let binary = "";
for (let at = 0; at < bytes.length; at += 8192) {
  binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
}
const chunk = btoa(binary);
const total = bytes.length * %d;
const shell = window.__VESSEL__ && window.__VESSEL__.core;
const begun = performance.now();
if (shell) await shell.invoke("talvo_update_begin", {filename: "bench.deb", total: total});
for (let i = 0; i < %d; ++i) {
  if (shell) await shell.invoke("talvo_update_chunk", {data: chunk});
  else await window.webkit.messageHandlers.echo.postMessage(chunk);
}
if (shell) await shell.invoke("talvo_update_install", {});
await e2e.report("update", {bytes: total, total_ms: performance.now() - begun});
""" % (CHUNK_BYTES, CHUNKS, CHUNKS))


def measure(t, start):
    mark = t.mark()
    process = start()
    result = t.result("update", since=mark, timeout=900)
    process.stop()
    result["mib_per_second"] = result["bytes"] / (1 << 20) / (result["total_ms"] / 1000)
    return result


def run(t):
    t.page("/app/hvac", SEND, host="app.talvo.io")
    wait_for_quiet("update")
    bare_runs, shell_runs = alternated(ROUNDS, lambda: measure(t, lambda: t.launch_bare(PANEL_URL)),
                                       lambda: measure(t, t.launch))
    for name, runs in (("bare echo", bare_runs), ("shell begin, chunks, install", shell_runs)):
        print("update: %s: %.1f MiB/s (runs %s)" %
              (name, median([run["mib_per_second"] for run in runs]),
               " ".join("%.1f" % run["mib_per_second"] for run in runs)))
    print("update: shell/bare %.2fx of the medians, per round %s (target >= 0.8x)" %
          (median([run["mib_per_second"] for run in shell_runs]) /
           median([run["mib_per_second"] for run in bare_runs]),
           " ".join("%.2f" % (shell["mib_per_second"] / bare["mib_per_second"])
                    for bare, shell in zip(bare_runs, shell_runs))))
