#!/usr/bin/env python3
"""Odd servers, black box: ombrel-dl beside aria2c against servers that send
something other than the file asked for, or stop short.

One Python file server on 127.0.0.1 (HEAD, GET, one byte range, ETag and
Last-Modified, If-Range) paced at RATE bytes per second per connection serves
each case under a path of its own. Each client runs as a user would (resumed
cases: stopped with SIGTERM, which both take as "save and stop", or killed
with SIGKILL, then continued: `ombrel-dl --resume ID`, `aria2c -c`), and the
outcome is judged only by the exit status and the SHA-256 of what lies under
the final name:

  identical           exit 0 and the file the server serves now (for a file
                      replaced during the run: either version, whole)
  WRONG FILE, exit 0  exit 0, but other bytes under the final name
  failed (exit N)     no success claimed; what lies under the name is said

Prints a Markdown table, one row per case.

    odd_servers.py [--ombrel-dl PATH] [--size MIB] [--rate BYTES] [--work DIR]

Defaults: build-bench/bench/ombrel-dl (or $OMBREL_DL), 8 MiB, 1000000 B/s,
/tmp/ombrel-dl-odd. Needs aria2c (Debian aria2).
"""
import argparse
import email.utils
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHUNK = 64 * 1024


class Case:
    """What one path serves: the current version of the file and its validators."""

    def __init__(self, name, first, second):
        self.name = name
        self.versions = {"A": first, "B": second}
        self.version = "A"
        self.etag = '"a-1"'
        self.modified = email.utils.formatdate(1700000000, usegmt=True)
        self.lock = threading.Lock()
        self.gets = 0
        self.requests = 0
        self.served = 0

    def content(self):
        return self.versions[self.version]

    def replace(self, new_validators):
        """The new version; called with the lock held, or with no answer under way."""
        self.version = "B"
        if new_validators:
            self.etag = '"b-2"'
            self.modified = email.utils.formatdate(1700000100, usegmt=True)


def make_server(cases, rate):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def case(self):
            parts = self.path.split("/")
            return cases.get(parts[1]) if len(parts) > 2 else None

        def data_of(self, case):
            # The two-sources case serves a file per name: /two/A and /two/B.
            if case.name == "two":
                return case.versions.get(self.path.rsplit("/", 1)[1], case.versions["A"])
            return case.content()

        def head_lines(self, status, case, size, first, last, announced_first=None):
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("ETag", case.etag)
            self.send_header("Last-Modified", case.modified)
            self.send_header("Content-Length", str(last - first + 1))
            if status == 206:
                shown = first if announced_first is None else announced_first
                self.send_header("Content-Range", "bytes %d-%d/%d" % (shown, shown + last - first, size))
            self.end_headers()

        def span(self, case, size):
            header = self.headers.get("Range")
            if not header:
                return 200, 0, size - 1
            m = re.fullmatch(r"bytes=(\d+)-(\d*)", header.strip())
            if not m:
                return 200, 0, size - 1
            if_range = self.headers.get("If-Range")
            if if_range and if_range not in (case.etag, case.modified):
                return 200, 0, size - 1
            first = int(m.group(1))
            last = int(m.group(2)) if m.group(2) else size - 1
            return 206, first, min(last, size - 1)

        def busy(self, case):
            with case.lock:
                case.requests += 1
                asked = case.name == "busy" and case.requests <= 4
            if asked:
                self.send_response(503)
                self.send_header("Retry-After", "2")
                self.send_header("Content-Length", "0")
                self.end_headers()
            return asked

        def do_HEAD(self):
            case = self.case()
            if case is None:
                self.send_error(404)
                return
            if self.busy(case):
                return
            size = len(self.data_of(case))
            self.head_lines(200, case, size, 0, size - 1)

        def do_GET(self):
            case = self.case()
            if case is None:
                self.send_error(404)
                return
            if self.busy(case):
                return
            with case.lock:
                case.gets += 1
                number = case.gets
                data = self.data_of(case)
            size = len(data)
            status, first, last = self.span(case, size)
            announced = None
            if case.name == "ignore-range":
                status, first, last = 200, 0, size - 1
            elif case.name == "wrong-range" and status == 206 and first > 0:
                # A neighbouring range, said so in Content-Range.
                first, last = first + 1, min(last + 1, size - 1)
            elif case.name == "lying-range" and status == 206 and first > 0 and last + 1 < size:
                # The range asked for in the header and its length, the bytes
                # one further on.
                announced = first
                first, last = first + 1, last + 1
            self.head_lines(status, case, size, first, last, announced)
            end = last + 1
            if case.name == "short" and number % 2 == 0:
                # Content-Length promised, half of it sent, then closed.
                end = first + (last + 1 - first) // 2
                self.close_connection = True
            position = first
            started = time.monotonic()
            sent = 0
            try:
                while position < end:
                    # An answer under way goes on with the version it began
                    # with (as a file replaced by a rename is still read
                    # through the descriptor open on the old one).
                    with case.lock:
                        if case.name.startswith("mid-change") and case.served >= size // 2 and case.version == "A":
                            case.replace(case.name == "mid-change-etag")
                    piece = data[position:min(end, position + CHUNK)]
                    self.wfile.write(piece)
                    position += len(piece)
                    sent += len(piece)
                    with case.lock:
                        case.served += len(piece)
                    ahead = sent / rate - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    return server


