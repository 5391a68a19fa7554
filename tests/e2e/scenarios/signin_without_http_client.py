"""A machine without libcurl: the shell starts all the same. Its sign-in start
cannot send the refresh, says once why, opens the start address signed out
and keeps the shared record; a page command that needs the server answers
"unavailable" and the shell goes on running."""

import re
import subprocess
import sys
from contextlib import contextmanager
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import signin_support as s  # noqa: E402


def libcurl_path():
    """The file that the dynamic loader opens for "libcurl.so.4"."""
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True,
                             check=True).stdout
    found = re.search(r"^\s*libcurl\.so\.4 \(.*x86-64.*\) => (\S+)$", listing, re.M)
    if not found:
        raise RuntimeError("libcurl.so.4 is not installed here")
    return Path(found.group(1)).resolve()


@contextmanager
def libcurl_hidden(t):
    """libcurl replaced by an empty file, in this run's mount namespace only."""
    empty = t.folder / "empty-library"
    empty.write_bytes(b"")
    target = libcurl_path()
    subprocess.run(["mount", "--bind", str(empty), str(target)], check=True)
    try:
        yield
    finally:
        subprocess.run(["umount", str(target)], check=True)


def run(t):
    api = s.SigninPlatform(t)
    s.keyring_clear(t)
    refresh = api.refresh_token_for("u-7")
    s.keyring_write(t, "u-7", refresh)
    api.remember(refresh)
    stored = s.keyring_read(t)

    with libcurl_hidden(t):
        mark = t.mark()
        shell = t.launch([s.start_address("bare")])
        shown = api.panel("bare", since=mark)
        t.expect("the start address, signed out", (shown["path"], shown["user"]),
                 (s.PANEL_PATH_AND_QUERY + "&shell=bare", None))
        lines = s.signin_lines(shell)
        t.expect("two log lines", len(lines), 2)
        t.expect_match("first line: why there is no HTTP client", lines[0] if lines else "",
                       r"^\[talvo-signin\] HTTP client unavailable: .*libcurl")
        t.expect("second line: the launch outcome", lines[1:],
                 [s.log_line("start: own sign-in (offline)")])
        t.expect("nothing sent", api.requests_to("/api/auth/refresh", mark), [])
        t.expect("the record is kept", s.keyring_read(t), stored)

        answer = api.invoke(shown, "talvo_signin_mint", {"access": api.sign_in("u-1")})
        t.expect("mint without an HTTP client", answer, {"err": "unavailable"})
        t.expect("the reason is given once",
                 sum("HTTP client unavailable" in line for line in s.signin_lines(shell)), 1)
        t.expect_true("the shell still runs", shell.running())
        shell.stop()
    api.expect_no_secret_in_logs()
