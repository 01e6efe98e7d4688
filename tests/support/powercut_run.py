#!/usr/bin/python3
"""Cuts the power under a download again and again, then lets it finish.

    powercut_run.py --work DIR --url URL --source FILE --client ombrel-dl|aria2c
                    [--client-path PATH] [--cuts 20] [--seed 1] [--connections 4]
    powercut_run.py --work DIR --probe

Runs the download on the power-cut filesystem (powercutfs.py, beside this
script). Each round mounts the filesystem as the last cut left it, looks at
what is there, continues (or starts) the download, and cuts the power at a
point chosen from the seed: after some bytes, after the n-th sync, rename,
link or file creation, or when the download program has ended. After the
last cut the download runs to its end. Prints one JSON object:

  rounds: per cut, what the mount showed before the download went on:
    "listed" (the stored task was there), "final" ("none", "identical",
    "wrong"), "claims" (ombrel-dl: "ok", "wrong" when the stored counts claim
    bytes the partial file does not hold), "lost" (listed before, gone now
    without a finished file), "reported_finished" (the program said in an
    earlier round that the file was complete), the cut's reason and the
    program's exit code
  final: "identical" or what the file was, the last exit code, "strays"
    (files left besides the finished one and the task list), and
    final_after_cut: the file after one more cut once the program has ended

--probe only mounts and unmounts: exit 0 when that works, 77 with the reason
on stderr when it does not (no /dev/fuse, no fusepy, no fusermount).
"""

import argparse
import json
import os
import queue
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FS = os.path.join(HERE, 'powercutfs.py')
NAME = 'file.bin'
PYTHON = '/usr/bin/python3'


def fusermount():
    for tool in ('fusermount', 'fusermount3'):
        path = shutil.which(tool)
        if path:
            return path
    return None


class Mount:
    def __init__(self, work, seed, cut_after):
        self.point = os.path.join(work, 'mnt')
        self.state = os.path.join(work, 'state')
        os.makedirs(self.point, exist_ok=True)
        os.makedirs(self.state, exist_ok=True)
        args = [PYTHON, FS, self.point, self.state, '--seed', str(seed)]
        if cut_after:
            args += ['--cut-after', cut_after]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.cut = threading.Event()
        self.cut_reason = None
        threading.Thread(target=self.read, daemon=True).start()
        self.ready = False
        try:
            line = self.lines.get(timeout=30)
            self.ready = line == 'READY'
        except queue.Empty:
            pass

    def read(self):
        for line in self.process.stdout:
            line = line.strip()
            if line.startswith('CUT'):
                self.cut_reason = line[4:]
                self.cut.set()
            self.lines.put(line)
        self.lines.put('EXIT')

    def error(self):
        if self.process.poll() is None:
            self.unmount()
        return (self.process.stderr.read() or '').strip()[-2000:]

    def ask_cut(self):
        if not self.cut.is_set():
            try:
                open(os.path.join(self.point, '.powercut'), 'w').close()
            except OSError:
                pass
            self.cut.wait(30)

    def unmount(self):
        tool = fusermount()
        for _ in range(100):
            if self.process.poll() is not None:
                break
            if subprocess.call([tool, '-u', self.point], stderr=subprocess.DEVNULL) == 0:
                break
            time.sleep(0.1)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            subprocess.call([tool, '-u', '-z', self.point], stderr=subprocess.DEVNULL)


