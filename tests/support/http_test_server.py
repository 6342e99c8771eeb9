#!/usr/bin/python3
"""A scripted HTTP server for the HTTP and analytics tests, on 127.0.0.1 only.

Usage: http_test_server.py < COMMANDS

One process serves every server a test program asks for, each on a port of its own (Python takes
as long to start as a test takes to run). It reads its commands from standard input, one a line,
fields separated by tabs, and ends when that is closed (the test program ended):

    serve LIFETIME_SECONDS SCRIPT RECORD PORTFILE   starts a server
    end PORTFILE                                    ends the server that wrote PORTFILE

SCRIPT is a JSON list of rules tried in order; the first rule whose "method" (optional) and "path"
(a regular expression matched against the whole path, without the query) fit the request answers it,
and a rule with "times" is used up after that many answers. A rule answers with "status" and "body"
(and "headers", a list of [name, value]), or writes "raw" bytes as they are and closes, or "close"s
the connection without a word, or "stall"s: keeps the connection open and silent until the server
ends, or "flood"s: sends a body of zeros without end (chunked), or of "length" bytes announced in
Content-Length, until the client hangs up or the server ends. A request no rule fits gets 404 with
an empty body.

Every request is appended to RECORD as one line of space-separated hex fields: method, path, query,
the headers ("Name: value" lines), the body, "1" or "0" for whether the body is a JSON object, then
the object's keys and string values in pairs. The port goes to PORTFILE once the server listens.

A server ends by itself after LIFETIME_SECONDS or 2000 requests, whichever comes first, or at its
"end" command.
"""

import json
import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_REQUESTS = 2000


def hexed(text):
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text.hex() or "-"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_request(self):
        server = self.server
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        path, _, query = self.path.partition("?")
        headers = "\n".join("%s: %s" % (name, value) for name, value in self.headers.items())
        fields = [hexed(self.command), hexed(path), hexed(query), hexed(headers), hexed(body)]
        try:
            document = json.loads(body.decode("utf-8"))
            valid = isinstance(document, dict)
        except (ValueError, UnicodeDecodeError):
            valid = False
        fields.append("1" if valid else "0")
        if valid:
            for key, value in document.items():
                fields += [hexed(key.encode("utf-8")), hexed(str(value).encode("utf-8"))]
        with server.lock:
            server.requests += 1
            try:
                with open(server.record, "a") as record:
                    record.write(" ".join(fields) + "\n")
            except OSError:
                pass  # the test that asked for the server is over and its folder gone
            rule = self.find_rule(path)
            if server.requests >= MAX_REQUESTS:
                server.deadline = 0

        if rule is None:
            self.answer(404, b"", [])
        elif rule.get("stall"):
            while time.monotonic() < server.deadline:
                time.sleep(0.05)
            self.close_connection = True
        elif rule.get("flood"):
            self.flood(rule.get("length"))
        elif rule.get("close"):
            self.close_connection = True
        elif "raw" in rule:
            self.wfile.write(rule["raw"].encode("latin-1"))
            self.wfile.flush()
            self.close_connection = True
        else:
            self.answer(rule.get("status", 200), rule.get("body", "").encode("latin-1"), rule.get("headers", []))

    def find_rule(self, path):
        for rule in self.server.rules:
            if rule.get("times", 1) <= 0:
                continue
            if "method" in rule and rule["method"] != self.command:
                continue
            if not re.fullmatch(rule.get("path", ".*"), path):
                continue
            if "times" in rule:
                rule["times"] -= 1
            return rule
        return None

    def flood(self, length):
        self.send_response(200)
        if length is None:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        block = bytes(65536)
        chunk = b"%x\r\n" % len(block) + block + b"\r\n"
        sent = 0
        try:
            while time.monotonic() < self.server.deadline and (length is None or sent < length):
                if length is None:
                    self.wfile.write(chunk)
                    sent += len(block)
                else:
                    part = block[: min(len(block), length - sent)]
                    self.wfile.write(part)
                    sent += len(part)
        except OSError:
            pass
        self.close_connection = True

    def answer(self, status, body, headers):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = handle_request
    do_POST = handle_request
    do_PUT = handle_request
    do_DELETE = handle_request


def serve(server):
    server.timeout = 0.1
    while time.monotonic() < server.deadline:
        server.handle_request()
    server.server_close()


def start(lifetime, script, record, portfile):
    with open(script) as source:
        rules = json.load(source)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.rules = rules
    server.record = record
    server.lock = threading.Lock()
    server.requests = 0
    server.deadline = time.monotonic() + lifetime
    open(record, "w").close()
    with open(portfile + ".part", "w") as out:
        out.write(str(server.server_address[1]))
    # Renamed into place so that the test never reads half a number.
    os.rename(portfile + ".part", portfile)
    threading.Thread(target=serve, args=(server,), daemon=True).start()
    return server


def main():
    servers = {}
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        if fields[0] == "serve" and len(fields) == 5:
            servers[fields[4]] = start(float(fields[1]), *fields[2:5])
        elif fields[0] == "end" and len(fields) == 2:
            server = servers.pop(fields[1], None)
            if server is not None:
                server.deadline = 0


if __name__ == "__main__":
    main()
