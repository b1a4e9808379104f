#!/usr/bin/python3
"""A stand-in network for a program under test, to see what it reaches for.

Run inside a fresh network and mount namespace (`unshare --net --mount`, as root):
it brings the namespace's loopback up, points the namespace's resolver at itself
(a bind mount over /etc/resolv.conf), and then runs the command given after `--`.
In that namespace every host name (or, with `--answer DOMAIN`, every name in the
given domains; others are unknown) resolves to 127.0.0.1 through a stand-in DNS
server on port 53 that writes down each query, and TCP listeners on ports 80 and
443 write down each connection (and, on 80, each request); nothing leaves the
machine. The program's own servers stay outside: each `--forward PORT=SOCKET`
carries connections to 127.0.0.1:PORT in the namespace to a Unix socket that the
test serves from outside (a socket path is the same in both namespaces).

The log (`--log`) gets one line per event, written at once:
  dns <name> <type>        a query for <name>
  tcp <port>               a connection accepted on 80 or 443
  http <host> <path>       a request on port 80
Answers on port 80 are a 1×1 GIF for any path under /img/ and an empty page otherwise.
Counting lookups this way sees what the engine's resolver does; a resolver rule
in the engine would hide the lookups it replaces.
"""

import argparse
import base64
import ctypes
import os
import signal
import socket
import socketserver
import struct
import subprocess
import tempfile
import threading

PR_SET_PDEATHSIG = 1
GIF = base64.b64decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")


class Log:
    def __init__(self, path):
        self._file = open(path, "a", buffering=1, encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, *words):
        with self._lock:
            self._file.write(" ".join(str(word) for word in words) + "\n")


def query_name(packet: bytes) -> tuple[str, int, int]:
    """The first question of a DNS query: name, type and where the question ends."""
    labels, offset = [], 12
    while offset < len(packet):
        length = packet[offset]
        offset += 1
        if length == 0:
            break
        labels.append(packet[offset : offset + length].decode("ascii", "replace"))
        offset += length
    qtype = struct.unpack("!H", packet[offset : offset + 2])[0] if offset + 2 <= len(packet) else 0
    return ".".join(labels).lower(), qtype, offset + 4


# Names the resolver answers; every other name is answered as unknown (but still
# written down), so that the program's own background traffic connects nowhere and
# every connection seen belongs to a name answered here. Empty: every name.
ANSWERED: list[str] = []


def answers_for(name: str) -> bool:
    return not ANSWERED or any(name == domain or name.endswith("." + domain) for domain in ANSWERED)


def dns_answer(packet: bytes, log: Log) -> bytes | None:
    if len(packet) < 12:
        return None
    name, qtype, end = query_name(packet)
    log.write("dns", name or ".", qtype)
    identity = packet[:2]
    question = packet[12:end]
    answers = b""
    count = 0
    known = answers_for(name)
    if qtype == 1 and known:  # A: the loopback address
        answers = b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 5, 4) + socket.inet_aton("127.0.0.1")
        count = 1
    # A response, recursion desired and available; no error, or no such name.
    flags = 0x8180 if known else 0x8183
    return identity + struct.pack("!HHHHH", flags, 1, count, 0, 0) + question + answers


def serve_dns(log: Log):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 53))

    def answer_udp():
        while True:
            packet, peer = udp.recvfrom(4096)
            reply = dns_answer(packet, log)
            if reply is not None:
                udp.sendto(reply, peer)

    class TcpDns(socketserver.BaseRequestHandler):
        def handle(self):
            header = self.request.recv(2)
            if len(header) < 2:
                return
            wanted = struct.unpack("!H", header)[0]
            packet = b""
            while len(packet) < wanted:
                chunk = self.request.recv(wanted - len(packet))
                if not chunk:
                    return
                packet += chunk
            reply = dns_answer(packet, log)
            if reply is not None:
                self.request.sendall(struct.pack("!H", len(reply)) + reply)

    threading.Thread(target=answer_udp, daemon=True).start()
    serve_tcp(53, TcpDns)


class Threaded(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve_tcp(port, handler):
    server = Threaded(("127.0.0.1", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def web_handler(log: Log, port: int):
    class Web(socketserver.BaseRequestHandler):
        def handle(self):
            log.write("tcp", port)
            if port != 80:
                return
            self.request.settimeout(10)
            data = b""
            try:
                while b"\r\n\r\n" not in data and len(data) < 65536:
                    chunk = self.request.recv(4096)
                    if not chunk:
                        return
                    data += chunk
            except OSError:
                return
            lines = data.decode("latin-1").split("\r\n")
            path = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else ""
            host = next((line.split(":", 1)[1].strip() for line in lines[1:] if line.lower().startswith("host:")), "")
            log.write("http", host.lower(), path)
            body, kind = (GIF, "image/gif") if path.startswith("/img/") else (b"", "text/html")
            head = f"HTTP/1.1 200 OK\r\nContent-Type: {kind}\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n"
            try:
                self.request.sendall(head.encode("ascii") + body)
            except OSError:
                pass

    return Web


def forward_handler(socket_path: str):
    class Forward(socketserver.BaseRequestHandler):
        def handle(self):
            outside = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                outside.connect(socket_path)
            except OSError:
                return
            back = threading.Thread(target=_pump, args=(outside, self.request), daemon=True)
            back.start()
            _pump(self.request, outside)
            back.join()
            outside.close()

    return Forward


def _pump(source, target):
    try:
        while True:
            chunk = source.recv(65536)
            if not chunk:
                break
            target.sendall(chunk)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def main():
    # A driver's pipes (descriptors 3 and 4) belong to the program alone; they are
    # found before this script opens anything of its own.
    inherited = []
    for fd in (3, 4):
        try:
            os.fstat(fd)
            inherited.append(fd)
        except OSError:
            pass
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--forward", action="append", default=[], metavar="PORT=SOCKET")
    parser.add_argument("--answer", action="append", default=[], metavar="DOMAIN",
                        help="answer only names in these domains (all names when none is given)")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command to run")
    ANSWERED.extend(domain.lower().strip(".") for domain in args.answer)

    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    resolv = tempfile.NamedTemporaryFile("w", prefix="lookout-resolv-", delete=False)
    resolv.write("nameserver 127.0.0.1\noptions attempts:1 timeout:1\n")
    resolv.close()
    subprocess.run(["mount", "--bind", resolv.name, "/etc/resolv.conf"], check=True)
    os.unlink(resolv.name)

    # The program keeps this process (its id, its descriptors, such as a driver's pipes);
    # the stand-in network is served by a child that ends with it.
    ready_read, ready_write = os.pipe()
    if os.fork() == 0:
        os.close(ready_read)
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        for fd in inherited:
            os.close(fd)
        log = Log(args.log)
        serve_dns(log)
        for port in (80, 443):
            serve_tcp(port, web_handler(log, port))
        for entry in args.forward:
            port, _, path = entry.partition("=")
            serve_tcp(int(port), forward_handler(path))
        os.write(ready_write, b"1")
        os.close(ready_write)
        while True:
            signal.pause()
    os.close(ready_write)
    os.read(ready_read, 1)
    os.close(ready_read)
    os.execvp(command[0], command)


if __name__ == "__main__":
    main()
