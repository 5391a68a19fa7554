"""What the sign-in scenarios share: the platform's sign-in API played with
real tokens and tickets, a panel page that reports its session and takes
steps, the keyring item read and written with secret-tool, a device lock
held by a stand-in process, and the check that no secret reached a log."""

import json
import secrets
import subprocess
import threading
import time
import urllib.parse
from contextlib import contextmanager
from pathlib import Path

from talvo_e2e.context import page
from talvo_e2e.platform import Reply

PANEL_URL = "https://app.talvo.io/app/hvac?standalone=1&sv=1.0.0.13"
PANEL_PATH_AND_QUERY = "/app/hvac?standalone=1&sv=1.0.0.13"
VAULT = ("service", "io.talvo.desktop.signin", "account", "shared")
SESSION_COOKIE = "talvo_session"
WALL = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"


def start_address(shell):
    """The panel address with a `shell` mark, so that each shell's page
    knows whose it is."""
    return PANEL_URL + "&shell=" + shell


def page_state(shown):
    """What a panel report says of the page's sign-in: (path and query,
    platform user, cookies the page sees, its stored mark)."""
    return (shown["path"], shown["user"], shown["cookies"], shown["storage"])


def log_line(message):
    return "[talvo-signin] " + message


class Gate:
    def __init__(self):
        self.arrived = threading.Event()
        self.release = threading.Event()


class SigninPlatform:
    """The sign-in API of the fake platform: refresh tokens rotate, access
    tokens mint one-time tickets, tickets are redeemed once (for a client
    session, or at the hand-off address for the session cookie). `fail`
    maps an API path to a status that it answers instead; `replies` to a
    JSON body that it answers instead."""

    def __init__(self, t):
        self.t = t
        self._lock = threading.Lock()
        self.users_by_refresh = {}
        self.users_by_access = {}
        self.users_by_ticket = {}
        self.users_by_session = {}
        self.issued = []  # every secret handed out, to look for in the logs
        self.fail = {}
        self.replies = {}
        self.held = {}
        self.loads = 0
        for path, handler in (("/api/auth/refresh", self._refresh),
                              ("/api/sso/ticket", self._ticket),
                              ("/api/sso/client-session", self._client_session),
                              ("/api/auth/logout", self._logout)):
            t.route("POST", path, self._answer(path, handler))
        t.route("GET", "/api/sso/session", self._handoff)
        for path in ("/app/hvac", "/elsewhere"):
            t.page(path, self._panel)

    # Secrets ----------------------------------------------------------------

    def _new(self, prefix, table, user):
        value = prefix + secrets.token_urlsafe(24)
        table[value] = user
        self.issued.append(value)
        return value

    def sign_in(self, user):
        """An access token of `user`, as a page holds one after signing in."""
        with self._lock:
            return self._new("acc.", self.users_by_access, user)

    def ticket_for(self, user):
        with self._lock:
            return self._new("tkt.", self.users_by_ticket, user)

    def refresh_token_for(self, user):
        with self._lock:
            return self._new("rft.", self.users_by_refresh, user)

    def remember(self, value):
        self.issued.append(value)

    # Routes -------------------------------------------------------------------

    def hold(self, path):
        """Keeps the answers on `path` back until the returned gate's
        `release` is set; its `arrived` is set when a request has come."""
        gate = Gate()
        self.held[path] = gate
        return gate

    def _answer(self, path, handler):
        def route(request):
            gate = self.held.get(path)
            if gate:
                gate.arrived.set()
                gate.release.wait(120)
            if path in self.fail:
                return Reply(self.fail[path], {"error": "failing on purpose"})
            if path in self.replies:
                return Reply(200, self.replies[path])
            with self._lock:
                return handler(request)

        return route

    def _refresh(self, request):
        user = self.users_by_refresh.pop(request.json().get("refreshToken"), None)
        if user is None:
            return Reply(401, {"error": "unknown refresh token"})
        return Reply(200, {"token": self._new("acc.", self.users_by_access, user),
                           "refreshToken": self._new("rft.", self.users_by_refresh, user)})

    def _ticket(self, request):
        bearer = request.headers.get("Authorization", "")
        user = self.users_by_access.get(bearer[len("Bearer "):]) if bearer.startswith(
            "Bearer ") else None
        if user is None or request.json() != {"panel": "dovi-desktop"}:
            return Reply(401, {"error": "not signed in"})
        return Reply(200, {"ticket": self._new("tkt.", self.users_by_ticket, user)})

    def _client_session(self, request):
        user = self.users_by_ticket.pop(request.json().get("ticket"), None)
        if user is None:
            return Reply(401, {"error": "unknown ticket"})
        return Reply(200, {"user": {"id": user},
                           "token": self._new("acc.", self.users_by_access, user),
                           "refreshToken": self._new("rft.", self.users_by_refresh, user)})

    def _logout(self, request):
        self.users_by_refresh.pop(request.json().get("refreshToken"), None)
        return Reply(200, {})

    def _handoff(self, request):
        query = urllib.parse.parse_qs(request.query)
        ticket, next_path = query.get("ticket", [""])[0], query.get("next", [""])[0]
        with self._lock:
            user = self.users_by_ticket.pop(ticket, None)
            if user is None or not next_path.startswith("/") or next_path.startswith("//"):
                return Reply(400, "bad hand-off", "text/plain")
            session = self._new("ses.", self.users_by_session, user)
        return Reply(302, b"", "text/plain", {
            "Location": next_path,
            "Set-Cookie": SESSION_COOKIE + "=" + session + "; Path=/; Secure; HttpOnly"})

    def _panel(self, request):
        cookies = {}
        for part in (request.headers.get("Cookie") or "").split(";"):
            name, _, value = part.strip().partition("=")
            cookies[name] = value
        with self._lock:
            self.loads += 1
            user = self.users_by_session.get(cookies.get(SESSION_COOKIE))
            shell = urllib.parse.parse_qs(request.query).get("shell", ["panel"])[0]
            channel = "%s@%s#%d" % (shell, request.host, self.loads)
        return Reply(200, page("""
const channel = %s;
await e2e.report("panel", {channel: channel, shell: %s, user: %s, path: location.pathname +
                           location.search, cookies: document.cookie,
                           storage: localStorage.getItem("mark")});
e2e.drive(channel);
""" % (json.dumps(channel), json.dumps(shell), json.dumps(user))), "text/html; charset=utf-8")

    # Observing ------------------------------------------------------------------

    def panel(self, shell, since=None, where=None, timeout=90):
        """The report of the next panel page that `shell`'s window loaded."""
        return self.t.result("panel", since=since, timeout=timeout, where=lambda r: (
            r["value"]["shell"] == shell and (where is None or where(r["value"]))))

    def step(self, shown, code, timeout=90):
        """Runs `code` in the page that `shown` (a panel report) came from."""
        return self.t.step(shown["channel"], code, timeout)

    def invoke(self, shown, command, args=None, timeout=60):
        """The command's outcome in that page: {"ok": value} or {"err": text}."""
        outcome = self.step(shown, "return await e2e.invoke(%s, %s, %d);" % (
            json.dumps(command), json.dumps(args or {}), timeout * 1000), timeout + 30)
        return outcome.get("ok", outcome)

    def requests_to(self, path, since=None):
        start = since[1] if since else 0
        return [r for r in self.t.platform.requests[start:] if r.path == path]

    def expect_no_secret_in_logs(self):
        logs = sorted((self.t.folder / "logs").glob("*.std*"))
        text = {log.name: log.read_text(errors="replace") for log in logs}
        leaked = sorted({name for name, content in text.items()
                         for value in self.issued if value in content})
        self.t.expect("logs holding a token, ticket or record", leaked, [])


