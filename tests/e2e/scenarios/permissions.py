"""The main window's permission policy: location is allowed on the start
address's host (on another port too), notifications are denied, and both are
denied once the window shows another host."""

from talvo_e2e.context import page

# Each stage asks, reports under its name, then moves the window on.
STAGES = [
    ("start", "app.talvo.io", "/app/hvac", "https://app.talvo.io:8443/other-port"),
    ("other port", "app.talvo.io", "/other-port", "https://x.talvo.io/elsewhere"),
    ("other host", "x.talvo.io", "/elsewhere", None),
]

PROBE = """
function location_answer() {
  return new Promise(function (resolve) {
    navigator.geolocation.getCurrentPosition(
      function () { resolve("allowed"); },
      function (error) {
        resolve(error.code === error.PERMISSION_DENIED ? "denied" : "allowed");
      },
      {timeout: 5000, maximumAge: 0});
  });
}
const answers = {
  location: (await e2e.settleWithin(location_answer(), 30000)).ok || "no answer",
  notifications: (await e2e.settleWithin(Notification.requestPermission(), 30000)).ok ||
                 "no answer",
};
await e2e.report(%r, answers);
if (%r) location.href = %r;
"""


def run(t):
    for stage, host, path, following in STAGES:
        t.page(path, page(PROBE % (stage, following or "", following or "")), host=host)
    t.launch()
    expected = {
        "start": {"location": "allowed", "notifications": "denied"},
        "other port": {"location": "allowed", "notifications": "denied"},
        "other host": {"location": "denied", "notifications": "denied"},
    }
    for stage, _, _, _ in STAGES:
        t.expect(stage, t.result(stage), expected[stage])
