#!/usr/bin/env python3
"""A scriptable HTTPS server for the sign-in exchange tests.

It listens on port 443 of the loopback address that it is given (written to
DIR/address once it listens). Before each connection and each request it
reads DIR/plan.json:

  {"handshake": false,                       # accept TCP, never start TLS
   "replies": {"/api/sso/ticket": {"status": 200, "body": "{...}",
                                   "mode": "answer" | "silent" | "stall-body"}}}

"silent" reads the request and never answers; "stall-body" sends the head
and the first half of the body, then nothing more. A path without a plan
gets 404. Every request is recorded as DIR/requests/<n>.json (method, path,
headers) and DIR/requests/<n>.body (the exact body bytes), n counting from 1.
"""

import argparse
import http.server
import json
import os
import socket
import ssl
import threading
import time

HOLD_SECONDS = 60


def read_plan(folder):
    try:
        with open(os.path.join(folder, "plan.json"), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def hold_until_closed(sock):
    """Keeps a connection open, sending nothing, until the peer gives up."""
    sock.settimeout(HOLD_SECONDS)
    try:
        while sock.recv(4096):
            pass
    except (OSError, ssl.SSLError):
        pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?", 1)[0]
        self.server.record(self.command, self.path, self.headers.items(), body)
        reply = read_plan(self.server.folder).get("replies", {}).get(path)
        if reply is None:
            reply = {"status": 404, "body": "{}"}
        self.answer(reply)

    do_GET = do_POST

    def answer(self, reply):
        mode = reply.get("mode", "answer")
        self.close_connection = True
        if mode == "silent":
            hold_until_closed(self.connection)
            return
        data = reply.get("body", "").encode("utf-8")
        self.send_response(reply["status"])
        if reply["status"] != 204:
            self.send_header("Content-Type", "application/json")
            declared = len(data) + 100 if mode == "stall-body" else len(data)
            self.send_header("Content-Length", str(declared))
        self.end_headers()
        if mode == "stall-body":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            hold_until_closed(self.connection)
            return
        self.wfile.write(data)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, address, context, folder):
        super().__init__((address, 443), Handler)
        self.context = context
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()
        os.makedirs(os.path.join(folder, "requests"), exist_ok=True)

    def record(self, method, target, headers, body):
        with self.lock:
            self.count += 1
            stem = os.path.join(self.folder, "requests", str(self.count))
        with open(stem + ".body", "wb") as f:
            f.write(body)
        meta = {"method": method, "path": target, "headers": [list(h) for h in headers]}
        with open(stem + ".json.part", "w", encoding="utf-8") as f:
            json.dump(meta, f)
        os.rename(stem + ".json.part", stem + ".json")

    def finish_request(self, request, client_address):
        if read_plan(self.folder).get("handshake", True) is False:
            hold_until_closed(request)
            return
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            tls.close()


def exit_with_parent():
    """Ends the server when the sandbox script that started it is gone."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(1)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--address", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(args.address, context, args.dir)
    address_file = os.path.join(args.dir, "address")
    with open(address_file + ".part", "w", encoding="utf-8") as f:
        f.write(server.server_address[0])
    os.rename(address_file + ".part", address_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
