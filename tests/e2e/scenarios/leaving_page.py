"""A page on another host that has asked to go to the panel address is not
the panel page: until the panel page commits, no call of the leaving page
passes the own-page commands."""

import time

from talvo_e2e.context import page
from talvo_e2e.platform import Reply

START = page("""
location.href = "https://x.talvo.io/elsewhere";
""")

LEAVING = page("""
location.href = "https://app.talvo.io/app/slow";
const answers = [];
for (let i = 0; i < 10; ++i) {
  answers.push(await e2e.invoke("talvo_app_ready", {}, 5000));
  await new Promise((done) => setTimeout(done, 200));
}
await e2e.report("while leaving", answers);
""")

ARRIVED = page("""
await e2e.report("arrived", await e2e.invoke("talvo_app_ready", {}));
""")


def slow_panel(request):
    time.sleep(5)  # the leaving page goes on calling meanwhile
    return Reply(200, ARRIVED, "text/html")


def run(t):
    t.page("/app/hvac", START, host="app.talvo.io")
    t.page("/elsewhere", LEAVING, host="x.talvo.io")
    t.page("/app/slow", slow_panel, host="app.talvo.io")
    t.launch()
    answers = t.result("while leaving")
    # The engine fails later loads of a leaving page; no call may pass.
    t.expect("the first call, made with the navigation", answers[0],
             {"err": "ready: not the application's own page"})
    t.expect("calls that passed while leaving", [a for a in answers if "ok" in a], [])
    t.expect("called by the panel page", t.result("arrived"), {"ok": None})
