"""Another local user (nobody) who makes the store folder first, where its
name can be computed (no XDG_RUNTIME_DIR: the shared temporary folder), gets
nothing from the shell: no frozen start or focus check on a FIFO marker, no
"signed out elsewhere" reloads from a marker that they bump, no mode change,
lock or marker write in their folder, and no write through their links. The
sign-in then acts as with a store that cannot be made: "busy". A
TALVO_SIGNIN_DIR that is a link of this user's own to a folder of its own is
used as that folder."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402

NOBODY_MARKER = "99999999999999"


def folder_name(home):
    """The store folder's name for HOME: the low 32 bits of FNV-1a."""
    value = 0x84222325
    for byte in home.encode():
        value = ((value ^ byte) * 0x1B3) % 2**32
    return "talvo-signin-%08x" % value


def as_nobody(command):
    subprocess.run(["runuser", "-u", "nobody", "--", "sh", "-c", command], check=True, timeout=30)


def shared_folder(t, name, mode):
    """A temporary folder that every user may write in, as /tmp is."""
    folder = t.folder / name
    folder.mkdir()
    os.chmod(folder, mode)
    return folder


def mode_of(path):
    return os.lstat(path).st_mode & 0o7777


def computed_store(shared):
    """The environment in which the store folder is computed under `shared`."""
    return {"TALVO_SIGNIN_DIR": None, "XDG_RUNTIME_DIR": None, "TMPDIR": str(shared)}


def start_and_focus(t, api, theirs, env):
    """A FIFO as their marker: the shell starts, and still answers after
    gaining focus. Then they bump a marker of theirs every 1.6 s: no reload."""
    as_nobody("mkfifo -m 0666 %s/signed-out-at" % theirs)
    started = time.monotonic()
    shell = t.launch([s.start_address("x")], dict(env, **s.app_data_of(t, "x")), name="shell-x")
    shown = api.panel("x", timeout=30)
    t.expect_true("the start does not wait on their folder", time.monotonic() - started < 20,
                  "%.1fs" % (time.monotonic() - started))
    t.expect("the start acts as without a store", s.signin_lines(shell),
             [s.log_line("start: own sign-in (busy)")])
    window = t.window(shell)
    s.activate(t, window)
    t.expect("the page is answered after a focus check on their FIFO",
             api.invoke(shown, "talvo_signin_state", timeout=20), {"ok": {"signed_in": False}})

    as_nobody("rm %s/signed-out-at" % theirs)
    loads = api.loads
    bumper = subprocess.Popen(
        ["runuser", "-u", "nobody", "--", "sh", "-c",
         "while :; do date +%%s%%3N > %s/signed-out-at; sleep 1.6; done" % theirs],
        start_new_session=True)
    try:
        for _ in range(3):
            time.sleep(1.7)
            s.activate(t, window)
        time.sleep(1.7)
    finally:
        os.killpg(bumper.pid, signal.SIGTERM)
        bumper.wait(30)
    t.expect("their bumped marker is no sign-out", (
        s.signin_lines(shell).count(s.log_line(s.WALL)), api.loads - loads), (0, 0))
    t.expect("the mint acts as without a store", api.invoke(
        shown, "talvo_signin_mint", {"access": api.sign_in("u-1")}), {"err": "busy"})
    t.expect("nothing sent for it", api.requests_to("/api/sso/ticket"), [])
    shell.stop()


def run(t):
    api = s.SigninPlatform(t)
    s.keyring_clear(t)
    home = t.base_env["HOME"]
    os.chmod(t.folder, 0o711)  # nobody reaches the shared folders below
    try:
        # /tmp-like: every user writes, the sticky bit keeps their entries theirs.
        shared = shared_folder(t, "shared-tmp", 0o1777)
        theirs = shared / folder_name(home)
        as_nobody("mkdir -m 0777 " + str(theirs))
        start_and_focus(t, api, theirs, computed_store(shared))
        t.expect("their folder keeps its mode", oct(mode_of(theirs)), oct(0o777))
        t.expect("no lock in their folder", (theirs / "device.lock").exists(), False)

        # A parent that every user writes, without the sticky bit; their
        # marker is a link to a file of ours.
        open_parent = shared_folder(t, "open-parent", 0o777)
        theirs = open_parent / folder_name(home)
        victim = t.folder / "victim"
        victim.write_text("ours\n")
        as_nobody("mkdir -m 0777 %s && ln -s %s %s/signed-out-at" % (theirs, victim, theirs))
        status, out, err = s.run_to_end(t, ["--talvo-signout"], computed_store(open_parent),
                                        name="signout-open-parent")
        t.expect("sign-out in their folder", (status, out, err),
                 (2, [], ["shared sign-in: sign-out failed (busy)"]))
        t.expect("the file behind their link", victim.read_text(), "ours\n")
        t.expect("their folder keeps its mode", oct(mode_of(theirs)), oct(0o777))
        t.expect("no lock in their folder", (theirs / "device.lock").exists(), False)
    finally:
        os.chmod(t.folder, 0o700)

    # TALVO_SIGNIN_DIR as a link of our own to a folder of our own.
    target = t.folder / "store-target"
    target.mkdir(mode=0o700)
    link = t.folder / "store-link"
    link.symlink_to(target)
    status, out, err = s.run_to_end(t, ["--talvo-signout"], {"TALVO_SIGNIN_DIR": str(link)},
                                    name="signout-link")
    t.expect("sign-out through our link", (status, out, err),
             (0, ["shared sign-in: signed out (no record)"], []))
    t.expect_true("the marker lies in the folder behind the link",
                  (target / "signed-out-at").is_file(), "no marker in " + str(target))
    api.expect_no_secret_in_logs()