# The keyring item, through the desktop's own client -------------------------------


def keyring_read(t):
    """The shared record's text, or None when there is no item."""
    found = subprocess.run(["secret-tool", "lookup", *VAULT], env=t.base_env,
                           capture_output=True, text=True, timeout=60)
    return found.stdout if found.returncode == 0 and found.stdout else None


def keyring_items(t):
    """How many items of the shared record the keyring holds."""
    found = subprocess.run(["secret-tool", "search", "--all", *VAULT], env=t.base_env,
                           capture_output=True, text=True, timeout=60)
    return sum(line.startswith("[/") for line in (found.stdout + found.stderr).splitlines())


def keyring_record(t):
    text = keyring_read(t)
    return json.loads(text) if text else None


def keyring_write(t, user, refresh_token, updated_at=1):
    text = json.dumps({"v": 1, "user_id": user, "refresh_token": refresh_token,
                       "updated_at": updated_at}, separators=(",", ":"))
    subprocess.run(["secret-tool", "store", "--label=shared sign-in", *VAULT], env=t.base_env,
                   input=text, text=True, check=True, timeout=60)


def keyring_clear(t):
    subprocess.run(["secret-tool", "clear", *VAULT], env=t.base_env, timeout=60)


# The store folder ----------------------------------------------------------------


def marker(t):
    try:
        return int((t.signin_dir / "signed-out-at").read_text().strip())
    except (OSError, ValueError):
        return 0


@contextmanager
def lock_held_elsewhere(t):
    """A fresh "device.lock", kept fresh, as another shell that holds it."""
    t.signin_dir.mkdir(parents=True, exist_ok=True)
    lock = t.signin_dir / "device.lock"
    lock.write_text("1\n")
    done = threading.Event()

    def touch():
        while not done.wait(1):
            lock.touch()

    toucher = threading.Thread(target=touch, daemon=True)
    toucher.start()
    try:
        yield lock
    finally:
        done.set()
        toucher.join()
        lock.unlink(missing_ok=True)


def app_data_of(t, shell):
    """Web data folders of `shell`'s own, as each panel of the family keeps
    its own; two instances of one app would share their site storage."""
    return {"XDG_DATA_HOME": str(t.folder / ("data-" + shell)),
            "XDG_CACHE_HOME": str(t.folder / ("cache-" + shell))}


def activate(t, window, sync=True):
    """Gives `window` the focus through the window manager."""
    subprocess.run(["xdotool", "windowactivate", *(["--sync"] if sync else []), window.id],
                   env=t.base_env, timeout=30)


def run_to_end(t, args, env=None, name=None, timeout=60):
    """Runs the shell to its end without a display; (status, stdout, stderr)."""
    process = t.launch(args, dict({"DISPLAY": None}, **(env or {})), name=name)
    status = process.exit_status(timeout)
    return status, process.stdout(), process.stderr()


def signin_lines(process):
    return [line for line in process.stderr() if line.startswith("[talvo-signin] ")]


def wait_signin_line(t, process, message, count=1, timeout=60):
    """Waits until `process` has logged `message` `count` times; returns when."""
    return t.until(lambda: signin_lines(process).count(log_line(message)) >= count and
                   time.monotonic(), "%s to log %r" % (process.name, message), timeout)
