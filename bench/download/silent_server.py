#!/usr/bin/env python3
"""A file server whose first connection goes silent mid-body.

Serves one file with HEAD, GET and single byte ranges, every connection paced
at RATE bytes per second. A request for the file's start (no Range, or a range
from byte 0) sends STALL_AFTER bytes and then nothing more, socket left open,
for up to HOLD seconds: the connection a client has to notice on its own.

    silent_server.py PORT FILE [--rate BYTES] [--stall-after BYTES] [--hold SECONDS]

Prints "ready" once it listens on 127.0.0.1:PORT.
"""
import argparse
import os
import re
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHUNK = 64 * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("file")
    parser.add_argument("--rate", type=int, default=8 * 1000 * 1000)
    parser.add_argument("--stall-after", type=int, default=8 * 1024 * 1024)
    parser.add_argument("--hold", type=float, default=120.0)
    args = parser.parse_args()
    size = os.path.getsize(args.file)
    stop = threading.Event()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def headers_for(self, status, first, last):
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Length", str(last - first + 1))
            if status == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
            self.end_headers()

        def span(self):
            header = self.headers.get("Range")
            if not header:
                return 200, 0, size - 1
            m = re.fullmatch(r"bytes=(\d+)-(\d*)", header.strip())
            if not m:
                return 200, 0, size - 1
            first = int(m.group(1))
            last = int(m.group(2)) if m.group(2) else size - 1
            return 206, first, min(last, size - 1)

        def do_HEAD(self):
            status, first, last = self.span()
            self.headers_for(status, first, last)

        def do_GET(self):
            status, first, last = self.span()
            if first > last:
                self.send_error(416)
                return
            self.headers_for(status, first, last)
            stall_at = first + args.stall_after if first == 0 else None
            started = time.monotonic()
            sent = 0
            with open(args.file, "rb") as f:
                f.seek(first)
                pos = first
                while pos <= last:
                    if stall_at is not None and pos >= stall_at:
                        stop.wait(args.hold)
                        return
                    data = f.read(min(CHUNK, last - pos + 1))
                    try:
                        self.wfile.write(data)
                    except OSError:
                        return
                    pos += len(data)
                    sent += len(data)
                    ahead = sent / args.rate - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("ready", flush=True)
    try:
        server.serve_forever()
    finally:
        stop.set()


if __name__ == "__main__":
    main()
