"""talvo_open_window: its address rule, label cleaning, an existing label only
shown and focused, sizes kept to 480 x 360 and up, the default title, the
further window's script globals, and the grants by window label ("talvo-game"
refused, "talvo-battle-*" admitted)."""

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
# The main window starts elsewhere, with a boot language; further windows
# still get the panel address, and no boot language.
START = "https://app.talvo.io/app/hvac?started=elsewhere"
FURTHER = "https://app.talvo.io/app/hvac/"
MAIN_TITLE = "HVAC & Building Automation"
DEFAULT_TITLE = "تالوو"

# Every further page reports what it sees and then takes steps on its own channel.
FURTHER_PAGE = page("""
const name = location.pathname.split("/").pop();
const answers = {};
for (const [command, args] of [["tts_available", {}], ["talvo_window_ctl", {op: "bogus"}],
                               ["talvo_open_window", {url: location.href}]]) {
  answers[command] = await e2e.invoke(command, args);
}
await e2e.report(name, {panel: window.__TV_PANEL_URL, boot_lang: "__TV_BOOT_LANG" in window,
                        size: [innerWidth, innerHeight], answers: answers});
e2e.drive(name);
""")
DRIVER = page("""
await e2e.report("main", {panel: window.__TV_PANEL_URL, boot_lang: window.__TV_BOOT_LANG});
e2e.drive("main");
""")


def refusals():
    return {name: {"err": "Command %s not allowed by ACL" % name}
            for name in ("tts_available", "talvo_window_ctl", "talvo_open_window")}


def open_window(t, args):
    return t.invoke("main", "talvo_open_window", args)


def titled(shell):
    return {window.title(): window for window in shell.windows()}


def bring_main_to_front(t, windows):
    t.invoke("main", "talvo_window_ctl", {"op": "front"})
    t.until(windows[MAIN_TITLE].active, "the main window in front")


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    for name in ("game", "labels", "sixty", "battle"):
        t.page("/app/hvac/" + name, FURTHER_PAGE, host="app.talvo.io")
    shell = t.launch([START], env={"LANG": "en_US.UTF-8"})
    t.expect("the main window's globals", t.result("main"), {"panel": START, "boot_lang": "en"})
    t.window(shell)

    for url, answer in [
        ("https://x.talvo.io/app/hvac/game", "talvo_open_window: foreign host refused"),
        ("http://app.talvo.io/app/hvac/game", "talvo_open_window: foreign host refused"),
        ("https://other.example/app/hvac/game", "talvo_open_window: foreign host refused"),
        ("not an address", "talvo_open_window: bad address"),
    ]:
        t.expect("refused " + url, open_window(t, {"url": url}), {"err": answer})
    t.expect("nothing opened for refused addresses", sorted(titled(shell)), [MAIN_TITLE])

    # No label: "talvo-game", the default title and size, and no grant covers it.
    t.expect("open without a label", open_window(t, {"url": FURTHER + "game"}), {"ok": None})
    t.expect("the talvo-game window's page", t.result("game"),
             {"panel": PANEL_URL, "boot_lang": False, "size": [1280, 800],
              "answers": refusals()})
    windows = t.until(lambda: DEFAULT_TITLE in titled(shell) and titled(shell),
                      "a window titled " + DEFAULT_TITLE)
    t.expect_true("the new window has focus", t.settled(windows[DEFAULT_TITLE].active, True))

    # The same label again (given or cleaned to it): shown and focused, not navigated.
    for args in ({"url": FURTHER + "game?again", "width": 600, "title": "other"},
                 {"url": FURTHER + "game?cleaned", "label": "سلام!"},
                 {"url": FURTHER + "game?empty", "label": ""}):
        bring_main_to_front(t, windows)
        t.expect("again %r: answer" % args, open_window(t, args), {"ok": None})
        t.expect_true("again %r: the talvo-game window in front" % args,
                      t.settled(windows[DEFAULT_TITLE].active, True))
    t.expect("the talvo-game window keeps its first address",
             t.step("game", "return location.href;"), {"ok": FURTHER + "game"})

    # Labels are cleaned: "My Window #2" is "MyWindow2"; 60 letters keep their first 48.
    for first, second, name in [({"label": "My Window #2"}, {"label": "MyWindow2"}, "labels"),
                                ({"label": "a" * 60}, {"label": "a" * 48}, "sixty")]:
        t.expect(name + ": open", open_window(t, dict(first, url=FURTHER + name, title=name)),
                 {"ok": None})
        t.result(name)
        windows = t.until(lambda: name in titled(shell) and titled(shell), "window " + name)
        bring_main_to_front(t, windows)
        t.expect(name + ": open under the cleaned label",
                 open_window(t, dict(second, url=FURTHER + "game?" + name)), {"ok": None})
        t.expect_true(name + ": shown and focused", t.settled(windows[name].active, True))
    t.expect("the existing window's page was never navigated",
             [r.target for r in t.platform.requests if r.path == "/app/hvac/game"],
             ["/app/hvac/game"])
    t.expect("windows", sorted(titled(shell)), sorted([MAIN_TITLE, DEFAULT_TITLE, "labels",
                                                       "sixty"]))

    # A "talvo-battle-" label is granted; 200 x 100 becomes 480 x 360.
    t.expect("open talvo-battle-x", open_window(
        t, {"url": FURTHER + "battle", "label": "talvo-battle-x", "title": "battle",
            "width": 200, "height": 100}), {"ok": None})
    t.expect("the talvo-battle-x window's page", t.result("battle"),
             {"panel": PANEL_URL, "boot_lang": False, "size": [480, 360],
              "answers": {"tts_available": {"ok": True},
                          "talvo_window_ctl": {"err": "talvo_window_ctl: unknown op"},
                          "talvo_open_window": {"ok": None}}})
