"""A document's token speaks for the origin that it was handed to, also once
the window shows the panel: a call made with the token of a page on another
host, which left for the panel address, stays that page's call. A page can
read its own token (it is no secret from the page); here the leaving page
hands it to the panel page, as a call of the old document that arrives after
the panel page has committed would carry it. A later document of an origin
gets that origin's token again. A call too long for a message is each page's
own as well, by the Origin header that the engine set on its request."""

from talvo_e2e.context import page

# Catches the token that the bootstrap reads from the handshake's answer.
CATCH_TOKEN = """
const readText = Response.prototype.text;
let token = null;
Response.prototype.text = function () {
  const response = this;
  return readText.call(response).then(function (text) {
    if (response.url === "vessel-ipc://localhost/token") token = JSON.parse(text);
    return text;
  });
};
"""

START = page(CATCH_TOKEN + """
await e2e.invoke("talvo_app_ready", {});
location.href = "https://x.talvo.io/foreign#" + token;
""")

FOREIGN = page(CATCH_TOKEN + """
const own = await e2e.invoke("talvo_app_ready", {});
const own_request = await e2e.invoke("talvo_app_ready", {pad: "x".repeat(70000)});
await e2e.report("foreign", {own: own, own_request: own_request, token: typeof token});
location.href = "https://app.talvo.io/app/arrived#" + token + "," + location.hash.slice(1);
""")

ARRIVED = page(CATCH_TOKEN + """
const [foreign, first] = location.hash.slice(1).split(",");
const own = await e2e.invoke("talvo_app_ready", {});
const own_request = await e2e.invoke("talvo_app_ready", {pad: "x".repeat(70000)});
// A call message by hand, its reply read as the bootstrap reads it.
function call_with(token) {
  const message = token + '"talvo_app_ready"{}';
  return e2e.settleWithin(window.webkit.messageHandlers.vessel.postMessage(message)
    .then(function (reply) {
      const value = JSON.parse(reply.slice(1));
      if (reply[0] !== "r") throw value;
      return value;
    }), 8000);
}
await e2e.report("arrived", {own: own, own_request: own_request, foreign_is_own: token === foreign,
                             first_is_own: token === first,
                             own_token: await call_with(token),
                             foreign_token: await call_with(foreign)});
""")


def run(t):
    t.page("/app/hvac", START, host="app.talvo.io")
    t.page("/foreign", FOREIGN, host="x.talvo.io")
    t.page("/app/arrived", ARRIVED, host="app.talvo.io")
    t.launch()
    t.expect("the foreign page's own call", t.result("foreign"),
             {"own": {"err": "ready: not the application's own page"},
              "own_request": {"err": "ready: not the application's own page"},
              "token": "string"})
    t.expect("calls on the panel page", t.result("arrived"),
             {"own": {"ok": None}, "own_request": {"ok": None}, "foreign_is_own": False,
              "first_is_own": True, "own_token": {"ok": None},
              "foreign_token": {"err": "ready: not the application's own page"}})
