#!/usr/bin/python3
"""A FUSE filesystem for tests that models what a power cut keeps.

    powercutfs.py MOUNTPOINT STATE_DIR [--seed N] [--writeback-ms MS]
                  [--cut-after KIND:N]

Everything written is held in memory. What survives a cut is only what a
kernel with an ext4-like filesystem would have put on the disk by then:

- a file's data reaches the disk when the file is synced (fsync or
  fdatasync), or earlier, page by page, when the writeback (every MS
  milliseconds) happens to pick its dirty pages: a random half of them, in no
  order, so a file can reach the disk with holes of zeros;
- names (create, mkdir, link, rename, unlink) go through a journal: a synced
  folder commits the whole journal, and so does the periodic commit (with a
  chance at each writeback); a synced file commits no name;
- a rename over an existing name first brings the renamed file's data to the
  disk (ext4's default for replacing a file by rename);
- a file that shrinks (truncate) shrinks on the disk at once.

The cut comes when the test asks for it (creating "/.powercut" in the
mount), after the N-th event of a kind (--cut-after bytes:N counts bytes
written, fsync:N counts file and folder syncs, and rename:N, link:N, unlink:N,
create:N count those calls), or when the filesystem is unmounted. From then on
every call fails with EIO; what is on the "disk" is saved to STATE_DIR, and
the next mount with the same STATE_DIR starts from it. The filesystem prints
"READY" once mounted and "CUT <reason>" at the cut, one line each, on stdout.
"""

import argparse
import errno
import os
import pickle
import random
import stat
import sys
import threading
import time

import fusepy as fuse

PAGE = 4096


class Node:
    def __init__(self, ino, mode):
        self.ino = ino
        self.mode = mode
        self.mtime = time.time()
        if stat.S_ISDIR(mode):
            self.entries = {}      # what programs see
            self.dur_entries = {}  # what is on the disk
        else:
            self.data = bytearray()
            self.dur = bytearray()
            self.dirty = set()

    def is_dir(self):
        return stat.S_ISDIR(self.mode)

    def copy_page(self, page):
        start = page * PAGE
        end = min(start + PAGE, len(self.data))
        if end <= start:
            return
        if len(self.dur) < start:
            self.dur.extend(bytes(start - len(self.dur)))
        self.dur[start:end] = self.data[start:end]

    def sync(self):
        for page in self.dirty:
            self.copy_page(page)
        self.dirty.clear()
        del self.dur[len(self.data):]
        if len(self.dur) < len(self.data):
            self.dur.extend(bytes(len(self.data) - len(self.dur)))


