"""Another local user against the download folder, in a temporary folder
that every user may write and that has no sticky bit. A "talvo-update" that
they made first is left alone and the shell works in "talvo-update-<uid>";
their swapping a folder of theirs in at that path after the begin redirects
neither the writes nor the installer; with both names taken the begin fails
with a clear error."""

import base64
import json
import os
import subprocess

from talvo_e2e.context import page

DRIVER = page("e2e.drive(new URLSearchParams(location.search).get('channel'));")


def as_nobody(*argv):
    subprocess.run(["runuser", "-u", "nobody", "--", *argv], check=True)


def shared_temporary(t, name):
    """A folder that every user may write, with no sticky bit."""
    folder = t.folder / name
    folder.mkdir()
    os.chmod(folder, 0o777)
    return folder


def plant_program(folder, name, marker):
    """As the other user: a folder of theirs holding a program that leaves `marker`."""
    as_nobody("mkdir", "-p", str(folder))
    as_nobody("sh", "-c", "printf '#!/bin/sh\\necho theirs > %s\\n' > %s && chmod 755 %s" %
              (marker, folder / name, folder / name))


def launch(t, channel, temporary):
    return t.launch(["https://app.talvo.io/app/hvac?channel=" + channel],
                    env={"TMPDIR": str(temporary)}, name="shell-" + channel)


def call(t, channel, command, args=None):
    outcome = t.step(channel, "return await e2e.invoke(%s, %s);" % (
        json.dumps(command), json.dumps(args or {})))
    return outcome.get("ok", outcome)


def run(t):
    t.page("/app/hvac", DRIVER, host="app.talvo.io")
    os.chmod(t.folder, 0o711)  # the other user may pass through to the shared folders
    uid_folder = "talvo-update-%d" % os.geteuid()

    # Their "talvo-update" first, then a swap of "talvo-update-<uid>" before a .deb's install.
    shared = shared_temporary(t, "shared-tmp")
    theirs = shared / "talvo-update"
    as_nobody("mkdir", str(theirs))
    as_nobody("sh", "-c", "echo theirs > %s" % (theirs / "notes"))
    launch(t, "deb", shared)
    deb = shared / uid_folder / "talvo.deb"
    t.expect("begin goes to the user's own folder",
             call(t, "deb", "talvo_update_begin", {"filename": "talvo.deb"}), {"ok": str(deb)})
    t.expect("their folder is left alone",
             (sorted(p.name for p in theirs.iterdir()), theirs.stat().st_uid), (["notes"], 65534))
    stolen = shared / "stolen"
    as_nobody("mv", str(shared / uid_folder), str(stolen))
    plant_program(shared / uid_folder, "talvo.deb", t.folder / "deb-theirs-ran")
    t.expect("a chunk after the swap", call(t, "deb", "talvo_update_chunk", {"data": "QUJD"}),
             {"ok": 3})
    t.expect("the install refuses a path that leads elsewhere",
             call(t, "deb", "talvo_update_install"),
             {"err": "Failed to start installer: update folder %s is not a private folder of "
                     "this user" % (shared / uid_folder)})
    t.expect("the chunk went to the folder that was opened", (stolen / "talvo.deb").read_bytes(),
             b"ABC")
    t.expect("xdg-open was not started", t.records("xdg-open"), [])
    t.expect("with both names taken, a clear error",
             call(t, "deb", "talvo_update_begin", {"filename": "again.deb"}),
             {"err": "update folder %s is not a private folder of this user" %
                     (shared / uid_folder)})
    t.expect("nothing was written into their folders",
             (sorted(p.name for p in theirs.iterdir()),
              sorted(p.name for p in (shared / uid_folder).iterdir())), (["notes"], ["talvo.deb"]))

    # The same swap of a plain "talvo-update" before an AppImage's install:
    # the file that was written is started.
    shared = shared_temporary(t, "shared-tmp-2")
    uid_folder = "talvo-update"
    shell = launch(t, "appimage", shared)
    ours = t.folder / "appimage-ours-ran"
    script = ("#!/bin/sh\necho ours > %s\n" % ours).encode()
    appimage = shared / uid_folder / "Talvo.AppImage"
    t.expect("begin the AppImage",
             call(t, "appimage", "talvo_update_begin", {"filename": "Talvo.AppImage"}),
             {"ok": str(appimage)})
    stolen = shared / "stolen"
    as_nobody("mv", str(shared / uid_folder), str(stolen))
    their_marker = t.folder / "appimage-theirs-ran"
    plant_program(shared / uid_folder, "Talvo.AppImage", their_marker)
    t.expect("the AppImage's chunk",
             call(t, "appimage", "talvo_update_chunk",
                  {"data": base64.b64encode(script).decode()}), {"ok": len(script)})
    t.expect("the install answers the path", call(t, "appimage", "talvo_update_install"),
             {"ok": str(appimage)})
    t.expect("the program that was written ran",
             t.until(lambda: ours.exists() and ours.read_text(), "the AppImage's marker"), "ours\n")
    t.expect("the shell ends with status 0", shell.exit_status(timeout=60), 0)
    t.expect("their program never ran", their_marker.exists(), False)
