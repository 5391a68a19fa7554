"""Update throughput: a 64 MiB package sent from the page in 1 MiB chunks of
base64 text (begin, 64 chunks, install), in package bytes per second end to
end, against the same work over the same transport in the same run: the bare
web view (maximised, as the shell's main window is) takes the same
{"data": ...} JSON text as a fetch POST on a custom scheme (secure,
CORS-enabled, as the shell's IPC scheme is), reads the body whole and drops it. Rounds alternate; min/median/max are printed. Target: at
least 0.9x of the bare sink's median."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from measure import alternated, median, wait_for_quiet  # noqa: E402
from talvo_e2e.context import page  # noqa: E402

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
CHUNK_BYTES = 1 << 20
CHUNKS = 64
ROUNDS = 15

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
// The bare web view's sink, called as the shell's bootstrap calls with a long
// JSON text, a key header of the same length included.
function sink(args) {
  return fetch("bare-sink://localhost/talvo_update_chunk", {
    method: "POST",
    headers: {"Content-Type": "application/json", "Vessel-Invoke-Key": "%s"},
    body: JSON.stringify(args),
  }).then(function (response) {
    return response.text().then(function (text) { return JSON.parse(text); });
  });
}
const begun = performance.now();
if (shell) await shell.invoke("talvo_update_begin", {filename: "bench.deb", total: total});
for (let i = 0; i < %d; ++i) {
  if (shell) await shell.invoke("talvo_update_chunk", {data: chunk});
  else await sink({data: chunk});
}
if (shell) await shell.invoke("talvo_update_install", {});
await e2e.report("update", {bytes: total, total_ms: performance.now() - begun});
""" % (CHUNK_BYTES, CHUNKS, "0" * 32, CHUNKS))


def measure(t, start):
    mark = t.mark()
    process = start()
    result = t.result("update", since=mark, timeout=900)
    process.stop()
    return result["bytes"] / (1 << 20) / (result["total_ms"] / 1000)


def spread(values):
    return "min %.1f median %.1f max %.1f" % (min(values), median(values), max(values))


def run(t):
    t.page("/app/hvac", SEND, host="app.talvo.io")
    wait_for_quiet("update")
    # The bare window maximised, as the shell's main window opens.
    bare, shell = alternated(
        ROUNDS, lambda: measure(t, lambda: t.launch_bare(PANEL_URL, options=["--maximized"])),
        lambda: measure(t, t.launch))
    print("update: bare sink (fetch POST on a custom scheme): MiB/s %s" % spread(bare))
    print("update: shell begin, chunks, install: MiB/s %s" % spread(shell))
    ratios = [s / b for b, s in zip(bare, shell)]
    print("update: shell/bare %.2fx of the medians; per round min %.2f median %.2f max %.2f "
          "(target >= 0.9x)" % (median(shell) / median(bare), min(ratios), median(ratios),
                               max(ratios)))
