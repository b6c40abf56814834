#!/usr/bin/python3
"""A small HTTP server for tests, listening on 127.0.0.1 only.

It serves files below --root (for the update server: /versions.json and /dist/<version>/<asset>)
and a GitHub-like /user endpoint, with switches that make chosen paths misbehave. Paths are
matched with shell-style globs against the request path without its query.

Prints the port on the first line of standard output, then serves until SIGTERM, SIGINT or the
--lifetime limit, whichever comes first, so a forgotten server never outlives its test for long.

  --root DIR               folder served for GET requests (default: the current folder)
  --status GLOB=CODE[:REASON]
                           answer CODE with a short body; REASON "-" sends an empty phrase
  --cut GLOB               announce the whole file but send only its first half, then drop
                           the connection
  --stall GLOB             announce the whole file, send its first byte, then go silent
  --trickle GLOB=SECONDS   announce the whole file, then send it one byte every SECONDS
  --endless GLOB           answer 200 with a body that never ends (no length announced)
  --delay GLOB=SECONDS     wait before answering at all
  --redirect GLOB=LOCATION answer 302 with this Location
  --token TOKEN            /user answers 200 for "Authorization: token TOKEN" (or Bearer),
                           401 "Bad credentials" otherwise
  --log FILE               append one "METHOD PATH" line per request
  --lifetime SECONDS       stop after this long (default 120)
"""

import argparse
import fnmatch
import json
import os
import signal
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit


def glob_value(text):
    pattern, _, value = text.partition("=")
    return pattern, value


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--root", default=".")
    p.add_argument("--status", action="append", type=glob_value, default=[])
    p.add_argument("--cut", action="append", default=[])
    p.add_argument("--stall", action="append", default=[])
    p.add_argument("--trickle", action="append", type=glob_value, default=[])
    p.add_argument("--endless", action="append", default=[])
    p.add_argument("--delay", action="append", type=glob_value, default=[])
    p.add_argument("--redirect", action="append", type=glob_value, default=[])
    p.add_argument("--token")
    p.add_argument("--log")
    p.add_argument("--lifetime", type=float, default=120.0)
    return p.parse_args()


ARGS = parse_args()
STOP = threading.Event()
LOG_LOCK = threading.Lock()


def first_match(pairs, path):
    for pattern, value in pairs:
        if fnmatch.fnmatchcase(path, pattern):
            return value
    return None


def matches(patterns, path):
    return any(fnmatch.fnmatchcase(path, p) for p in patterns)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = unquote(urlsplit(self.path).path)
        if ARGS.log:
            with LOG_LOCK, open(ARGS.log, "a", encoding="utf-8") as log:
                log.write(f"GET {path}\n")
        delay = first_match(ARGS.delay, path)
        if delay:
            STOP.wait(float(delay))
        status = first_match(ARGS.status, path)
        location = first_match(ARGS.redirect, path)
        if location:
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"redirect\n")
        elif status:
            code, _, reason = status.partition(":")
            self.answer(int(code), b"status chosen by the test\n", reason or None)
        elif matches(ARGS.endless, path):
            self.endless()
        elif path == "/user" and ARGS.token is not None:
            self.user()
        else:
            self.file(path)

    def answer(self, code, body, reason=None, content_type="text/plain"):
        self.send_response(code, "" if reason == "-" else reason)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def user(self):
        auth = self.headers.get("Authorization", "")
        if auth in (f"token {ARGS.token}", f"Bearer {ARGS.token}"):
            self.answer(200, b'{"login": "orvik-tester"}', content_type="application/json")
        else:
            body = b'{"message": "Bad credentials"}'
            self.answer(401, body, content_type="application/json")

    def file(self, path):
        root = os.path.realpath(ARGS.root)
        full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            self.answer(404, b"not found\n")
            return
        with open(full, "rb") as f:
            data = f.read()
        if matches(ARGS.cut, path):
            self.broken(data, data[: len(data) // 2], hold=False)
        elif matches(ARGS.stall, path):
            self.broken(data, data[:1], hold=True)
        elif first_match(ARGS.trickle, path):
            self.trickle(data, float(first_match(ARGS.trickle, path)))
        else:
            self.answer(200, data, content_type="application/octet-stream")

    def endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"x" * 65536
        try:
            while not STOP.is_set():
                self.wfile.write(chunk)
        except OSError:
            pass
        self.close_connection = True

    def trickle(self, data, pause):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for i in range(len(data)):
                self.wfile.write(data[i : i + 1])
                self.wfile.flush()
                if STOP.wait(pause):
                    break
        except OSError:
            pass
        self.close_connection = True

    def broken(self, data, sent, hold):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(sent)
        self.wfile.flush()
        if hold:
            STOP.wait(ARGS.lifetime)
        # Without shutdown() the client may wait for the rest of the body for ever.
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.connection.close()
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def handle_error(self, request, client_address):
        # Clients that hang up early are what several tests do on purpose.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    # The handler only raises a flag: setting the Event from a signal handler can deadlock when the
    # signal lands while the main thread holds the Event's own lock inside wait().
    stopping = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stopping.append(True))
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, args=(0.05,), daemon=True).start()
    deadline = time.monotonic() + ARGS.lifetime
    while not stopping and time.monotonic() < deadline:
        time.sleep(0.05)
    STOP.set()
    server.shutdown()
    server.server_close()
    sys.exit(0)


if __name__ == "__main__":
    main()
