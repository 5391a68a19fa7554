"""What the application context gives every page, in admitted and refused
windows and origins alike: the framework's pattern object {"pattern":
"brownfield"}, deep-frozen under __VESSEL_INTERNALS__; an Object.prototype
that stays writable; and no page scripts of ours in sub-frames."""

import json

from talvo_e2e.context import page

PANEL = "https://app.talvo.io"

# (window label, origin of each page it walks through, in order)
WALKS = {
    "main": [PANEL, "https://hub.talvo.io", "https://talvo.io", "http://app.talvo.io"],
    "talvo-battle-x": [PANEL, "https://x.talvo.io"],
    "talvo-game": [PANEL, "https://app.talvo.io:8443"],
}

# A frame of the page's own origin and one of another: each says what its
# window holds. The cross-origin frame reports for itself.
FRAME = page("""
const query = new URLSearchParams(location.search);
await e2e.report("frame", {label: query.get("label"), parent: query.get("parent"),
                           top: window.top === window, vessel: typeof window.__VESSEL__,
                           internals: typeof window.__VESSEL_INTERNALS__,
                           bridge: typeof window.__TALVO_DESKTOP__,
                           panel: typeof window.__TV_PANEL_URL});
window.parent.postMessage("e2e-frame-reported", "*");
""")

PROBE = """
const internals = window.__VESSEL_INTERNALS__;
const pattern = internals && internals.pattern;
const descriptor = internals && Object.getOwnPropertyDescriptor(internals, "pattern");
let replaced = false;
try {
  pattern.pattern = "isolation";
  pattern.key = "k";
  replaced = pattern.pattern !== "brownfield" || "key" in pattern;
} catch (error) {
  replaced = pattern.pattern !== "brownfield";
}
const prototypeFrozen = Object.isFrozen(Object.prototype);
Object.prototype.e2eAdded = "seen";
const seen = ({}).e2eAdded === "seen" && [].e2eAdded === "seen";
delete Object.prototype.e2eAdded;

const sameOrigin = document.createElement("iframe");
sameOrigin.src = "/context/frame?label=" + %(label)s + "&frame=same";
const loaded = new Promise(function (resolve) { sameOrigin.onload = resolve; });
document.body.appendChild(sameOrigin);
await loaded;
const inner = sameOrigin.contentWindow;
const sameFrame = {vessel: typeof inner.__VESSEL__, internals: typeof inner.__VESSEL_INTERNALS__,
                   bridge: typeof inner.__TALVO_DESKTOP__, panel: typeof inner.__TV_PANEL_URL};

await e2e.report("page", {
  label: %(label)s, origin: location.origin,
  vessel: typeof window.__VESSEL__, invoke: typeof (window.__VESSEL__ || {}).core?.invoke,
  pattern: JSON.stringify(pattern), frozen: Object.isFrozen(pattern), replaced: replaced,
  writable: descriptor ? descriptor.writable : null,
  configurable: descriptor ? descriptor.configurable : null,
  prototypeFrozen: prototypeFrozen, prototypeExtended: seen,
  sameFrame: sameFrame,
});

const other = document.createElement("iframe");
other.src = %(other)s + "/context/frame?label=" + %(label)s + "&frame=other&parent=" +
            encodeURIComponent(location.origin);
const reported = new Promise(function (resolve) {
  window.addEventListener("message", function (event) {
    if (event.source === other.contentWindow && event.data === "e2e-frame-reported") resolve();
  });
});
document.body.appendChild(other);
await e2e.settleWithin(reported, 30000);

const further = %(further)s;
for (const label of further) {
  await e2e.invoke("talvo_open_window",
                   {url: "https://app.talvo.io/context/" + label + "/0", label: label});
}
const next = %(next)s;
if (next) location.href = next;
"""

OTHER_ORIGIN = {PANEL: "https://x.talvo.io"}


def stage_path(label, index):
    if label == "main" and index == 0:
        return "/app/hvac"
    return "/context/%s/%d" % (label, index)


def host_of(origin):
    return origin.split("://")[1].split(":")[0]


def normal(origin):
    return origin.replace(":443", "")


def probe_page(label, index):
    walk = WALKS[label]
    following = walk[index + 1] + stage_path(label, index + 1) if index + 1 < len(walk) else ""
    other = OTHER_ORIGIN.get(walk[index], PANEL)
    further = [name for name in WALKS if name != "main"] if label == "main" and index == 0 else []
    return page(PROBE % {"label": json.dumps(label), "other": json.dumps(other),
                         "further": json.dumps(further), "next": json.dumps(following)})


def run(t):
    for label, walk in WALKS.items():
        for index, origin in enumerate(walk):
            t.page(stage_path(label, index), probe_page(label, index), host=host_of(origin))
    t.page("/context/frame", FRAME)
    t.launch()
    no_scripts = {"vessel": "undefined", "internals": "undefined", "bridge": "undefined",
                  "panel": "undefined"}
    for label, walk in WALKS.items():
        for origin in walk:
            where = f"{label} on {origin}"
            entry = t.entry("page", where=lambda r, label=label, origin=origin: (
                r["value"]["label"] == label and r["value"]["origin"] == normal(origin)))
            t.expect(where, entry["value"], {
                "label": label, "origin": normal(origin), "vessel": "object",
                "invoke": "function", "pattern": '{"pattern":"brownfield"}', "frozen": True,
                "replaced": False, "writable": False, "configurable": False,
                "prototypeFrozen": False, "prototypeExtended": True, "sameFrame": no_scripts,
            })
            other = OTHER_ORIGIN.get(origin, PANEL)
            frame = t.entry("frame", where=lambda r, label=label, origin=origin: (
                r["value"]["label"] == label and r["value"]["parent"] == normal(origin)))
            t.expect(where + ": a frame of " + other, frame["value"],
                     dict(no_scripts, label=label, parent=normal(origin), top=False))
            t.expect_true(where + ": the frame is served from " + other,
                          frame["url"].startswith(other + "/"), frame["url"])
