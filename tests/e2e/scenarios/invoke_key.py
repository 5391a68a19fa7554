"""Calls that do not come through the framework's own channel get nowhere: a
call on the IPC transport with a wrong key, or none, never settles, and frames
(a foreign one, or one on a sub-domain of the maker) have no __VESSEL__ and
get no answer from the transport."""

from talvo_e2e.context import page

# The framework's IPC transport, called by hand.
RAW_CALL = """
async function raw_call(key) {
  const headers = {"Content-Type": "application/json"};
  if (key !== null) headers["Vessel-Invoke-Key"] = key;
  return await e2e.settleWithin(
    fetch("vessel-ipc://localhost/talvo_app_ready", {method: "POST", headers: headers,
                                                     body: "{}"})
      .then(function (response) { return response.status; }),
    8000);
}
"""

MAIN = page(RAW_CALL + """
const [framework, wrong_key, no_key] = await Promise.all([
  e2e.invoke("talvo_app_ready", {}), raw_call("0123456789abcdef"), raw_call(null)]);
await e2e.report("main", {framework: framework, wrong_key: wrong_key, no_key: no_key});
""", body='<iframe src="https://other.example/frame"></iframe>'
          '<iframe src="https://x.talvo.io/frame"></iframe>')

FRAME = page(RAW_CALL + """
const outcome = await raw_call("0123456789abcdef");
await e2e.report("frame", {
  vessel: typeof window.__VESSEL__,
  internals: typeof window.__VESSEL_INTERNALS__,
  transport: outcome.ok === undefined ? "nothing" : "answered " + outcome.ok,
});
""")


def run(t):
    t.page("/app/hvac", MAIN, host="app.talvo.io")
    t.page("/frame", FRAME)
    shell = t.launch()
    t.expect("main window", t.result("main"),
             {"framework": {"ok": None}, "wrong_key": {"pending": True},
              "no_key": {"pending": True}})
    for host in ("other.example", "x.talvo.io"):
        t.expect("frame on " + host, t.result("frame", where=lambda r: r["host"] == host),
                 {"vessel": "undefined", "internals": "undefined", "transport": "nothing"})
    t.expect_true("the refused calls are logged",
                  any("invoke key" in line for line in shell.stderr()),
                  "no line about the invoke key on standard error")
