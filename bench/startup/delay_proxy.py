"""A TCP proxy that holds every chunk back for a fixed time, each way.

The start-up benchmark over TLS puts it between the contenders and the local
HTTPS stand-in, so that a start meets the round trip of a real link: each
chunk read from one side is written to the other side `delay_ms` after it was
read, in order, whatever else is in flight (latency only, no bandwidth
limit). The TCP handshake with the proxy itself is made by the kernel at
once, so a connection costs the client no round trip before its first bytes:
the same for every contender.

Runs its own asyncio loop on a thread of the driver; `on_connection` is
called (on that thread) with the wall-clock time of each connection taken.
"""

import asyncio
import socket
import threading
import time


class DelayProxy:
    def __init__(self, listen, target, delay_ms, on_connection=None):
        self.listen = listen  # [(host, port)]
        self.target = target  # (host, port)
        self.delay = delay_ms / 1000
        self.on_connection = on_connection or (lambda epoch_ms: None)
        self._loop = None
        self._thread = None
        self._ready = threading.Event()
        self._failure = None

    def __enter__(self):
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        self._ready.wait(10)
        if self._failure:
            raise SystemExit(f"delay proxy: {self._failure}")
        return self

    def __exit__(self, *exc):
        if self._loop:
            self._loop.call_soon_threadsafe(self._stop.set)
            self._thread.join(10)

    def _run(self):
        self._loop = asyncio.new_event_loop()
        try:
            self._loop.run_until_complete(self._serve())
        finally:
            self._loop.close()

    async def _serve(self):
        self._stop = asyncio.Event()
        servers = []
        try:
            for host, port in self.listen:
                family = socket.AF_INET6 if ":" in host else socket.AF_INET
                servers.append(await asyncio.start_server(self._connection, host, port,
                                                          family=family, reuse_address=True))
        except OSError as e:
            self._failure = str(e)
            self._ready.set()
            return
        self._ready.set()
        await self._stop.wait()
        for server in servers:
            server.close()
        carrying = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
        for task in carrying:
            task.cancel()
        await asyncio.gather(*carrying, return_exceptions=True)

    async def _connection(self, client_reader, client_writer):
        self.on_connection(time.time() * 1000)
        try:
            server_reader, server_writer = await asyncio.open_connection(*self.target)
        except OSError:
            client_writer.close()
            return
        for writer in (client_writer, server_writer):
            writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            await asyncio.gather(self._carry(client_reader, server_writer),
                                 self._carry(server_reader, client_writer),
                                 return_exceptions=True)
        except asyncio.CancelledError:
            pass  # the proxy is stopping
        for writer in (client_writer, server_writer):
            writer.close()

    async def _carry(self, reader, writer):
        """Reads chunks and hands them to a writer that sends each one when its
        time has come: reading never waits for the delay of earlier chunks."""
        queue = asyncio.Queue()
        sender = asyncio.ensure_future(self._send(queue, writer))
        try:
            while True:
                chunk = await reader.read(65536)
                queue.put_nowait((time.monotonic() + self.delay, chunk))
                if not chunk:
                    break
        except (ConnectionError, OSError):
            queue.put_nowait((time.monotonic() + self.delay, b""))
        await sender

    async def _send(self, queue, writer):
        try:
            while True:
                due, chunk = await queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not chunk:
                    if writer.can_write_eof():
                        writer.write_eof()
                    else:
                        writer.close()
                    return
                writer.write(chunk)
                await writer.drain()
        except (ConnectionError, OSError):
            writer.close()
