#!/usr/bin/env python3
"""Runs a test command in a private mount namespace (root needed) where
app.talvo.io resolves to a per-run loopback address served by tls_server.py,
and the system's CA bundle holds only a per-run test CA: the end-to-end
sandbox's names and trust, with the sign-in server in place of its platform.
The command finds the server's folder in TALVO_TLS_SERVER_DIR, and the hosts
file and the resolver settings (a copy of the system's), which it may rewrite
in place, in TALVO_TLS_HOSTS_FILE and TALVO_TLS_RESOLV_FILE.

    run_in_tls_sandbox.py TEST_BINARY [ARGS...]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "tests" / "e2e"))
from talvo_e2e import sandbox  # noqa: E402

RESOLV_FILE = Path("/etc/resolv.conf")
PROXY_VARIABLES = ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                   "no_proxy", "NO_PROXY")


def start_server(work: Path, certificate: Path, key: Path, address):
    server_dir = work / "server"
    server_dir.mkdir()
    server = subprocess.Popen([sys.executable, str(HERE / "tls_server.py"), "--cert",
                               str(certificate), "--key", str(key), "--dir", str(server_dir),
                               "--address", address])
    for _ in range(200):
        if (server_dir / "address").is_file():
            return server, server_dir
        if server.poll() is not None:
            sys.exit("tls_server.py did not start")
        time.sleep(0.1)
    server.kill()
    server.wait()
    sys.exit("tls_server.py did not listen")


def run_inside(argv):
    work = Path(tempfile.mkdtemp(prefix="talvo-tls.", dir=os.environ.get("TMPDIR", "/tmp")))
    children = []
    try:
        address = sandbox.pick_loopback_address()
        ca, certificate, key = sandbox.make_certificates(work / "tls", ["app.talvo.io"], address)
        server, server_dir = start_server(work, certificate, key, address)
        children.append(server)
        sandbox.install_names_and_trust(work, address, ca)
        shutil.copyfile(RESOLV_FILE, work / "resolv.conf")
        subprocess.run(["mount", "--bind", str(work / "resolv.conf"), str(RESOLV_FILE)],
                       check=True)
        env = {name: value for name, value in os.environ.items() if name not in PROXY_VARIABLES}
        env.update(TALVO_TLS_SERVER_DIR=str(server_dir), TALVO_TLS_HOSTS_FILE=str(work / "hosts"),
                   TALVO_TLS_RESOLV_FILE=str(work / "resolv.conf"))
        test = subprocess.Popen(argv, env=env)
        children.insert(0, test)
        status = test.wait()
        return 128 - status if status < 0 else status  # a signal, as a shell reports it
    finally:
        # The test and the server end with this script, also when it is stopped.
        for child in children:
            if child.poll() is None:
                child.terminate()
            child.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    argv = sys.argv[1:]
    # Listing the tests needs no server.
    if "--gtest_list_tests" in argv:
        os.execvp(argv[0], argv)
    if not os.environ.get("TALVO_TLS_SANDBOX_INSIDE"):
        os.environ["TALVO_TLS_SANDBOX_INSIDE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              str(Path(__file__).resolve()), *argv])
    signal.signal(signal.SIGTERM, lambda signum, _frame: sys.exit(128 + signum))
    signal.signal(signal.SIGINT, lambda signum, _frame: sys.exit(128 + signum))
    sys.exit(run_inside(argv))


if __name__ == "__main__":
    main()
