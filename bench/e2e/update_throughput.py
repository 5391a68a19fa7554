"""Update throughput: a 64 MiB package sent from the page in 1 MiB base64
chunks (begin, 64 chunks, install), in package bytes per second end to end,
against the same chunks sent through the bare web view's script-message echo
in the same run. Target: at least 0.8x."""

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
CHUNK_BYTES = 1 << 20
CHUNKS = 64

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
    bare = measure(t, lambda: t.launch_bare(PANEL_URL))
    shell = measure(t, t.launch)
    for name, result in (("bare echo", bare), ("shell begin, chunks, install", shell)):
        print("update: %s: %.1f MiB/s (%d MiB in %.0f ms)" %
              (name, result["mib_per_second"], result["bytes"] >> 20, result["total_ms"]))
    print("update: shell/bare %.2fx (target >= 0.8x)" %
          (shell["mib_per_second"] / bare["mib_per_second"]))
