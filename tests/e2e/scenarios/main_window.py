"""The main window opens on the start address, maximised, titled by locale,
with __TV_PANEL_URL and __TV_BOOT_LANG set before the page's own scripts."""

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ENGLISH = "HVAC & Building Automation"
PERSIAN = "تهویه و هوشمندسازیِ ساختمان"
# Typed with a bare double quote and a backslash, which the prefix must escape.
TYPED = 'https://app.talvo.io/app/hvac?q="a\\b&r=%22'

GLOBALS = page("""
e2e.report("globals", {panel: window.__TV_PANEL_URL, boot: window.__TV_BOOT_LANG,
                       path: location.pathname + location.search});
""")

# (case, arguments, environment, title, __TV_PANEL_URL, __TV_BOOT_LANG, loaded path)
CASES = [
    ("no locale", [], {}, ENGLISH, PANEL_URL, "", "/app/hvac?standalone=1&sv=1.0.0.13"),
    ("Persian locale", [], {"LANG": "fa_IR.UTF-8"}, PERSIAN, PANEL_URL, "fa",
     "/app/hvac?standalone=1&sv=1.0.0.13"),
    ("English locale", [], {"LANG": "en_US.UTF-8"}, ENGLISH, PANEL_URL, "en",
     "/app/hvac?standalone=1&sv=1.0.0.13"),
    ("typed start address", [TYPED], {}, ENGLISH, TYPED, "", "/app/hvac?q=%22a\\b&r=%22"),
]


def run(t):
    t.page("/app/hvac", GLOBALS, host="app.talvo.io")
    for case, args, env, title, panel, boot, path in CASES:
        mark = t.mark()
        shell = t.launch(args, env, name="shell-" + case.replace(" ", "-"))
        t.expect(case + ": page globals", t.result("globals", since=mark),
                 {"panel": panel, "boot": boot, "path": path})
        window = t.window(shell)
        t.until(window.maximised, case + ": a maximised main window")
        t.expect(case + ": title", window.title(), title)
        shell.stop()
