"""The main window opens on the start address, maximised (1280 x 800 when
restored), titled by locale, with __TV_PANEL_URL and __TV_BOOT_LANG set
before the page's own scripts."""

import subprocess

from talvo_e2e.context import page

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
ENGLISH = "HVAC & Building Automation"
PERSIAN = "تهویه و هوشمندسازیِ ساختمان"
# Typed with a bare double quote and a backslash, which the prefix must escape.
TYPED = 'https://app.talvo.io/app/hvac?q="a\\b&r=%22'
RESTORED = (1280, 800)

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


def restore_by_title_bar(t, window):
    """A double click on openbox's title bar, as a user restores a window."""
    subprocess.run(["xdotool", "mousemove", "--window", window.id, "300", "-8", "click",
                    "--repeat", "2", "--delay", "80", "1"], env=t.base_env, check=True)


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
        restore_by_title_bar(t, window)
        t.until(lambda: not window.maximised() and window.size() == RESTORED,
                case + ": the window restored to %dx%d" % RESTORED)
        shell.stop()