class PowerCutFs(fuse.Operations):
    def __init__(self, state_dir, seed, writeback_ms, cut_after):
        self.mutex = threading.RLock()
        self.state_dir = state_dir
        self.random = random.Random(seed)
        self.writeback_ms = writeback_ms
        self.cut_kind, self.cut_count = cut_after if cut_after else (None, 0)
        self.counts = {}
        self.cut_done = False
        self.nodes = {}
        self.journal = []  # lists of (action, dir ino, name, ino)
        self.handles = {}
        self.next_handle = 1
        self.load()

    # ---- the disk --------------------------------------------------------

    def state_file(self):
        return os.path.join(self.state_dir, 'state.pickle')

    def load(self):
        try:
            with open(self.state_file(), 'rb') as f:
                saved = pickle.load(f)
        except FileNotFoundError:
            saved = {1: (stat.S_IFDIR | 0o755, None)}
        for ino, (mode, content) in saved.items():
            node = Node(ino, mode)
            if node.is_dir():
                node.entries = dict(content or {})
                node.dur_entries = dict(content or {})
            else:
                node.data = bytearray(content)
                node.dur = bytearray(content)
            self.nodes[ino] = node
        self.next_ino = max(self.nodes) + 1

    def save(self):
        # Only what is reachable through names on the disk survives.
        saved = {}
        todo = [1]
        while todo:
            node = self.nodes[todo.pop()]
            if node.ino in saved:
                continue
            if node.is_dir():
                saved[node.ino] = (node.mode, dict(node.dur_entries))
                todo.extend(node.dur_entries.values())
            else:
                saved[node.ino] = (node.mode, bytes(node.dur))
        os.makedirs(self.state_dir, exist_ok=True)
        temporary = self.state_file() + '.tmp'
        with open(temporary, 'wb') as f:
            pickle.dump(saved, f)
        os.replace(temporary, self.state_file())

    def commit_journal(self, upto=None):
        upto = len(self.journal) if upto is None else upto
        for entry in self.journal[:upto]:
            for action, parent, name, ino in entry:
                entries = self.nodes[parent].dur_entries
                if action == 'set':
                    entries[name] = ino
                else:
                    entries.pop(name, None)
        del self.journal[:upto]

    def writeback(self):
        while True:
            time.sleep(self.writeback_ms / 1000.0)
            with self.mutex:
                if self.cut_done:
                    return
                for node in self.nodes.values():
                    if node.is_dir() or not node.dirty:
                        continue
                    for page in list(node.dirty):
                        if self.random.random() < 0.5:
                            node.copy_page(page)
                            node.dirty.discard(page)
                if self.journal and self.random.random() < 0.25:
                    self.commit_journal(self.random.randint(0, len(self.journal)))

    def cut(self, reason):
        if self.cut_done:
            return
        self.cut_done = True
        self.save()
        sys.stdout.write('CUT %s\n' % reason)
        sys.stdout.flush()

    def count(self, kind, amount=1):
        self.counts[kind] = self.counts.get(kind, 0) + amount
        if kind == self.cut_kind and self.counts[kind] >= self.cut_count:
            self.cut('%s:%d' % (kind, self.counts[kind]))

    def alive(self):
        if self.cut_done:
            raise fuse.FuseOSError(errno.EIO)

    # ---- names -----------------------------------------------------------

    def lookup(self, path):
        node = self.nodes[1]
        for part in [p for p in path.split('/') if p]:
            if not node.is_dir() or part not in node.entries:
                raise fuse.FuseOSError(errno.ENOENT)
            node = self.nodes[node.entries[part]]
        return node

    def parent_of(self, path):
        head, name = os.path.split(path.rstrip('/'))
        parent = self.lookup(head or '/')
        if not parent.is_dir():
            raise fuse.FuseOSError(errno.ENOTDIR)
        return parent, name

    def new_node(self, mode):
        node = Node(self.next_ino, mode)
        self.next_ino += 1
        self.nodes[node.ino] = node
        return node

    def link_count(self, node):
        return sum(1 for n in self.nodes.values() if n.is_dir() for i in n.entries.values() if i == node.ino)

    # ---- operations ------------------------------------------------------

    def init(self, path):
        threading.Thread(target=self.writeback, daemon=True).start()
        sys.stdout.write('READY\n')
        sys.stdout.flush()

    def destroy(self, path):
        with self.mutex:
            self.cut('unmount')

    def getattr(self, path, fh=None):
        with self.mutex:
            self.alive()
            node = self.nodes[self.handles[fh]] if fh in self.handles else self.lookup(path)
            size = 0 if node.is_dir() else len(node.data)
            return dict(st_mode=node.mode, st_nlink=2 if node.is_dir() else max(1, self.link_count(node)),
                        st_size=size, st_blocks=(size + 511) // 512, st_ino=node.ino,
                        st_uid=os.getuid(), st_gid=os.getgid(),
                        st_mtime=node.mtime, st_atime=node.mtime, st_ctime=node.mtime)

    def access(self, path, amode):
        with self.mutex:
            self.alive()
            self.lookup(path)
            return 0

    def statfs(self, path):
        return dict(f_bsize=PAGE, f_frsize=PAGE, f_blocks=1 << 24, f_bfree=1 << 23, f_bavail=1 << 23,
                    f_files=1 << 20, f_ffree=1 << 20, f_favail=1 << 20, f_namemax=255)

    def readdir(self, path, fh):
        with self.mutex:
            self.alive()
            node = self.lookup(path)
            return ['.', '..'] + list(node.entries)

    def opendir(self, path):
        with self.mutex:
            self.alive()
            self.lookup(path)
            return 0

    def releasedir(self, path, fh):
        return 0

    def fsyncdir(self, path, datasync, fh):
        with self.mutex:
            self.alive()
            self.commit_journal()
            self.count('fsync')
            return 0

    def mkdir(self, path, mode):
        with self.mutex:
            self.alive()
            parent, name = self.parent_of(path)
            if name in parent.entries:
                raise fuse.FuseOSError(errno.EEXIST)
            node = self.new_node(stat.S_IFDIR | (mode & 0o7777))
            parent.entries[name] = node.ino
            self.journal.append([('set', parent.ino, name, node.ino)])
            return 0

    def rmdir(self, path):
        with self.mutex:
            self.alive()
            parent, name = self.parent_of(path)
            node = self.lookup(path)
            if node.entries:
                raise fuse.FuseOSError(errno.ENOTEMPTY)
            del parent.entries[name]
            self.journal.append([('del', parent.ino, name, None)])
            return 0

    def open_handle(self, node):
        handle = self.next_handle
        self.next_handle += 1
        self.handles[handle] = node.ino
        return handle

    def create(self, path, mode, fi=None):
        with self.mutex:
            if path == '/.powercut':
                self.cut('asked')
            self.alive()
            parent, name = self.parent_of(path)
            if name in parent.entries:
                node = self.nodes[parent.entries[name]]
                self.truncate_node(node, 0)
            else:
                node = self.new_node(stat.S_IFREG | (mode & 0o7777))
                parent.entries[name] = node.ino
                self.journal.append([('set', parent.ino, name, node.ino)])
            handle = self.open_handle(node)
            self.count('create')
            return handle

    def open(self, path, flags):
        with self.mutex:
            self.alive()
            node = self.lookup(path)
            if flags & os.O_TRUNC:
                self.truncate_node(node, 0)
            return self.open_handle(node)

    def release(self, path, fh):
        with self.mutex:
            self.handles.pop(fh, None)
            return 0

    def flush(self, path, fh):
        with self.mutex:
            self.alive()
            return 0

    def read(self, path, size, offset, fh):
        with self.mutex:
            self.alive()
            node = self.nodes[self.handles[fh]] if fh in self.handles else self.lookup(path)
            return bytes(node.data[offset:offset + size])

    def write(self, path, data, offset, fh):
        with self.mutex:
            self.alive()
            node = self.nodes[self.handles[fh]] if fh in self.handles else self.lookup(path)
            end = offset + len(data)
            if len(node.data) < offset:
                node.data.extend(bytes(offset - len(node.data)))
            node.data[offset:end] = data
            node.dirty.update(range(offset // PAGE, (end - 1) // PAGE + 1))
            node.mtime = time.time()
            self.count('bytes', len(data))
            return len(data)

    def truncate_node(self, node, length):
        if length < len(node.data):
            del node.data[length:]
            del node.dur[length:]
            node.dirty = {p for p in node.dirty if p * PAGE < length}
            if length % PAGE:
                node.dirty.add(length // PAGE)
        else:
            old = len(node.data)
            node.data.extend(bytes(length - old))
            if length > old:
                node.dirty.update(range(old // PAGE, (length - 1) // PAGE + 1))
        node.mtime = time.time()

    def truncate(self, path, length, fh=None):
        with self.mutex:
            self.alive()
            node = self.nodes[self.handles[fh]] if fh in self.handles else self.lookup(path)
            self.truncate_node(node, length)
            return 0

    def fsync(self, path, datasync, fh):
        with self.mutex:
            self.alive()
            node = self.nodes[self.handles[fh]] if fh in self.handles else self.lookup(path)
            node.sync()
            self.count('fsync')
            return 0

    def rename(self, old, new):
        with self.mutex:
            self.alive()
            old_parent, old_name = self.parent_of(old)
            new_parent, new_name = self.parent_of(new)
            node = self.lookup(old)
            if new_name in new_parent.entries:
                target = self.nodes[new_parent.entries[new_name]]
                if target.is_dir() != node.is_dir():
                    raise fuse.FuseOSError(errno.EISDIR if target.is_dir() else errno.ENOTDIR)
                if not node.is_dir():
                    # Replacing a file by rename brings the new one's data to the disk first.
                    node.sync()
            del old_parent.entries[old_name]
            new_parent.entries[new_name] = node.ino
            self.journal.append([('del', old_parent.ino, old_name, None), ('set', new_parent.ino, new_name, node.ino)])
            self.count('rename')
            return 0

    def link(self, target, source):
        with self.mutex:
            self.alive()
            node = self.lookup(source)
            parent, name = self.parent_of(target)
            if name in parent.entries:
                raise fuse.FuseOSError(errno.EEXIST)
            parent.entries[name] = node.ino
            self.journal.append([('set', parent.ino, name, node.ino)])
            self.count('link')
            return 0

    def unlink(self, path):
        with self.mutex:
            self.alive()
            parent, name = self.parent_of(path)
            self.lookup(path)
            del parent.entries[name]
            self.journal.append([('del', parent.ino, name, None)])
            self.count('unlink')
            return 0

    def chmod(self, path, mode):
        with self.mutex:
            self.alive()
            node = self.lookup(path)
            node.mode = (node.mode & ~0o7777) | (mode & 0o7777)
            return 0

    def chown(self, path, uid, gid):
        with self.mutex:
            self.alive()
            return 0

    def utimens(self, path, times=None):
        with self.mutex:
            self.alive()
            node = self.lookup(path)
            node.mtime = times[1] if times else time.time()
            return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mountpoint')
    parser.add_argument('state_dir')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--writeback-ms', type=int, default=50)
    parser.add_argument('--cut-after', default='')
    args = parser.parse_args()
    cut_after = None
    if args.cut_after:
        kind, _, number = args.cut_after.partition(':')
        cut_after = (kind, int(number))
    fs = PowerCutFs(args.state_dir, args.seed, args.writeback_ms, cut_after)
    # No kernel cache: every read and write reaches this process, and nothing
    # the kernel kept from before a cut shows after it.
    fuse.FUSE(fs, args.mountpoint, foreground=True, nothreads=True, direct_io=True, big_writes=True,
              max_write=131072, attr_timeout=0, entry_timeout=0, negative_timeout=0)


if __name__ == '__main__':
    main()
