#!/usr/bin/python3
"""A TCP proxy on 127.0.0.1 that makes a network with distance and rationing.

    netproxy.py --target PORT [--rate BYTES/S] [--delay-ms MS]
                [--slow-rate BYTES/S] [--slow-which N]
                [--silence-after BYTES] [--silence-which N]
                [--report FILE] [--idle-exit S] [--lifetime S]

Every connection accepted on a free port of 127.0.0.1 is relayed to
127.0.0.1:PORT. Per connection and per direction:

- a rate: a token bucket of --rate bytes per second (0: none), with a burst
  of a twentieth of a second;
- a delay: every byte is delivered --delay-ms after it may leave, so a round
  trip gains twice that (what the kernel's netem would add);
- the N-th connection accepted (--slow-which, from 1) gets --slow-rate
  instead, so one connection is slower than the rest;
- the N-th connection (--silence-which) goes silent once it has delivered
  --silence-after bytes to the client: open, but nothing more comes.

Prints "LISTEN <port>" once it listens. When a connection ends, one JSON
line goes to --report: its number, the rate it had, bytes each way, and the
times (seconds since the proxy started) of the first request byte, of the
first and the last byte delivered to the client, and whether it went silent.

It stops by itself: when its standard input closes (the process that started
it is gone), when no connection was open for --idle-exit seconds (default
60), or after --lifetime seconds (default 3600).
"""

import argparse
import asyncio
import json
import os
import stat
import sys
import time

START = time.monotonic()


def now():
    return time.monotonic() - START


class Bucket:
    def __init__(self, rate):
        self.rate = rate
        self.burst = max(rate / 20.0, 4096) if rate else 0
        self.tokens = self.burst
        self.stamp = time.monotonic()

    async def take(self, amount):
        if not self.rate:
            return
        while True:
            current = time.monotonic()
            self.tokens = min(self.burst, self.tokens + (current - self.stamp) * self.rate)
            self.stamp = current
            if self.tokens >= amount:
                self.tokens -= amount
                return
            await asyncio.sleep((amount - self.tokens) / self.rate)


class Proxy:
    def __init__(self, args):
        self.args = args
        self.count = 0
        self.open = 0
        self.last_activity = time.monotonic()
        self.report = open(args.report, 'a') if args.report else None

    def chunk_for(self, rate):
        return 65536 if not rate else int(min(65536, max(2048, rate / 50)))

    async def relay(self, reader, writer, stats, direction, rate, silence_after):
        bucket = Bucket(rate)
        delay = self.args.delay_ms / 1000.0
        chunk = self.chunk_for(rate)
        queue = asyncio.Queue(maxsize=4096)

        async def deliver():
            while True:
                due, data = await queue.get()
                if data is None:
                    break
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
                if direction == 'down':
                    if stats['first_down'] is None:
                        stats['first_down'] = now()
                    stats['last_down'] = now()
                    stats['bytes_down'] += len(data)
                else:
                    stats['bytes_up'] += len(data)

        sender = asyncio.ensure_future(deliver())
        sent = 0
        try:
            while True:
                if silence_after is not None and sent >= silence_after:
                    stats['silenced'] = True
                    # Open and quiet until the client gives up.
                    await asyncio.Event().wait()
                size = chunk if silence_after is None else min(chunk, silence_after - sent)
                data = await reader.read(size)
                if not data:
                    break
                if direction == 'up' and stats['first_up'] is None:
                    stats['first_up'] = now()
                await bucket.take(len(data))
                sent += len(data)
                await queue.put((time.monotonic() + delay, data))
            await queue.put((0, None))
            await sender
            if writer.can_write_eof():
                writer.write_eof()
        except (ConnectionError, asyncio.CancelledError):
            sender.cancel()
            raise
        finally:
            sender.cancel()

    async def handle(self, client_reader, client_writer):
        self.count += 1
        self.open += 1
        number = self.count
        rate = self.args.rate
        if self.args.slow_rate and number == self.args.slow_which:
            rate = self.args.slow_rate
        silence = self.args.silence_after if (self.args.silence_after is not None
                                              and number == self.args.silence_which) else None
        stats = {'connection': number, 'rate': rate, 'delay_ms': self.args.delay_ms, 'accepted': now(),
                 'first_up': None, 'first_down': None, 'last_down': None, 'bytes_up': 0, 'bytes_down': 0,
                 'silenced': False}
        server_writer = None
        try:
            server_reader, server_writer = await asyncio.open_connection('127.0.0.1', self.args.target)
            up = asyncio.ensure_future(self.relay(client_reader, server_writer, stats, 'up', rate, None))
            down = asyncio.ensure_future(self.relay(server_reader, client_writer, stats, 'down', rate, silence))
            await asyncio.wait([up, down], return_when=asyncio.FIRST_COMPLETED)
            # The client done sending: the answer still comes, unless the
            # connection went silent (then the client gave up on it).
            clean = up.done() and not up.cancelled() and up.exception() is None
            while clean and not down.done() and not stats['silenced']:
                await asyncio.wait([down], timeout=0.2)
            for task in (up, down):
                task.cancel()
        except (ConnectionError, OSError):
            pass
        finally:
            for w in (client_writer, server_writer):
                if w is not None:
                    w.close()
            self.open -= 1
            self.last_activity = time.monotonic()
            stats['closed'] = now()
            if self.report:
                self.report.write(json.dumps(stats) + '\n')
                self.report.flush()

    async def watch_stdin(self):
        loop = asyncio.get_event_loop()
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while await reader.read(4096):
            pass

    async def watch_idle(self):
        while True:
            await asyncio.sleep(0.5)
            if now() > self.args.lifetime:
                return
            if self.open == 0 and time.monotonic() - self.last_activity > self.args.idle_exit:
                return

    async def run(self):
        server = await asyncio.start_server(self.handle, '127.0.0.1', self.args.port)
        port = server.sockets[0].getsockname()[1]
        sys.stdout.write('LISTEN %d\n' % port)
        sys.stdout.flush()
        watchers = [asyncio.ensure_future(self.watch_idle())]
        if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
            watchers.append(asyncio.ensure_future(self.watch_stdin()))
        await asyncio.wait(watchers, return_when=asyncio.FIRST_COMPLETED)
        server.close()
        # Connections still open report what they did.
        for task in asyncio.all_tasks():
            if task is not asyncio.current_task():
                task.cancel()
        await asyncio.sleep(0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--target', type=int, required=True)
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--rate', type=float, default=0)
    parser.add_argument('--delay-ms', type=float, default=0)
    parser.add_argument('--slow-rate', type=float, default=0)
    parser.add_argument('--slow-which', type=int, default=1)
    parser.add_argument('--silence-after', type=int)
    parser.add_argument('--silence-which', type=int, default=1)
    parser.add_argument('--report')
    parser.add_argument('--idle-exit', type=float, default=60)
    parser.add_argument('--lifetime', type=float, default=3600)
    args = parser.parse_args()
    asyncio.run(Proxy(args).run())


if __name__ == '__main__':
    main()
