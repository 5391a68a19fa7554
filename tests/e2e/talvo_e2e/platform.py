"""The fake platform server: serves each scenario's panel pages on every mapped
host, collects what the pages report, hands queued script steps to the pages
that poll for them, logs every request, and answers the API routes that a
scenario installs. python3 standard library only."""

import json
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HARNESS_JS = (Path(__file__).parent / "harness.js").read_bytes()


class Request:
    """One request as a route or the request log sees it."""

    def __init__(self, handler, body):
        split = urllib.parse.urlsplit(handler.path)
        self.method = handler.command
        self.host = (handler.headers.get("Host") or "").split(":")[0]
        self.port = handler.server.server_address[1]
        self.scheme = handler.server.scheme
        self.path = split.path
        self.query = split.query
        self.target = handler.path
        self.headers = handler.headers
        self.body = body
        self.at = time.monotonic()

    def json(self):
        return json.loads(self.body or b"null")

    def __repr__(self):
        return "%s %s://%s:%d%s" % (self.method, self.scheme, self.host, self.port, self.target)


class Reply:
    def __init__(self, status=200, body=b"", content_type="application/json", headers=None):
        if not isinstance(body, bytes):
            body = (body if isinstance(body, str) else json.dumps(body)).encode()
        self.status, self.body, self.content_type = status, body, content_type
        self.headers = headers or {}


class Platform:
    """State shared by every listener of the run."""

    def __init__(self):
        self._lock = threading.Condition()
        self._pages = {}  # (host or "*", path) -> html text or callable(Request) -> Reply
        self._routes = {}  # (method, path) -> callable(Request) -> Reply
        self.requests = []
        self.results = []  # dicts: key, value, url, host, seq, at (monotonic seconds)
        self._steps = {}  # channel -> script texts; a step's number is its index
        self._servers = []

    # Scenario side -------------------------------------------------------

    def page(self, path, html, host="*"):
        with self._lock:
            self._pages[(host, path)] = html

    def route(self, method, path, handler):
        with self._lock:
            self._routes[(method, path)] = handler

    def queue_step(self, channel, code):
        with self._lock:
            steps = self._steps.setdefault(channel, [])
            steps.append(code)
            self._lock.notify_all()
            return len(steps) - 1

    def mark(self):
        """A position in the results and the request log; waits can start there."""
        with self._lock:
            return (len(self.results), len(self.requests))

    def wait_for(self, predicate, timeout):
        """Waits until predicate() (called under the lock) gives a value that is
        not None; returns it, or None after the timeout."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = predicate()
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(min(left, 0.5))

    # Listeners ----------------------------------------------------------

    def listen(self, address, port, tls_files=None):
        """Serves on `address` and `port` (0: one the system picks); returns the port."""
        server = _Listener((address, port), _Handler, self, tls_files)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self._servers.append(server)
        return server.server_address[1]

    def close(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()

    # Handler side ---------------------------------------------------------

    def _record(self, request):
        with self._lock:
            self.requests.append(request)
            self._lock.notify_all()

    def _add_result(self, request):
        try:
            posted = request.json()
            key, value, url = posted["key"], posted.get("value"), posted.get("url")
        except (ValueError, KeyError, TypeError):
            return Reply(400, {"error": "bad result"})
        with self._lock:
            self.results.append({"key": key, "value": value, "url": url, "host": request.host,
                                 "seq": len(self.results), "at": request.at})
            self._lock.notify_all()
        return Reply(204)

    def _next_step(self, request):
        query = urllib.parse.parse_qs(request.query)
        channel = query.get("channel", [""])[0]
        number = int(query.get("after", ["-1"])[0]) + 1

        def ready():
            steps = self._steps.get(channel, [])
            return steps[number] if number < len(steps) else None

        code = self.wait_for(ready, 10)
        if code is None:
            return Reply(204)
        return Reply(200, {"seq": number, "code": code})

    def dispatch(self, request):
        if request.path == "/__e2e/harness.js":
            return Reply(200, HARNESS_JS, "text/javascript")
        if request.path == "/__e2e/result" and request.method == "POST":
            return self._add_result(request)
        if request.path == "/__e2e/step":
            return self._next_step(request)
        with self._lock:
            route = self._routes.get((request.method, request.path))
            page = self._pages.get((request.host, request.path), self._pages.get(
                ("*", request.path)))
        if route is not None:
            return route(request)
        if page is not None and request.method == "GET":
            if callable(page):
                return page(request)
            return Reply(200, page, "text/html; charset=utf-8")
        return Reply(404, "not found", "text/plain")


class _Listener(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, platform, tls_files):
        self.platform = platform
        self.scheme = "https" if tls_files else "http"
        self.tls = None
        if tls_files:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(*tls_files)
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a slow client
        # never holds up the others.
        if self.tls is not None:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = Request(self, body)
        platform = self.server.platform
        platform._record(request)
        reply = platform.dispatch(request)
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Cache-Control", "no-store")
        for name, value in reply.headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(reply.body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(reply.body)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _serve

    def log_message(self, format, *args):
        pass
