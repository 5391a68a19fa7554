"""The desktop bridge's origin trust in a real web view: speech and ping
messages that frames of real origins post to window.parent are spoken and
answered for the page's own origin, the maker's domain and its sub-domains
(any port), "localhost" and "127.0.0.1" (any port), and ignored for a
foreign origin. An https page may not embed plain-http frames, so the frames
on localhost are served over TLS on a port of their own."""

import json

from talvo_e2e.context import page

# A frame asks to be spoken and pings, and reports whether a pong came back.
FRAME = page("""
const pong = new Promise(function (resolve) {
  window.addEventListener("message", function (event) {
    if (event.data && event.data.type === "talvo.tts.pong") resolve(true);
  });
  setTimeout(function () { resolve(false); }, 5000);
});
window.parent.postMessage({type: "talvo.tts.speak", text: "from " + location.origin}, "*");
window.parent.postMessage({type: "talvo.tts.ping"}, "*");
await e2e.report("frame", {origin: location.origin, pong: await pong});
""")

TOP = page("""
const pong = new Promise(function (resolve) {
  window.addEventListener("message", function (event) {
    if (event.data && event.data.type === "talvo.tts.pong") resolve(event.origin);
  });
});
window.postMessage({type: "talvo.tts.ping"}, "*");
await e2e.report("top pong", await pong);
window.postMessage({type: "talvo.tts.speak", text: "from the top"}, "*");
e2e.drive("top");
""")


def spoken_texts(t):
    return [call["argv"][-1] for call in t.records("spd-say") if call["argv"] != ["-C"]]


def run(t):
    tls = t.folder / "tls"
    local_port = t.platform.listen("127.0.0.1", 0, (tls / "server.pem", tls / "server.key"))
    t.page("/app/hvac", TOP, host="app.talvo.io")
    t.page("/frame", FRAME)
    t.launch()
    t.expect("the top page's own ping", t.result("top pong"), "https://app.talvo.io")
    t.until(lambda: "from the top" in spoken_texts(t), "the top page's own message spoken")

    # (frame origin, trusted); the foreign ones come first, so that anything
    # they caused would be recorded before the last trusted frame is done.
    frames = [
        ("https://other.example", False),
        ("https://other.example:8443", False),
        ("https://x.talvo.io", True),
        ("https://deep.x.talvo.io:8443", True),
        ("https://talvo.io", True),
        ("https://localhost:%d" % local_port, True),
        ("https://127.0.0.1:%d" % local_port, True),
    ]
    for origin, trusted in frames:
        mark = t.mark()
        t.step("top", """
const frame = document.createElement("iframe");
frame.src = %s;
document.body.appendChild(frame);
""" % json.dumps(origin + "/frame"))
        report = t.result("frame", since=mark, where=lambda r, o=origin: r["value"]["origin"] == o)
        t.expect(origin + ": pong", report["pong"], trusted)
        if trusted:
            t.until(lambda o=origin: "from " + o in spoken_texts(t), origin + " spoken")

    t.expect("spoken", sorted(spoken_texts(t)),
             sorted(["from the top"] + ["from " + origin for origin, trusted in frames if trusted]))