def sha(path):
    if not os.path.isfile(path):
        return None
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class Runner:
    def __init__(self, ombrel_dl, work, port):
        self.ombrel_dl = ombrel_dl
        self.work = work
        self.port = port

    def url(self, case, name="file.bin"):
        return "http://127.0.0.1:%d/%s/%s" % (self.port, case, name)

    def fresh(self, tool, case):
        base = os.path.join(self.work, tool, case)
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(os.path.join(base, "out"))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(base, "xdg"))
        return os.path.join(base, "out"), env

    def command(self, tool, url, out, name, resume_id=None):
        if tool == "ombrel-dl":
            if resume_id:
                return [self.ombrel_dl, "--resume", resume_id, "-n", "4", "-q"]
            return [self.ombrel_dl, url, out, name, "-n", "4", "-q"]
        return ["aria2c", "-q", "-x4", "-s4", "-k1M", "-c", "--allow-overwrite=true",
                "--auto-file-renaming=false", "-d", out, "-o", name, url]

    def start(self, tool, url, out, env, name="file.bin", resume_id=None, aria2_options=None):
        cmd = self.command(tool, url, out, name, resume_id)
        if aria2_options is not None and tool == "aria2c":
            cmd = ["aria2c", "-q", "-x4", "-s4", "-k1M"] + aria2_options + ["-d", out, "-o", name, url]
        log = open(os.path.join(out, "..", "stdout-%d.txt" % time.monotonic_ns()), "w+")
        return subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT), log

    def one_run(self, tool, case):
        out, env = self.fresh(tool, case)
        proc, _ = self.start(tool, self.url(case), out, env)
        return proc.wait(timeout=600), out

    def stopped_and_resumed(self, tool, case, stop_after, replace, how=signal.SIGTERM):
        out, env = self.fresh(tool, case)
        proc, log = self.start(tool, self.url(case), out, env)
        time.sleep(stop_after)
        proc.send_signal(how)
        proc.wait()
        log.seek(0)
        ids = re.findall(r"^IDENTIFIER (\S+)", log.read(), re.M)
        replace()
        proc, _ = self.start(tool, self.url(case), out, env, resume_id=ids[0] if ids else None)
        return proc.wait(timeout=600), out


