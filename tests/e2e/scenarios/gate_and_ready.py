"""The gate and ready commands answer the main window on the panel host, and
refuse it once it has navigated to another host."""

from talvo_e2e.context import page

COMMANDS = ("talvo_gate_open", "talvo_gate_show", "talvo_app_ready")

PROBE = page("""
const answers = {};
for (const command of %s) answers[command] = await e2e.invoke(command, {});
await e2e.report("answers", answers);
if (location.host === "app.talvo.io") location.href = "https://x.talvo.io/elsewhere";
""" % list(COMMANDS))


def run(t):
    t.page("/app/hvac", PROBE, host="app.talvo.io")
    t.page("/elsewhere", PROBE, host="x.talvo.io")
    t.launch()
    t.expect("on the panel host", t.result("answers", where=lambda r: r["host"] == "app.talvo.io"),
             {command: {"ok": None} for command in COMMANDS})
    t.expect("after navigating to another host",
             t.result("answers", where=lambda r: r["host"] == "x.talvo.io"),
             {"talvo_gate_open": {"err": "gate: not the application's own page"},
              "talvo_gate_show": {"err": "gate: not the application's own page"},
              "talvo_app_ready": {"err": "ready: not the application's own page"}})
