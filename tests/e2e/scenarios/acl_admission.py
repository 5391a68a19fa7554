"""Page commands are admitted by the calling window's label and the page's
origin: windows "main", "talvo-battle-*" and "private-*" on the panel origin,
the second maker host or any sub-domain of the maker's domain; everything else
is refused before any handler or plugin runs."""

import json

from talvo_e2e.context import page

# Each probe call with its answer once admitted (a granted name without a
# handler, a granted plugin that the shell does not register, the app plugin's
# package data); refused, every call answers "Command <name> not allowed by ACL".
PROBES = [
    ("dovi_devtools", {"err": "Command dovi_devtools not found"}),
    ("plugin:tray|new", {"err": "plugin tray not found"}),
    ("plugin:app|version", {"ok": "1.0.0"}),
    ("plugin:app|name", {"ok": "Talvo-hvac"}),
    ("plugin:app|identifier", {"ok": "io.talvo.desktop.hvac"}),
    # Outside the window plugin's default set: never admitted.
    ("plugin:window|set_size", {"err": "Command plugin:window|set_size not allowed by ACL"}),
]

PANEL = "https://app.talvo.io"

# (window label, stage, origin the page is served from, admitted)
# Each window walks its stages in order; the page of one stage moves the
# window on to the next.
WALKS = {
    "main": [
        ("panel", PANEL, True),
        ("explicit port 443", "https://app.talvo.io:443", True),
        ("second maker host", "https://hub.talvo.io", True),
        ("sub-domain", "https://x.talvo.io", True),
        ("deeper sub-domain", "https://deep.x.talvo.io", True),
        ("maker's domain", "https://talvo.io", False),
        ("http", "http://app.talvo.io", False),
        ("port 8443", "https://app.talvo.io:8443", False),
    ],
    "talvo-game": [
        ("panel", PANEL, False),
        ("second maker host", "https://hub.talvo.io", False),
    ],
    "talvo-battle-x": [
        ("panel", PANEL, True),
        ("sub-domain", "https://x.talvo.io", True),
        ("maker's domain", "https://talvo.io", False),
    ],
    "talvo-battle": [("panel", PANEL, False)],
    "talvo-battle-": [("panel", PANEL, True)],
    "private-": [
        ("panel", PANEL, True),
        ("port 8443", "https://app.talvo.io:8443", False),
    ],
    "Main": [("panel", PANEL, False)],
}

FURTHER = [label for label in WALKS if label != "main"]


def stage_path(label, index):
    if label == "main" and index == 0:
        return "/app/hvac"
    return "/acl/%s/%d" % (label, index)


def host_of(origin):
    return origin.split("://")[1].split(":")[0]


# Each probe goes as a call message, and as requests with bytes and with a
# long JSON text, whose caller is the Origin header that the engine set.
PROBE = """
const answers = {};
const args = [{}, new Uint8Array([1]), {pad: "x".repeat(70000)}];
for (const command of %(commands)s) {
  answers[command] = await Promise.all(args.map(function (arg) { return e2e.invoke(command, arg); }));
}
await e2e.report("admission", {label: %(label)s, stage: %(stage)s, answers: answers});
const further = %(further)s;
for (const label of further) {
  const opened = await e2e.invoke("talvo_open_window",
                                  {url: "https://app.talvo.io/acl/" + label + "/0", label: label});
  await e2e.report("opened", {label: label, answer: opened});
}
const next = %(next)s;
if (next) location.href = next;
"""


def probe_page(label, index):
    walk = WALKS[label]
    stage = walk[index][0]
    following = walk[index + 1][1] + stage_path(label, index + 1) if index + 1 < len(walk) else ""
    opens = FURTHER if label == "main" and index == 0 else []
    return page(PROBE % {"commands": json.dumps([command for command, _ in PROBES]),
                         "label": json.dumps(label), "stage": json.dumps(stage),
                         "further": json.dumps(opens), "next": json.dumps(following)})


def expected_answers(admitted):
    if admitted:
        return {command: [answer] * 3 for command, answer in PROBES}
    return {command: [{"err": "Command %s not allowed by ACL" % command}] * 3
            for command, _ in PROBES}


def run(t):
    for label, walk in WALKS.items():
        for index, (_, origin, _) in enumerate(walk):
            t.page(stage_path(label, index), probe_page(label, index), host=host_of(origin))
    t.launch()
    for label in FURTHER:
        t.expect("%s opened" % label,
                 t.result("opened", where=lambda r, label=label: r["value"]["label"] == label),
                 {"label": label, "answer": {"ok": None}})
    for label, walk in WALKS.items():
        for stage, origin, admitted in walk:
            entry = t.entry("admission", where=lambda r, label=label, stage=stage: (
                r["value"]["label"] == label and r["value"]["stage"] == stage))
            t.expect("%s on %s (%s)" % (label, stage, origin), entry["value"]["answers"],
                     expected_answers(admitted))
            t.expect_true("%s on %s: served from %s" % (label, stage, origin),
                          entry["url"].startswith(origin.replace(":443", "") + "/"), entry["url"])
