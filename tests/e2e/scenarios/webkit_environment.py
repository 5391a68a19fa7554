"""The renderer switches WEBKIT_DISABLE_DMABUF_RENDERER and
WEBKIT_DISABLE_COMPOSITING_MODE become "1" when unset and are left alone when
set (even to the empty text), as the shell's web processes inherit them."""

from pathlib import Path

from talvo_e2e.context import page

NAMES = ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")

# (case, environment given, what the web processes see)
CASES = [
    ("both unset", {}, {"WEBKIT_DISABLE_DMABUF_RENDERER": "1",
                        "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
    ("both set", {"WEBKIT_DISABLE_DMABUF_RENDERER": "", "WEBKIT_DISABLE_COMPOSITING_MODE": "0"},
     {"WEBKIT_DISABLE_DMABUF_RENDERER": "", "WEBKIT_DISABLE_COMPOSITING_MODE": "0"}),
]


def child_environments(pid):
    """The environments of the processes that `pid` started (its web and
    network processes)."""
    found = []
    for status in Path("/proc").glob("[0-9]*/status"):
        try:
            text = status.read_text()
            if "\nPPid:\t%d\n" % pid not in text:
                continue
            raw = (status.parent / "environ").read_bytes()
        except OSError:
            continue
        found.append(dict(item.split("=", 1) for item in raw.decode(errors="replace").split("\0")
                          if "=" in item))
    return found


def run(t):
    t.page("/app/hvac", page(""), host="app.talvo.io")
    for case, env, expected in CASES:
        mark = t.mark()
        shell = t.launch(env={**{name: None for name in NAMES}, **env},
                         name="shell-" + case.replace(" ", "-"))
        t.result("loaded", since=mark)
        children = t.until(lambda: child_environments(shell.pid), case + ": web processes")
        for child in children:
            t.expect(case, {name: child.get(name) for name in NAMES}, expected)
        shell.stop()
