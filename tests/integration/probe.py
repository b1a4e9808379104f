"""Drives the probe build of the page from a test: a WebSocket control server
on 127.0.0.1 (port QUORVELLE_PROBE_PORT, 27391 unless set) that the page connects to. Actions go through the page's
real binding modules; shell events the page listens to come back."""

import base64
import errno
import hashlib
import json
import socket
import struct
import sys
import threading
import os
import time

PROBE_PORT = int(os.environ.get("QUORVELLE_PROBE_PORT", "27391"))
_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
# The port is fixed at build time. Its default lies below the range the system hands out to
# outgoing connections, but a port set by hand may not: any program's connection that got it as
# its own end, open or closed and lingering in TIME_WAIT for a minute, keeps a listener off it even
# with SO_REUSEADDR; such a holder goes away by itself, so the probe waits for the port this long
# before it gives up.
BIND_PATIENCE = 150.0


class ProbeError(Exception):
    pass


class Probe:
    """One page at a time; use as a context manager around the program's life."""

    def __init__(self, port=PROBE_PORT, patience=BIND_PATIENCE):
        self._server = self._listen(port, patience)
        self._server.settimeout(0.2)
        self._lock = threading.Condition()
        self._conn = None
        self._answers = {}
        self._events = []
        self._hello = None
        self._next_id = 1
        self._closed = False
        self._thread = threading.Thread(target=self._accept_loop, daemon=True)
        self._thread.start()

    @staticmethod
    def _listen(port, patience):
        """A listening socket on the port, once no other socket holds it (see BIND_PATIENCE)."""
        deadline = time.monotonic() + patience
        told = False
        while True:
            server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                server.bind(("127.0.0.1", port))
                server.listen(4)
                return server
            except OSError as error:
                server.close()
                if error.errno != errno.EADDRINUSE:
                    raise
                if time.monotonic() >= deadline:
                    raise ProbeError(f"port {port} stayed in use for {patience:g} s") from error
                if not told:
                    print(f"probe: port {port} is held by another socket; waiting for it", file=sys.stderr)
                    told = True
                time.sleep(0.25)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._closed = True
        # Wake the accept loop and let it end before the port is given back.
        try:
            self._server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._thread.join(2.0)
        try:
            self._server.close()
        except OSError:
            pass
        with self._lock:
            if self._conn is not None:
                try:
                    self._conn.close()
                except OSError:
                    pass

    # -- page side ---------------------------------------------------------

    def wait_connected(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        with self._lock:
            while self._hello is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProbeError("the page never connected to the probe")
                self._lock.wait(left)
            return self._hello

    def request(self, action, timeout=20.0, **fields):
        self.wait_connected(timeout)
        with self._lock:
            ident = self._next_id
            self._next_id += 1
            conn = self._conn
        self._send(conn, json.dumps({"id": ident, "action": action, **fields}))
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._answers:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProbeError(f"no answer to {action} {fields}")
                self._lock.wait(left)
            return self._answers.pop(ident)

    def invoke(self, cmd, args=None, timeout=20.0):
        """The page's invoke(cmd, args): {'ok': True, 'value': ...} or {'ok': False, 'error': text}."""
        return self.request("invoke", timeout=timeout, cmd=cmd, args=args or {})

    def listen(self, event):
        answer = self.request("listen", event=event)
        if not answer.get("ok"):
            raise ProbeError(f"listen {event} failed: {answer}")

    def raw(self, message):
        return self.request("raw", message=message)

    def events(self, name=None):
        with self._lock:
            return [e for e in self._events if name is None or e["event"] == name]

    def wait_event(self, name, count=1, timeout=30.0):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = [e for e in self._events if e["event"] == name]
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProbeError(f"event {name} did not arrive ({len(found)} of {count})")
                self._lock.wait(left)

    # -- plumbing ------------------------------------------------------------

    def _accept_loop(self):
        while not self._closed:
            try:
                conn, _ = self._server.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(None)
            try:
                self._handshake(conn)
            except (OSError, ProbeError):
                conn.close()
                continue
            with self._lock:
                self._conn = conn
                self._lock.notify_all()
            threading.Thread(target=self._read_loop, args=(conn,), daemon=True).start()

    def _handshake(self, conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                raise ProbeError("closed during handshake")
            data += chunk
        key = None
        for line in data.decode("latin-1").split("\r\n"):
            if line.lower().startswith("sec-websocket-key:"):
                key = line.split(":", 1)[1].strip()
        if key is None:
            raise ProbeError("not a WebSocket request")
        accept = base64.b64encode(hashlib.sha1((key + _GUID).encode()).digest()).decode()
        conn.sendall(
            (
                "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                f"Sec-WebSocket-Accept: {accept}\r\n\r\n"
            ).encode()
        )

    def _read_exact(self, conn, size):
        data = b""
        while len(data) < size:
            chunk = conn.recv(size - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def _read_loop(self, conn):
        try:
            while True:
                head = self._read_exact(conn, 2)
                opcode = head[0] & 0x0F
                length = head[1] & 0x7F
                if length == 126:
                    length = struct.unpack(">H", self._read_exact(conn, 2))[0]
                elif length == 127:
                    length = struct.unpack(">Q", self._read_exact(conn, 8))[0]
                mask = self._read_exact(conn, 4) if head[1] & 0x80 else b"\0\0\0\0"
                payload = bytearray(self._read_exact(conn, length))
                for i in range(len(payload)):
                    payload[i] ^= mask[i % 4]
                if opcode == 8:
                    return
                if opcode != 1:
                    continue
                message = json.loads(payload.decode())
                with self._lock:
                    if "hello" in message:
                        self._hello = message
                    elif "event" in message:
                        self._events.append(message)
                    elif "id" in message:
                        self._answers[message["id"]] = message
                    self._lock.notify_all()
        except (OSError, ValueError):
            return

    def _send(self, conn, text):
        data = text.encode()
        head = bytearray([0x81])
        if len(data) < 126:
            head.append(len(data))
        elif len(data) < 65536:
            head.append(126)
            head += struct.pack(">H", len(data))
        else:
            head.append(127)
            head += struct.pack(">Q", len(data))
        with self._lock:
            conn.sendall(bytes(head) + data)
