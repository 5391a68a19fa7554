#!/usr/bin/env python3
"""Runs one end-to-end scenario against the shipped binary.

    run.py [--shell PATH] [--bare PATH] [--keep] SCENARIO

SCENARIO is a name under scenarios/ or a path to a scenario file: a Python
module whose run(t) drives the run through a talvo_e2e.context.Context.

The runner re-enters itself inside a private mount and pid namespace with a
private session bus (root is needed for the namespace), maps the maker's host
names to a loopback address of its own, trusts only a CA made for this run,
serves the scenario's pages from a fake platform on ports 443, 8443 and 80,
starts Xvfb, openbox and gnome-keyring, runs the scenario, ends every process
and prints what did not match.
"""

import argparse
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from talvo_e2e import desktop, sandbox  # noqa: E402
from talvo_e2e.context import Abort, Context  # noqa: E402
from talvo_e2e.platform import Platform  # noqa: E402

RUN_TIMEOUT = 1500  # seconds for one whole scenario, set-up included


def scenario_path(name):
    path = Path(name)
    if path.suffix == ".py":
        return path.resolve()
    return HERE / "scenarios" / (name + ".py")


def load_scenario(path):
    spec = importlib.util.spec_from_file_location("scenario_" + path.stem, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def outside(options):
    path = scenario_path(options.scenario)
    if not path.is_file():
        print("e2e: no scenario " + str(path), file=sys.stderr)
        return 2
    if os.geteuid() != 0:
        print("e2e: needs root for its mount namespace", file=sys.stderr)
        return 2
    folder = Path(tempfile.mkdtemp(prefix="talvo-e2e-" + path.stem + "-"))
    argv = [sys.executable, str(Path(__file__).resolve()), "--inside", str(folder),
            "--shell", options.shell or "", "--bare", options.bare or "", str(path)]

    # Stopped, the runner kills the sandbox (and with it the whole run) first.
    def stop(signum, _frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    try:
        status = subprocess.run(sandbox.enter_command(argv), timeout=RUN_TIMEOUT).returncode
    except subprocess.TimeoutExpired:
        print("e2e: the run took longer than %ds" % RUN_TIMEOUT, file=sys.stderr)
        status = 1
    if status == 0 and not options.keep:
        shutil.rmtree(folder, ignore_errors=True)
    else:
        print("e2e: the run's files are kept in " + str(folder))
    return status


def base_environment(folder, display, stand_ins):
    home = folder / "home"
    runtime = folder / "run"
    temporary = folder / "tmp"
    for made in (home, runtime, temporary):
        made.mkdir(mode=0o700, parents=True, exist_ok=True)
    return {
        "PATH": str(stand_ins) + ":/usr/local/bin:/usr/bin:/bin",
        "HOME": str(home),
        "XDG_RUNTIME_DIR": str(runtime),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "TMPDIR": str(temporary),
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
        "GDK_BACKEND": "x11",
        "NO_AT_BRIDGE": "1",
    }


def print_logs(folder):
    for log in sorted((folder / "logs").glob("*.std*")):
        lines = log.read_text(errors="replace").splitlines()
        if lines:
            print("---- %s (last %d of %d lines)" % (log.name, min(len(lines), 40), len(lines)))
            print("\n".join(lines[-40:]))


def inside(options):
    folder = Path(options.inside)
    logs = folder / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    scenario = load_scenario(Path(options.scenario))

    address = sandbox.pick_loopback_address()
    ca, certificate, key = sandbox.make_certificates(folder / "tls", sandbox.HOST_NAMES, address)
    sandbox.install_names_and_trust(folder, address, ca)
    platform = Platform()
    platform.listen(address, 443, (certificate, key))
    platform.listen(address, 8443, (certificate, key))
    platform.listen(address, 80)

    # A scenario may ask for a larger screen (SCREEN = "WIDTHxHEIGHT").
    xvfb, display = desktop.start_display(logs, getattr(scenario, "SCREEN", "1920x1080"))
    stand_ins = folder / "bin"
    record = folder / "stand-in-calls.jsonl"
    desktop.install_stand_ins(stand_ins, record)
    env = base_environment(folder, display, stand_ins)
    helpers = [xvfb, desktop.start_window_manager(env, logs), desktop.start_keyring(env, logs)]
    print("e2e: %s on %s, display %s" % (Path(options.scenario).stem, address, display))

    context = Context(platform, folder, env, options.shell, options.bare, record)
    started = time.monotonic()
    try:
        scenario.run(context)
    except Abort as abort:
        context.failures.append("aborted: " + str(abort))
    except Exception:  # a fault of the scenario itself
        context.failures.append("scenario error:\n" + traceback.format_exc())
    finally:
        context.stop_all()
        for helper in reversed(helpers):  # politely, so that Xvfb removes its lock
            helper.terminate()
            try:
                helper.wait(5)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
        platform.close()

    elapsed = time.monotonic() - started
    if context.failures:
        print("e2e: FAILED after %.1fs" % elapsed)
        for failure in context.failures:
            print("  - " + failure)
        print_logs(folder)
        return 1
    print("e2e: passed in %.1fs" % elapsed)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", help="the talvo-hvac binary")
    parser.add_argument("--bare", help="the bare_webview binary")
    parser.add_argument("--keep", action="store_true", help="keep the run's files")
    parser.add_argument("--inside", help=argparse.SUPPRESS)
    parser.add_argument("scenario")
    options = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    return inside(options) if options.inside else outside(options)


if __name__ == "__main__":
    sys.exit(main())
