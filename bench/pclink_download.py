#!/usr/bin/env python3
"""Download of a 50 MB measurement over the PC link, beside a plain socket copy of the same bytes.

Starts the program offscreen on a fresh device root that holds a 50 MB measurement file, then
downloads it as the PC program does (command 2, command 9, telegrams 16 and 17) over TCP on
127.0.0.1, reading every telegram and joining the payload. The reference sends the same file
from a plain listening socket in this process (sendfile) to the same reading loop, without
telegrams. Each side runs several times; the best run counts. Reported: MB/s of both and the
link's share of the plain copy (goal: at least 50 %).

    python3 bench/pclink_download.py [BUILD_DIR] [RUNS]
"""
import os
import socket
import struct
import sys
import threading
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.argv[1:] = [BUILD]  # the harness takes the build folder from here
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "pclink"))
from test_startup import Program  # noqa: E402
from test_pclink import Pc, free_port, reply, telegram  # noqa: E402

# One short run of the tests (bench/CMakeLists.txt): the goal is shown, not judged, and the file
# is small. A PC that leaves what reached its own receive buffer unread for seconds counts as
# silent (docs/pclink.md): on a loaded test machine this reader can be that slow with 50 MB.
ONCE = bool(os.environ.get("QOVII_BENCH_ONCE"))
SIZE = (4 if ONCE else 50) * 1000 * 1000
NAME = "Gross.dwco"
FILE = "mnt/mntuser/data/Measurements/" + NAME
GOAL = 0.5


def receive(sock, size):
    """Reads exactly size bytes into one buffer."""
    buffer = bytearray(size)
    view = memoryview(buffer)
    got = 0
    while got < size:
        n = sock.recv_into(view[got:], size - got)
        if n == 0:
            raise EOFError("closed after %d of %d bytes" % (got, size))
        got += n
    return buffer


def link_download(pc):
    """The file through command 9: telegram 16 with the size, then 17s; returns (seconds, bytes).
    Timed: the request, receiving and walking the telegrams; the joined copy for the check is
    made afterwards (a PC writes each payload where it belongs, as the plain copy would)."""
    telegrams = 1 + -(-(SIZE - 4092) // 4096)
    wire = SIZE + 4 + 4 * telegrams
    start = time.perf_counter()
    pc.send(telegram(9, b"SDC:MES:x:" + NAME.encode()))
    raw = receive(pc.sock, wire)
    spans = []
    offset = 0
    while offset < wire:
        code, length = struct.unpack_from("<HH", raw, offset)
        if offset == 0:
            assert code == 16 and struct.unpack_from("<I", raw, 4)[0] == SIZE, code
            spans.append((8, 4 + length))
        else:
            assert code == 17, code
            spans.append((offset + 4, offset + 4 + length))
        offset += 4 + length
    seconds = time.perf_counter() - start
    view = memoryview(raw)
    return seconds, b"".join(view[a:b] for a, b in spans)


def plain_copy(path):
    """The same bytes from a plain socket (sendfile) to the same reading loop."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)

    def serve():
        conn, _ = server.accept()
        with conn, open(path, "rb") as f:
            conn.sendfile(f)

    thread = threading.Thread(target=serve)
    thread.start()
    client = socket.create_connection(server.getsockname())
    start = time.perf_counter()
    data = receive(client, SIZE)
    seconds = time.perf_counter() - start
    client.close()
    thread.join()
    server.close()
    return seconds, data


def main():
    content = os.urandom(SIZE)

    def prepare(root):
        full = os.path.join(root, FILE)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)

    port = free_port()
    program = Program({"QOVII_PCLINK_PORT": str(port)}, prepare=prepare)
    try:
        pc = Pc(port)
        pc.send(telegram(2))
        assert pc.read_exactly(8) == reply(0xC006)
        link = []
        plain = []
        for _ in range(RUNS):
            seconds, data = link_download(pc)
            assert data == content, "the download differs from the file"
            link.append(seconds)
            pc.send(telegram(20))  # keeps the link from the inactivity drop
            assert pc.read_exactly(8) == reply(0xC006)
            seconds, data = plain_copy(os.path.join(program.root, FILE))
            assert data == content
            plain.append(seconds)
        pc.close()
    finally:
        program.close()
    mb = SIZE / 1e6
    best_link, best_plain = min(link), min(plain)
    print("runs: %d, file: %d MB" % (RUNS, mb))
    print("PC link download: %.3f s best (%.0f MB/s); runs %s" % (
        best_link, mb / best_link, " ".join("%.3f" % s for s in link)))
    print("plain socket copy: %.3f s best (%.0f MB/s); runs %s" % (
        best_plain, mb / best_plain, " ".join("%.3f" % s for s in plain)))
    ratio = best_plain / best_link
    print("link / plain: %.0f %% (goal at least %.0f %%): %s" % (
        100 * ratio, 100 * GOAL,
        "not judged (one short run)" if ONCE else "met" if ratio >= GOAL else "NOT met"))
    return 0 if ratio >= GOAL or ONCE else 1


if __name__ == "__main__":
    sys.exit(main())
