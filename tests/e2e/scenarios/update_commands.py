"""The updater's commands from the page, with their exact answers and the
"talvo://update-progress" events that a page listener receives; the refusals
of install (no download, incomplete, size mismatch, an .exe that cannot be
started), after which the shell keeps running."""

from talvo_e2e.context import page

# The page collects every progress payload that reaches its listener.
DRIVER = page("""
// Each payload as the page sees it written, so the order of its keys counts.
window.progress = [];
await __VESSEL__.event.listen("talvo://update-progress", function (event) {
  window.progress.push(JSON.stringify(event.payload));
});
e2e.drive("main");
""")


def progress_events(t, count):
    """The payloads received so far, once there are `count` of them."""
    def enough():
        events = t.step("main", "return window.progress;")["ok"]
        return events if len(events) >= count else None

    return t.until(enough, "%d progress events" % count)


def progress(received, total, percent):
    return '{"received":%d,"total":%d,"percent":%d}' % (received, total, percent)


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    shell = t.launch()
    folder = t.folder / "tmp" / "talvo-update"

    t.expect("install before any begin", t.invoke("main", "talvo_update_install"),
             {"err": "no download in progress"})
    t.expect("chunk before any begin", t.invoke("main", "talvo_update_chunk", {"data": "QUJD"}),
             {"err": "no download in progress"})

    # (filename, answer)
    for filename, answer in [
        ("pkg.tar.gz", {"err": "unsupported installer kind"}),
        ("...", {"err": "bad installer name"}),
        ("a" * 129 + ".deb", {"err": "bad installer name"}),
    ]:
        t.expect("begin %r" % filename[:40], t.invoke("main", "talvo_update_begin", {"filename": filename}),
                 answer)
    t.expect("begin with a negative total",
             t.invoke("main", "talvo_update_begin", {"filename": "x.deb", "total": -1}),
             {"err": "invalid args `total` for command `talvo_update_begin`: "
                     "invalid value: integer `-1`, expected u64"})
    t.expect("no file for refused names", sorted(p.name for p in folder.glob("*"))
             if folder.exists() else [], [])

    # An .exe announced as 6 bytes, sent in pieces.
    exe = str(folder / "Setup2.EXE")
    t.expect("begin Setup2.EXE", t.invoke("main", "talvo_update_begin",
                                         {"filename": "C:\\Users\\x\\..Setup 2.EXE..", "total": 6}),
             {"ok": exe})
    t.expect("chunk QUJD + line feed", t.invoke("main", "talvo_update_chunk", {"data": "QUJD\n"}),
             {"ok": 3})
    t.expect("chunk QU!D", t.invoke("main", "talvo_update_chunk", {"data": "QU!D"}),
             {"err": "bad base64"})
    t.expect("install with 3 of 6 bytes", t.invoke("main", "talvo_update_install"),
             {"err": "size mismatch"})
    t.expect("chunk REVG=!!", t.invoke("main", "talvo_update_chunk", {"data": "REVG=!!"}), {"ok": 6})
    t.expect("the file", (folder / "Setup2.EXE").read_text(errors="replace"), "ABCDEF")
    t.expect("install the .exe", t.invoke("main", "talvo_update_install"),
             {"err": "Failed to start installer: Permission denied (os error 13)"})
    t.expect("events so far", progress_events(t, 2), [progress(3, 6, 50), progress(6, 6, 100)])

    # A second begin starts again from 0; the first file stays. No total: percent -1.
    appimage = str(folder / "app.AppImage")
    t.expect("begin app.AppImage", t.invoke("main", "talvo_update_begin", {"filename": "app.AppImage"}),
             {"ok": appimage})
    t.expect("an empty chunk", t.invoke("main", "talvo_update_chunk", {"data": ""}), {"ok": 0})
    t.expect("install an empty file", t.invoke("main", "talvo_update_install"),
             {"err": "incomplete download"})
    t.expect("chunk QQ", t.invoke("main", "talvo_update_chunk", {"data": "QQ"}), {"ok": 1})
    # The file no longer holds what was received.
    with open(appimage, "ab") as file:
        file.write(b"!")
    t.expect("install a file longer than received", t.invoke("main", "talvo_update_install"),
             {"err": "incomplete download"})
    t.expect("events", progress_events(t, 4),
             [progress(3, 6, 50), progress(6, 6, 100), progress(0, 0, -1), progress(1, 0, -1)])
    t.expect("files on disk", sorted(p.name for p in folder.iterdir()),
             ["Setup2.EXE", "app.AppImage"])
    t.expect("the first file is kept", (folder / "Setup2.EXE").read_text(errors="replace"), "ABCDEF")

    t.expect("the shell keeps running", (shell.running(), t.invoke("main", "talvo_app_ready")),
             (True, {"ok": None}))
    t.expect("no installer was started", t.records("xdg-open"), [])
