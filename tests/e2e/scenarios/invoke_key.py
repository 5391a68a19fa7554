"""Calls that do not come through the framework's own channels get nowhere: the
page's world has no message handler to post a call message to, and a call
request or a token handshake with a wrong key, or none, never settles;
frames (a foreign one, or one on a sub-domain of the maker) have no
__VESSEL__ and get no answer any way."""

from talvo_e2e.context import page

# The framework's IPC channels, called by hand: a call message, a call
# request and the token handshake. An outcome is {pending: true}, or what
# came back.
RAW_CALLS = """
function raw_message(token) {
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.vessel) return Promise.resolve({err: "no message handler"});
  const message = (token === null ? "" : token) + '"talvo_app_ready"{}';
  return e2e.settleWithin(handlers.vessel.postMessage(message), 8000);
}

function raw_request(path, key) {
  const headers = {"Content-Type": "application/json"};
  if (key !== null) headers["Vessel-Invoke-Key"] = key;
  return e2e.settleWithin(
    fetch("vessel-ipc://localhost" + path, {method: "POST", headers: headers, body: "{}"})
      .then(function (response) { return response.status; }),
    8000);
}

function raw_handshake(key) { return raw_request("/token", key); }
function raw_call(key) { return raw_request("/call/talvo_app_ready", key); }

// Whether anything came back from the application.
function answered(outcome) {
  return outcome.ok === undefined ? "nothing" : "answered " + JSON.stringify(outcome.ok);
}
"""

WRONG = "0123456789abcdef0123456789abcdef"

MAIN = page(RAW_CALLS + """
const framework = await e2e.invoke("talvo_app_ready", {});
const [wrong_token, no_token, wrong_key, no_key, call_wrong_key, call_no_key] = await Promise.all([
  raw_message("%s"), raw_message(null), raw_handshake("%s"), raw_handshake(null),
  raw_call("%s"), raw_call(null)]);
await e2e.report("main", {framework: framework, wrong_token: wrong_token, no_token: no_token,
                          wrong_key: wrong_key, no_key: no_key, call_wrong_key: call_wrong_key,
                          call_no_key: call_no_key});
""" % (WRONG, WRONG, WRONG), body='<iframe src="https://other.example/frame"></iframe>'
                          '<iframe src="https://x.talvo.io/frame"></iframe>')

FRAME = page(RAW_CALLS + """
const [message, handshake, call] = await Promise.all([
  raw_message("%s"), raw_handshake("%s"), raw_call("%s")]);
await e2e.report("frame", {
  vessel: typeof window.__VESSEL__,
  internals: typeof window.__VESSEL_INTERNALS__,
  message: answered(message),
  handshake: answered(handshake),
  call: answered(call),
});
""" % (WRONG, WRONG, WRONG))


def run(t):
    t.page("/app/hvac", MAIN, host="app.talvo.io")
    t.page("/frame", FRAME)
    shell = t.launch()
    t.expect("main window", t.result("main"),
             {"framework": {"ok": None}, "wrong_token": {"err": "no message handler"},
              "no_token": {"err": "no message handler"}, "wrong_key": {"pending": True},
              "no_key": {"pending": True}, "call_wrong_key": {"pending": True},
              "call_no_key": {"pending": True}})
    for host in ("other.example", "x.talvo.io"):
        t.expect("frame on " + host, t.result("frame", where=lambda r: r["host"] == host),
                 {"vessel": "undefined", "internals": "undefined", "message": "nothing",
                  "handshake": "nothing", "call": "nothing"})
    t.expect_true("the refused calls are logged",
                  any("invoke key" in line for line in shell.stderr()),
                  "no line about the invoke key on standard error")
