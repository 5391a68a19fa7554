"""A shell whose device lock is taken from it while one of its requests is on
its way (another shell found the lock stale, removed it and made its own)
answers "busy", writes no record, and leaves the other shell's lock alone."""

import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402


def run(t):
    api = s.SigninPlatform(t)
    s.keyring_clear(t)
    t.launch([s.start_address("a")], s.app_data_of(t, "a"), name="shell-a")
    shown = api.panel("a")
    gate = api.hold("/api/sso/ticket")
    answers = {}
    access = api.sign_in("u-7")
    minting = threading.Thread(target=lambda: answers.update(
        mint=api.invoke(shown, "talvo_signin_mint", {"access": access})))
    minting.start()
    t.expect_true("the mint's ticket request arrives", gate.arrived.wait(60),
                  "no ticket request within 60 s")
    ours = t.signin_dir / "device.lock"
    t.expect_true("the mint holds the device lock", ours.exists(), "no device.lock")
    ours.unlink()  # as a shell that found it stale does
    with s.lock_held_elsewhere(t) as theirs:
        gate.release.set()
        minting.join(120)
        t.expect("the mint that lost its lock", answers.get("mint"), {"err": "busy"})
        t.expect("the other shell's lock", theirs.read_text() if theirs.exists() else None,
                 "1\n")
    t.expect("the record", s.keyring_read(t), None)
    t.expect("client sessions asked for", api.requests_to("/api/sso/client-session"), [])
    api.expect_no_secret_in_logs()
