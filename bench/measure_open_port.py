#!/usr/bin/env python3
"""What strangers on the open answer port cost a waiting riverlink-modem, all on loopback.

Run: bench/measure_open_port.py build-test/bin/riverlink-modem [seconds per flood, 5]

Each flood gets a modem of its own, so its peak resident memory (VmHWM of /proc/PID/status)
is that flood's alone:
  - a page call that sends pings and reads none of the pongs;
  - a raw call whose far side sends without pause and reads nothing, while the modem's port is
    not read either;
  - 200 browsers from 25 addresses asking for the page's largest file and reading none of it.
For each it prints the peak over the idle modem and the resident memory once the callers have
gone. Then, while strangers open 300 connections a second from another address and say
nothing, the friend's time from its first byte to RING on the terminal; and the modem's CPU
while 500 callers send their request heads a byte at a time.
"""
import os
import re
import select
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else sys.exit(__doc__)
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Modem:
    """A riverlink-modem waiting for calls, and its terminal."""

    def __init__(self):
        self.port = free_port()
        self.folder = tempfile.TemporaryDirectory()
        extra = ["--no-call-code"] if "--no-call-code" in self._help() else []
        self.process = subprocess.Popen(
            [PROGRAM, "--port", str(self.port), "--no-port-mapping", "--dir", self.folder.name]
            + extra, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        terminal = self.process.stdout.readline().strip()
        self.fd = os.open(terminal, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.output = b""
        self.command("ATS0=1")  # answers at the first ring

    @staticmethod
    def _help():
        return subprocess.run([PROGRAM, "--help"], capture_output=True, text=True).stdout

    def command(self, text):
        os.write(self.fd, text.encode() + b"\r")
        self.wait_for(b"OK")

    def wait_for(self, text, timeout=10.0):
        """Reads the terminal until `text` comes; the time it came, or None."""
        deadline = time.monotonic() + timeout
        while text not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self.output += os.read(self.fd, 4096)
        at = time.monotonic()
        self.output = self.output[self.output.index(text) + len(text):]
        return at

    def status(self, field):
        with open(f"/proc/{self.process.pid}/status") as status:
            return int(re.search(rf"^{field}:\s+(\d+) kB", status.read(), re.M).group(1))

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def end(self):
        self.process.terminate()
        self.process.wait()
        os.close(self.fd)
        self.folder.cleanup()


def caller(port, source="127.0.0.1", receive_buffer=None):
    connection = socket.socket()
    if receive_buffer:
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    connection.bind((source, 0))
    connection.connect(("127.0.0.1", port))
    return connection


def reset(connection):
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def frame(opcode, payload):
    """A client frame with the zero mask."""
    return bytes([0x80 | opcode, 0x80 | len(payload)]) + b"\0\0\0\0" + payload


def upgrade(port):
    host = f"127.0.0.1:{port}"
    return (f"GET /call HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
            f"Origin: http://{host}\r\n\r\n").encode()


def flood_for(connection, data, seconds):
    """Sends `data` over and over without reading, as long as the modem takes it."""
    connection.setblocking(False)
    sent, end = 0, time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            sent += connection.send(data)
        except BlockingIOError:
            select.select([], [connection], [], 0.05)
    return sent


def answered_call(modem, first):
    connection = caller(modem.port, receive_buffer=4096)
    connection.sendall(first)
    modem.wait_for(b"RING")
    modem.wait_for(b"CONNECT")
    return connection


def memory_flood(name, run):
    modem = Modem()
    idle = modem.status("VmRSS")
    detail = run(modem)
    time.sleep(1)  # the modem notices the callers going
    peak, after = modem.status("VmHWM"), modem.status("VmRSS")
    modem.end()
    print(f"{name}: peak {peak - idle} kB over the idle {idle} kB, "
          f"{after - idle} kB held after the callers left ({detail})")


def ping_flood(modem):
    page = answered_call(modem, upgrade(modem.port) + frame(0x2, b"\r"))
    sent = flood_for(page, frame(0x9, b"p" * 125) * 512, SECONDS)
    reset(page)
    return f"{sent >> 20} MB of pings sent"


def data_flood(modem):
    far = answered_call(modem, b"\r")
    sent = flood_for(far, b"x" * 65536, SECONDS)
    reset(far)
    return f"{sent >> 20} MB sent"


def download_flood(modem):
    browsers = []
    for i in range(200):
        browser = caller(modem.port, f"127.0.0.{2 + i % 25}", receive_buffer=4096)
        browser.sendall(b"GET /riverlink.wasm HTTP/1.1\r\nHost: h\r\n\r\n")
        browsers.append(browser)
    time.sleep(SECONDS)
    for browser in browsers:
        reset(browser)
    return "200 browsers"


def friend_during_flood():
    modem = Modem()
    stop = threading.Event()
    held = []

    def strangers():
        while not stop.is_set():
            start = time.monotonic()
            for _ in range(30):
                try:
                    held.append(caller(modem.port, "127.0.0.2"))
                except OSError:
                    pass
            time.sleep(max(0.0, 0.1 - (time.monotonic() - start)))
            while len(held) > 2000:
                held.pop(0).close()

    flood = threading.Thread(target=strangers)
    flood.start()
    time.sleep(1)
    times = []
    for _ in range(5):
        friend = caller(modem.port)
        start = time.monotonic()
        friend.sendall(b"\r")
        rang = modem.wait_for(b"RING")
        times.append(None if rang is None else (rang - start) * 1000)
        modem.wait_for(b"CONNECT")
        reset(friend)
        modem.wait_for(b"NO CARRIER")
    stop.set()
    flood.join()
    for connection in held:
        connection.close()
    modem.end()
    heard = sorted(t for t in times if t is not None)
    median = f"{heard[len(heard) // 2]:.1f}" if heard else "-"
    worst = f"{heard[-1]:.1f}" if heard else "-"
    print(f"friend's first byte to RING, 300 connections a second: median {median} ms, "
          f"max {worst} ms, heard {len(heard)} of {len(times)}")


def slow_heads():
    modem = Modem()
    head = b"GET /index.html HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n"
    callers = [caller(modem.port, f"127.0.0.{2 + i % 100}") for i in range(500)]
    # A byte from every caller every 100 ms: the whole head in about 5 s, within the patience.
    start_cpu, start = modem.cpu_seconds(), time.monotonic()
    for byte in range(len(head)):
        tick = time.monotonic()
        for connection in callers:
            try:
                connection.send(head[byte:byte + 1])
            except OSError:
                pass
        time.sleep(max(0.0, 0.1 - (time.monotonic() - tick)))
    cpu = (modem.cpu_seconds() - start_cpu) / (time.monotonic() - start) * 100
    for connection in callers:
        connection.close()
    modem.end()
    print(f"CPU during 500 heads sent a byte at a time: {cpu:.1f} % of a core")


memory_flood("a ping flood", ping_flood)
memory_flood("an unread data flood", data_flood)
memory_flood("200 unread page downloads", download_flood)
friend_during_flood()
slow_heads()
