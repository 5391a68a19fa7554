"""The desktop bridge's speech messages in a real web view: the text cut to 400
UTF-16 units and trimmed, the lang and rate rules, stop, ping and pong, the
probe kept per document (of two quick speak messages on a fresh document the
second is dropped), and a shell without spd-say that never answers a ping."""

import json
import shutil

from talvo_e2e.context import page

PANEL_HOST = "https://app.talvo.io"

# The page's channel is its "doc" query value; "twice" posts at once, before
# the bridge has had an answer from the shell.
PAGE = page("""
const doc = new URLSearchParams(location.search).get("doc") || "start";
window.pong = function (ms) {
  return new Promise(function (resolve) {
    window.addEventListener("message", function (event) {
      if (event.data && event.data.type === "talvo.tts.pong") resolve(event.origin);
    });
    setTimeout(function () { resolve(null); }, ms);
  });
};
if (doc === "twice") {
  window.postMessage({type: "talvo.tts.stop"}, "*");
  window.postMessage({type: "talvo.tts.speak", text: "first"}, "*");
  window.postMessage({type: "talvo.tts.speak", text: "second"}, "*");
}
e2e.drive(doc);
""")

A398 = "a" * 398
SMILES = "\U0001F600" * 300

# (case, message, argv of the speaking run, or None when nothing is spoken)
MESSAGES = [
    ("400 UTF-16 units, trimmed", {"text": "  " + A398 + "bcdef"}, ["-l", "fa", "--", A398]),
    ("astral characters by units", {"text": SMILES}, ["-l", "fa", "--", SMILES[:200]]),
    ("only white space", {"text": " \n\t "}, None),
    ("a text that is not a text", {"text": 42}, None),
    ("no text", {}, None),
    ("lang a number", {"text": "x", "lang": 5}, ["-l", "fa", "--", "x"]),
    ("lang empty", {"text": "x", "lang": ""}, ["-l", "", "--", "x"]),
    ("lang en-US", {"text": "x", "lang": "en-US"}, ["-l", "en", "--", "x"]),
    ("rate 2.5", {"text": "x", "rate": 2.5}, ["-l", "fa", "--", "x"]),
    ("rate a numeric text", {"text": "x", "rate": "1.5"}, ["-l", "fa", "--", "x"]),
    ("rate 0", {"text": "x", "rate": 0}, ["-l", "fa", "--", "x"]),
    ("rate -1", {"text": "x", "rate": -1}, ["-l", "fa", "--", "x"]),
    ("rate 2", {"text": "x", "rate": 2}, ["-r", "100", "-l", "fa", "--", "x"]),
    ("rate 0.5", {"text": "x", "rate": 0.5}, ["-r", "-50", "-l", "fa", "--", "x"]),
]


def post(t, channel, message):
    t.step(channel, "window.postMessage(%s, '*');" % json.dumps(message))


def speak_runs(t):
    return [call["argv"] for call in t.records("spd-say") if call["argv"] != ["-C"]]


def spoken_until(t, marker):
    """The speaking runs before the run that speaks `marker`, once that came."""
    runs = t.until(lambda: [argv[-1] for argv in speak_runs(t)].count(marker) and speak_runs(t),
                   "spd-say speaking " + marker)
    return runs[:[argv[-1] for argv in runs].index(marker)]


def with_rate(argv):
    """The full argv: "-r" and "0" for the normal rate unless given."""
    return argv if argv[0] == "-r" else ["-r", "0"] + argv


def run(t):
    for path in ("/app/hvac", "/app/hvac/bridge"):
        t.page(path, PAGE, host="app.talvo.io")
    t.launch()

    post(t, "start", {"type": "talvo.tts.stop"})
    t.expect("ping, then pong", t.step("start", """
const answered = window.pong(30000);
window.postMessage({type: "talvo.tts.ping"}, "*");
return await answered;"""), {"ok": PANEL_HOST})
    t.expect("a stop before anything was spoken starts nothing", t.records("spd-say"), [])

    seen = 0
    for number, (case, message, argv) in enumerate(MESSAGES):
        marker = "marker %d" % number
        post(t, "start", dict(message, type="talvo.tts.speak"))
        post(t, "start", {"type": "talvo.tts.speak", "text": marker})
        before = spoken_until(t, marker)
        t.expect(case, before[seen:], [with_rate(argv)] if argv else [])
        seen = len(before) + 1

    for other in ({"type": "talvo.tts.other", "text": "x"}, {"type": "talvo.tts", "text": "x"},
                  {"type": "speak", "text": "x"}):
        post(t, "start", other)
    post(t, "start", {"type": "talvo.tts.stop"})
    post(t, "start", {"type": "talvo.tts.speak", "text": "after stop"})
    spoken_until(t, "after stop")
    calls = [call["argv"] for call in t.records("spd-say")]
    t.expect("other types ignored; stop cancels once native speech is known",
             calls[-4:-1], [with_rate(["-l", "fa", "--", "marker %d" % (len(MESSAGES) - 1)]),
                            ["-C"], ["-C"]])

    # A fresh document: the second of two quick messages finds the probe pending.
    cancels = len([call for call in t.records("spd-say") if call["argv"] == ["-C"]])
    t.platform.queue_step("start", "location.href = '/app/hvac/bridge?doc=twice';")
    spoken_until(t, "first")
    post(t, "twice", {"type": "talvo.tts.speak", "text": "third"})
    t.expect("a fresh document speaks the first and drops the second",
             [argv[-1] for argv in spoken_until(t, "third")][-1:], ["first"])
    t.expect("the fresh document's stop came before any answer",
             len([call for call in t.records("spd-say") if call["argv"] == ["-C"]]) - cancels, 2)

    # Without spd-say, the probe says no: a ping is never answered, nothing is spoken.
    programs = t.folder / "no-speech"
    programs.mkdir()
    (programs / "which").symlink_to(shutil.which("which"))
    t.launch([PANEL_HOST + "/app/hvac?doc=silent"], env={"PATH": str(programs)}, name="silent")
    t.expect("no pong without spd-say", t.step("silent", """
const answered = window.pong(5000);
window.postMessage({type: "talvo.tts.ping"}, "*");
window.postMessage({type: "talvo.tts.speak", text: "unheard"}, "*");
return await answered;"""), {"ok": None})
