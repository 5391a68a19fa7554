"""What a scenario works with: the fake platform, the programs it launches,
waits for what pages report, and checks that are all collected and shown as
one diff at the end."""

import difflib
import json
import re
import time
from pathlib import Path

from .shell import Process

DEFAULT_WAIT = 90  # seconds; generous, for a loaded machine


class Abort(Exception):
    """A wait that came to nothing: the scenario cannot go on."""


def page(script, head="", body=""):
    """A test page: the harness helpers, then `script` run as the body of an
    async function; an exception in it is reported under "page-error"."""
    return ("<!doctype html><html><head><meta charset=\"utf-8\">" + head +
            "<script src=\"/__e2e/harness.js\"></script></head><body>" + body +
            "<script>(async function () {\n" + script +
            "\n})().catch(function (error) { e2e.report(\"page-error\", e2e.errorText(error)); });"
            "</script></body></html>")


def _pretty(value):
    return json.dumps(value, indent=2, ensure_ascii=False, sort_keys=True).splitlines()


class Context:
    def __init__(self, platform, folder: Path, base_env, shell_binary, bare_binary, record: Path):
        self.platform = platform
        self.folder = folder
        self.base_env = base_env
        self.shell_binary = shell_binary
        self.bare_binary = bare_binary
        self.signin_dir = folder / "signin"
        self._record = record
        self._processes = []
        self.failures = []

    # Serving ----------------------------------------------------------------

    def page(self, path, html, host="*"):
        """Serves `html` (or a callable(Request) -> Reply) for GET `path` on
        `host` ("*": every host without a page of its own)."""
        self.platform.page(path, html, host)

    def route(self, method, path, handler):
        self.platform.route(method, path, handler)

    # Programs -----------------------------------------------------------------

    def _environment(self, env):
        merged = dict(self.base_env)
        merged["TALVO_SIGNIN_DIR"] = str(self.signin_dir)
        for name, value in (env or {}).items():
            if value is None:
                merged.pop(name, None)
            else:
                merged[name] = value
        return merged

    def launch(self, args=(), env=None, name=None):
        """Starts the shipped shell with `args` and the run's environment, with
        `env` laid over it (a value of None unsets a variable)."""
        if not self.shell_binary or not Path(self.shell_binary).is_file():
            raise Abort("the shell binary is missing: %r (build the talvo-hvac target)" %
                        self.shell_binary)
        return self._start(name or "shell", [self.shell_binary, *args], env)

    def launch_bare(self, url, env=None, name=None, options=()):
        """Starts the bare WebKitGTK window on `url`, with the bare program's
        `options` before it."""
        if not self.bare_binary or not Path(self.bare_binary).is_file():
            raise Abort("the bare web view is missing: %r" % self.bare_binary)
        return self._start(name or "bare", [self.bare_binary, *options, url], env)

    def _start(self, name, argv, env):
        taken = {process.name for process in self._processes}
        unique, number = name, 2
        while unique in taken:
            unique, number = "%s-%d" % (name, number), number + 1
        process = Process(unique, argv, self._environment(env), self.folder / "logs")
        self._processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self._processes):
            process.stop()

    def records(self, program=None):
        """The argv of every stand-in call so far, as {"program", "argv"} dicts."""
        if not self._record.exists():
            return []
        calls = [json.loads(line) for line in self._record.read_text().splitlines() if line]
        return [call for call in calls if program is None or call["program"] == program]

    # Waiting ------------------------------------------------------------------

    def mark(self):
        """A point in time: later waits can ignore what was reported before it."""
        return self.platform.mark()

    def result(self, key, since=None, where=None, timeout=DEFAULT_WAIT):
        """The value a page reported under `key` (after `since`, and matching
        where(result) if given). Aborts the scenario when none comes."""
        return self.entry(key, since, where, timeout)["value"]

    def entry(self, key, since=None, where=None, timeout=DEFAULT_WAIT):
        """As result(), but the whole entry: value, url, host and arrival time."""
        start = since[0] if since else 0

        def found():
            for entry in self.platform.results[start:]:
                if entry["key"] == key and (where is None or where(entry)):
                    return entry
            return None

        entry = self.platform.wait_for(found, timeout)
        if entry is None:
            raise Abort("no result %r within %ds; results so far:\n%s" % (
                key, timeout, "\n".join("  %s = %s  (%s)" % (r["key"], json.dumps(
                    r["value"], ensure_ascii=False)[:300], r["url"]) for r in
                    self.platform.results[start:]) or "  (none)"))
        return entry

    def request(self, predicate, since=None, timeout=DEFAULT_WAIT, what="request"):
        """The first logged request (after `since`) for which predicate(req) holds."""
        start = since[1] if since else 0

        def found():
            for request in self.platform.requests[start:]:
                if predicate(request):
                    return request
            return None

        request = self.platform.wait_for(found, timeout)
        if request is None:
            raise Abort("no %s within %ds; requests so far:\n%s" % (
                what, timeout, "\n".join("  %r" % r for r in self.platform.requests[start:])))
        return request

    def step(self, channel, code, timeout=DEFAULT_WAIT):
        """Runs `code` (an async function body) in the page driving `channel`
        and returns its outcome: {"ok": value} or {"err": text}."""
        mark = self.mark()
        number = self.platform.queue_step(channel, code)
        return self.result("step:%s:%d" % (channel, number), since=mark, timeout=timeout)

    def invoke(self, channel, command, args=None, timeout=DEFAULT_WAIT):
        """Calls a page command from the page driving `channel`; its answer:
        {"ok": value} or {"err": text}."""
        outcome = self.step(channel, "return await e2e.invoke(%s, %s);" % (
            json.dumps(command), json.dumps(args or {})), timeout)
        return outcome.get("ok", outcome)

    def window(self, process, timeout=DEFAULT_WAIT):
        window = process.window(timeout)
        if window is None:
            raise Abort("%s showed no window within %ds" % (process.name, timeout))
        return window

    def until(self, probe, what, timeout=DEFAULT_WAIT):
        """Polls probe() until it gives a truthy value, and returns it (aborts
        after the timeout)."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Abort("timed out waiting for " + what)
            time.sleep(0.2)

    def settled(self, probe, wanted, timeout=30):
        """probe()'s value once it equals `wanted`, else its last value after
        the timeout, for a check to show."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value == wanted or time.monotonic() > deadline:
                return value
            time.sleep(0.3)

    # Checking -----------------------------------------------------------------

    def expect(self, label, actual, expected):
        """Records a mismatch (shown as a diff at the end) and goes on."""
        if actual != expected:
            diff = difflib.unified_diff(_pretty(expected), _pretty(actual), "expected", "actual",
                                        lineterm="")
            self.failures.append(label + ":\n" + "\n".join("    " + line for line in diff))

    def expect_match(self, label, text, pattern):
        if text is None or not re.search(pattern, text):
            self.failures.append("%s: %r does not match /%s/" % (label, text, pattern))

    def expect_true(self, label, condition, detail=""):
        if not condition:
            self.failures.append(label + (": " + detail if detail else ""))
