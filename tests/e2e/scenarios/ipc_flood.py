"""A foreign frame in the panel page floods the IPC scheme with requests that
carry no invoke key, some with a 1 kB body, some empty: the shell's own
process stays within a bound while the flood runs and after the frame is
gone, every request of the flood settles (the engine lets go of it), and the
panel page still calls as before. Memory is measured, never time."""

import time

from talvo_e2e.context import page

ROUNDS = 4
PER_ROUND = 10000
# The engine's own caches and heaps move by a few tens of megabytes; a flood
# that is kept grows the process by about 13 kB a request, over 500 MB here.
BOUND_MIB = 120

PANEL = page("""
await e2e.report("panel ready", await e2e.invoke("talvo_app_ready", {}));
window.addEventListener("message", async function (event) {
  if (event.data !== "flooded") return;
  document.querySelector("iframe").remove();
  await new Promise(function (resolve) { setTimeout(resolve, 1000); });
  await e2e.report("frame gone", await e2e.invoke("talvo_app_ready", {}));
});
""", body='<iframe src="https://other.example/flood"></iframe>')

# Each round sends its requests without waiting, then waits until all of
# them settled (or are still pending after a while) before the next round.
FLOOD = page("""
const body = "x".repeat(1024);
for (let round = 0; round < %d; ++round) {
  const requests = [];
  for (let i = 0; i < %d; ++i) {
    const init = {method: "POST"};
    if (round %% 2 === 0) init.body = body;
    requests.push(fetch("vessel-ipc://localhost/token", init).then(
      function () { return "answered"; }, function () { return "failed"; }));
    if (i %% 500 === 499) await new Promise(function (resolve) { setTimeout(resolve, 0); });
  }
  const outcomes = await Promise.all(requests.map(function (request) {
    return e2e.settleWithin(request, 5000);
  }));
  const pending = outcomes.filter(function (outcome) { return outcome.pending; }).length;
  const answered = outcomes.filter(function (outcome) { return outcome.ok === "answered"; }).length;
  await e2e.report("round", {round: round, pending: pending, answered: answered});
}
parent.postMessage("flooded", "*");
""" % (ROUNDS, PER_ROUND))


def mib(process):
    return process.rss_kib() / 1024


def run(t):
    t.page("/app/hvac", PANEL, host="app.talvo.io")
    t.page("/flood", FLOOD, host="other.example")
    shell = t.launch()
    t.expect("the panel page before the flood", t.result("panel ready"), {"ok": None})
    time.sleep(1)
    before = mib(shell)
    peaks = []
    for round_number in range(ROUNDS):
        outcome = t.result("round", where=lambda r, n=round_number: r["value"]["round"] == n,
                           timeout=180)
        peaks.append(mib(shell))
        # A few calls are kept unanswered, as a wrong key gets no reply; the
        # rest are let go of, none answered.
        t.expect_true("round %d: all but the kept few settled" % round_number,
                      outcome["pending"] <= 64, "outcome %r" % outcome)
        t.expect("round %d: answered" % round_number, outcome["answered"], 0)
    t.expect("the panel page after the flood", t.result("frame gone", timeout=60), {"ok": None})
    time.sleep(1)
    after = mib(shell)
    print("ipc_flood: shell RSS %.0f MiB before, %s MiB after each round of %d requests, "
          "%.0f MiB with the frame gone" %
          (before, " ".join("%.0f" % peak for peak in peaks), PER_ROUND, after))
    for label, value in [("round %d" % n, peak) for n, peak in enumerate(peaks)] + \
            [("frame gone", after)]:
        t.expect_true("shell RSS bounded (%s)" % label, value - before < BOUND_MIB,
                      "%.0f MiB before, %.0f MiB at %s" % (before, value, label))