def verdict(status, path, expected, other=None):
    got = sha(path)
    if status == 0:
        if got == expected:
            return "identical"
        return "**WRONG FILE, exit 0**" if got else "**exit 0, no file**"
    if got is None:
        what = "nothing under the name"
    elif got == expected:
        what = "the file whole under the name"
    elif other is not None and got == other:
        what = "the old file under the name"
    else:
        what = "other bytes under the name"
    return "failed (exit %d), %s" % (status, what)


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser()
    parser.add_argument("--ombrel-dl", default=os.environ.get("OMBREL_DL",
                                                              os.path.join(top, "build-bench", "bench", "ombrel-dl")))
    parser.add_argument("--size", type=int, default=8)
    parser.add_argument("--rate", type=int, default=1000000)
    parser.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "ombrel-dl-odd"))
    args = parser.parse_args()
    if not shutil.which("aria2c") or not os.access(args.ombrel_dl, os.X_OK):
        sys.exit("odd_servers.py: needs aria2c and ombrel-dl (%s)" % args.ombrel_dl)
    size = args.size * 1024 * 1024
    first = os.urandom(size)
    second = os.urandom(size)
    digest = {"A": hashlib.sha256(first).hexdigest(), "B": hashlib.sha256(second).hexdigest()}

    rows = [
        ("resume-same", "Replaced between two runs, same size, same ETag and Last-Modified (stopped, then continued)"),
        ("resume-new", "Replaced between two runs, new ETag and Last-Modified (stopped, then continued)"),
        ("resume-kill", "Replaced between two runs, same size, same ETag and Last-Modified (killed with SIGKILL, then continued)"),
        ("mid-change", "Replaced halfway through one run (answers under way go on with the old one), validators unchanged"),
        ("mid-change-etag", "Replaced halfway through one run (answers under way go on with the old one), new ETag and Last-Modified"),
        ("wrong-range", "206 for the neighbouring range (one byte off), said so in Content-Range"),
        ("lying-range", "206 whose Content-Range names the range asked for, bytes one further on"),
        ("ignore-range", "200 with the whole file to every range request"),
        ("short", "Every second body closes halfway through its Content-Length"),
        ("busy", "503 with Retry-After: 2 to the first four requests"),
    ]
    cases = {name: Case(name, first, second) for name, _ in rows}
    cases["two"] = Case("two", first, second)
    server = make_server(cases, args.rate)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    runner = Runner(args.ombrel_dl, args.work, server.server_address[1])
    # A third of the first run (four connections at the rate): some of the
    # file, not all of it.
    stop_after = size / (4 * args.rate) / 3

    results = []
    for name, label in rows:
        cells = []
        for tool in ("ombrel-dl", "aria2c"):
            case = cases[name] = Case(name, first, second)
            if name.startswith("resume"):
                how = signal.SIGKILL if name == "resume-kill" else signal.SIGTERM
                status, out = runner.stopped_and_resumed(tool, name, stop_after,
                                                         lambda: case.replace(name == "resume-new"), how)
            else:
                status, out = runner.one_run(tool, name)
            expected = digest["B"] if case.version == "B" else digest["A"]
            path = os.path.join(out, "file.bin")
            if name.startswith("mid-change") and status == 0 and sha(path) == digest["A"]:
                cells.append("identical (the old version, whole)")
            else:
                cells.append(verdict(status, path, expected, digest["A"] if case.version == "B" else None))
        results.append((label, cells))
        print("# %s: %s | %s" % (name, cells[0], cells[1]), file=sys.stderr)

    # Two downloads of two different files of one size, into one folder
    # under one name, started together; the tool's own choice of a free name.
    cells = []
    for tool in ("ombrel-dl", "aria2c"):
        out, env = runner.fresh(tool, "two")
        options = ["--auto-file-renaming=true"]
        started = [runner.start(tool, runner.url("two", source), out, env, aria2_options=options)
                   for source in ("A", "B")]
        statuses = [proc.wait(timeout=600) for proc, _ in started]
        names = {"A": "first", "B": "second"}
        described = []
        wrong = False
        for f in sorted(os.listdir(out)):
            got = sha(os.path.join(out, f))
            kind = [names[k] for k, d in digest.items() if got == d]
            if kind:
                described.append("`%s` = the %s, whole" % (f, kind[0]))
            elif f.endswith((".peer", ".aria2")):
                described.append("`%s` left" % f)
            else:
                described.append("`%s` = **neither**" % f)
                wrong = True
        whole = sum(1 for d in described if d.endswith("whole"))
        text = "exits %s; %s" % ("/".join(map(str, statuses)), ", ".join(described) or "no file")
        if 0 in statuses and (wrong or whole < statuses.count(0)):
            text = "**WRONG FILE, exit 0**: " + text
        cells.append(text)
    results.append(("Two downloads of two same-size files onto one name in one folder, started together", cells))
    print("# two: %s | %s" % (cells[0], cells[1]), file=sys.stderr)
    server.shutdown()

    print("| case (%d MiB, %d B/s per connection) | `ombrel-dl -n 4` | `aria2c -x4 -s4 -k1M` |" % (args.size, args.rate))
    print("|---|---|---|")
    for label, cells in results:
        print("| %s | %s | %s |" % (label, cells[0], cells[1]))


if __name__ == "__main__":
    main()