def read_bytes(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except OSError:
        return None


class OmbrelClient:
    def __init__(self, path, url, connections, mount):
        self.path = path
        self.url = url
        self.connections = connections
        self.identifier = None
        self.mount = mount

    def data_dir(self):
        return os.path.join(self.mount.point, 'data', 'Umberlith', 'ombrel-dl')

    def stored_records(self):
        # The newest list, or the one before it when the newest is not a list.
        for name in ('data.json', 'data.json.previous'):
            content = read_bytes(os.path.join(self.data_dir(), name))
            try:
                records = json.loads(content) if content else None
            except ValueError:
                records = None
            if isinstance(records, list):
                return records
        return []

    def record(self):
        for record in self.stored_records():
            if isinstance(record, dict) and record.get('identifier') == self.identifier:
                return record
        return None

    def listed(self):
        return self.identifier is not None and self.record() is not None

    def claims(self, source):
        record = self.record()
        if record is None:
            return None
        partial = read_bytes(os.path.join(self.mount.point, 'dl', NAME + '.peer')) or b''
        for peer in record.get('peerList', []):
            start = int(peer['startIndex'])
            count = int(peer['completedCount'])
            if count and partial[start:start + count] != source[start:start + count]:
                return 'wrong'
        return 'ok'

    def command(self):
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.mount.point, 'data'))
        if self.listed():
            return [self.path, '--resume', self.identifier, '-q'], env
        return [self.path, self.url, os.path.join(self.mount.point, 'dl'), NAME, '-n', str(self.connections), '-q'], env

    def saw(self, line):
        if line.startswith('IDENTIFIER '):
            self.identifier = line.split()[1]

    def should_run(self):
        # The stored task goes on; with neither task nor file it starts anew.
        return self.listed() or final_state(self.mount, None, self) == 'none'

    def in_progress(self):
        return False

    def ended(self, code):
        pass

    def allowed_files(self):
        # finished.txt is ombrel-dl's own note of the downloads it finished,
        # so that a later --resume of one says it is done.
        return {('data', n) for n in ('data.json', 'data.json.previous', 'finished.txt')}


class Aria2Client:
    def __init__(self, path, url, connections, mount):
        self.path = path
        self.url = url
        self.connections = connections
        self.mount = mount

    # aria2c writes into the final name from the start; its control file
    # beside it says the file is not complete yet.
    finished = False

    def listed(self):
        return os.path.exists(os.path.join(self.mount.point, 'dl', NAME + '.aria2'))

    def claims(self, source):
        return None

    def should_run(self):
        return not self.finished

    def in_progress(self):
        return not self.finished

    def command(self):
        # Run again as it is after a cut: with its control file it continues,
        # without one it starts over rather than trust what the file holds.
        dl = os.path.join(self.mount.point, 'dl')
        n = str(self.connections)
        return [self.path, '-x', n, '-s', n, '-k', '1M', '--file-allocation=none', '--auto-file-renaming=false',
                '--allow-overwrite=true', '--console-log-level=error', '--summary-interval=0',
                '--download-result=hide', '-d', dl, '-o', NAME, self.url], dict(os.environ)

    def ended(self, code):
        self.finished = code == 0

    def saw(self, line):
        pass

    def allowed_files(self):
        return set()


def final_state(mount, source, client):
    content = read_bytes(os.path.join(mount.point, 'dl', NAME))
    if content is None:
        return 'none'
    if client.in_progress():
        return 'in progress'
    return 'identical' if content == source else 'wrong'


def strays(mount, client):
    found = []
    for folder, label in ((os.path.join(mount.point, 'dl'), 'dl'), (os.path.join(mount.point, 'data'), 'data')):
        for root, _, files in os.walk(folder):
            for name in files:
                if label == 'dl' and name == NAME and root == folder:
                    continue
                if (label, name) in client.allowed_files():
                    continue
                found.append(os.path.relpath(os.path.join(root, name), mount.point))
    return sorted(found)


def run_client(client, mount, timeout):
    args, env = client.command()
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)

    def read():
        for line in process.stdout:
            client.saw(line.strip())
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    deadline = time.monotonic() + timeout
    while not mount.cut.is_set() and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    code = process.poll()
    if code is None:
        # The power is gone: the program stops where it is.
        process.send_signal(signal.SIGKILL)
        process.wait()
        code = 'cut' if mount.cut.is_set() else 'timeout'
    reader.join(5)
    client.ended(code)
    return code


def choose_cut(rng, size):
    kind = rng.choices(['bytes', 'fsync', 'rename', 'create', 'link'], weights=[50, 20, 15, 5, 10])[0]
    if kind == 'bytes':
        return 'bytes:%d' % rng.randint(size // 80, size // 20)
    if kind == 'fsync':
        return 'fsync:%d' % rng.randint(1, 8)
    if kind == 'rename':
        return 'rename:%d' % rng.randint(1, 3)
    if kind == 'create':
        return 'create:%d' % rng.randint(1, 3)
    return 'link:1'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--work', required=True)
    parser.add_argument('--probe', action='store_true')
    parser.add_argument('--url')
    parser.add_argument('--source')
    parser.add_argument('--client', choices=['ombrel-dl', 'aria2c'])
    parser.add_argument('--client-path')
    parser.add_argument('--cuts', type=int, default=20)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--connections', type=int, default=4)
    parser.add_argument('--round-timeout', type=float, default=180)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    if args.probe:
        if not os.path.exists('/dev/fuse'):
            sys.stderr.write('no /dev/fuse\n')
            return 77
        if not fusermount():
            sys.stderr.write('no fusermount\n')
            return 77
        if subprocess.call([PYTHON, '-c', 'import fusepy'], stderr=subprocess.DEVNULL) != 0:
            sys.stderr.write('no fusepy for %s\n' % PYTHON)
            return 77
        mount = Mount(args.work, 1, None)
        if not mount.ready:
            sys.stderr.write('cannot mount: %s\n' % mount.error())
            return 77
        mount.unmount()
        return 0

    with open(args.source, 'rb') as f:
        source = f.read()
    rng = random.Random(args.seed)
    clients = {'ombrel-dl': OmbrelClient, 'aria2c': Aria2Client}
    client = clients[args.client](args.client_path or args.client, args.url, args.connections, None)

    def mount_with(cut_after, round_number):
        mount = Mount(args.work, args.seed * 1000 + round_number, cut_after)
        if not mount.ready:
            raise SystemExit('cannot mount: %s' % mount.error())
        client.mount = mount
        return mount

    # The folders exist on the disk before anything starts.
    mount = mount_with(None, 0)
    for folder in ('dl', 'data'):
        os.mkdir(os.path.join(mount.point, folder))
    fd = os.open(mount.point, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(fd)
    os.close(fd)
    mount.unmount()

    rounds = []
    ever_listed = False
    # The program said the file is complete (exit 0) in an earlier round.
    reported_finished = False
    for number in range(1, args.cuts + 1):
        cut_after = choose_cut(rng, len(source))
        mount = mount_with(cut_after, number)
        listed = client.listed()
        final = final_state(mount, source, client)
        entry = {'round': number, 'cut_after': cut_after, 'listed': listed, 'final': final,
                 'claims': client.claims(source), 'lost': ever_listed and not listed and final == 'none',
                 'reported_finished': reported_finished}
        ever_listed = ever_listed or listed
        entry['exit'] = run_client(client, mount, args.round_timeout) if client.should_run() else 'not run'
        reported_finished = reported_finished or entry['exit'] == 0
        mount.ask_cut()
        entry['cut'] = mount.cut_reason
        mount.unmount()
        rounds.append(entry)

    mount = mount_with(None, args.cuts + 1)
    result = {'client': args.client, 'seed': args.seed, 'size': len(source), 'rounds': rounds}
    result['listed_after_last_cut'] = client.listed()
    result['claims_after_last_cut'] = client.claims(source)
    result['last_exit'] = run_client(client, mount, args.round_timeout) if client.should_run() else 'not run'
    result['final'] = final_state(mount, source, client)
    result['listed_at_end'] = client.listed()
    result['strays'] = strays(mount, client)
    # A cut right after the program said the file is complete.
    mount.ask_cut()
    mount.unmount()
    mount = mount_with(None, args.cuts + 2)
    result['final_after_cut'] = final_state(mount, source, client)
    mount.unmount()
    print(json.dumps(result, indent=1))
    return 0


if __name__ == '__main__':
    try:
        code = main()
    finally:
        # Never leave a mount behind, whatever went wrong.
        for arg_index, arg in enumerate(sys.argv):
            if arg == '--work' and arg_index + 1 < len(sys.argv) and fusermount():
                point = os.path.join(sys.argv[arg_index + 1], 'mnt')
                with open('/proc/mounts') as mounts:
                    mounted = any(line.split()[1] == point for line in mounts)
                if mounted:
                    subprocess.call([fusermount(), '-u', '-z', point], stderr=subprocess.DEVNULL)
    sys.exit(code)
