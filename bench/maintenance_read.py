#!/usr/bin/env python3
"""Read of a 20 MB file over the maintenance websocket, beside a minimal websocket server of the
same requests in this process.

Starts the program offscreen on a fresh device root whose maintenance folder holds a 20 MB random
file, then reads it as the service software does: open (10), reads (14) of 65512 bytes, the most
one reply carries, one after the other, close (12). WINDOW reads are kept in flight (8 by
default: the server takes up to 8 requests in flight, and a client that sends more is only held
back by its own connection); each reply's fragment is put where it belongs as it comes, and the
bytes are checked after the run. The reference is a minimal websocket server on 127.0.0.1 in this
process that answers the same requests from the file in memory, to the same client code, with
the same fragments and the same window; neither side compresses (the program offers no
compression). Both sides run several times, by turns; the best run counts. Reported: MB/s of
both and the program's share of the reference (no goal).

    python3 bench/maintenance_read.py [BUILD_DIR] [RUNS] [WINDOW]
"""
import asyncio
import os
import sys
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
WINDOW = int(sys.argv[3]) if len(sys.argv) > 3 else 8
# The harness takes the build folder from here (and a run under the system interpreter all of it).
sys.argv[1:] = [BUILD, str(RUNS), str(WINDOW)]
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "maintenance"))
from test_startup import Program, free_port  # noqa: E402
from test_maintenance_server import PROTOCOL, connect_client  # noqa: E402
from test_maintenance_service import FOLDER, MAX_FRAGMENT  # noqa: E402
import cbor2  # noqa: E402
import websockets  # noqa: E402

SIZE = 20 * 1000 * 1000
NAME = "readout.dat"  # names holding "bin" are refused
# No compression: the program's server has none, the reference must not have it either.
OPTIONS = {"compression": None, "max_size": 2 ** 20}


async def read_file(ws, size):
    """Opens NAME, reads it in fragments with WINDOW reads in flight, closes it; returns
    (seconds, content)."""
    start = time.perf_counter()
    await ws.send(cbor2.dumps([10, NAME]))
    reply = cbor2.loads(await ws.recv())
    assert reply[0] == 11 and reply[2] == size, reply
    handle = reply[1]
    content = bytearray(size)
    sent = 0       # offset of the next read to send
    expected = 0   # offset of the next reply: replies come in the order sent
    in_flight = 0
    while expected < size:
        while in_flight < WINDOW and sent < size:
            length = min(MAX_FRAGMENT, size - sent)
            await ws.send(cbor2.dumps([14, handle, sent, length]))
            sent += length
            in_flight += 1
        code, got_handle, offset, data = cbor2.loads(await ws.recv())
        assert (code, got_handle, offset) == (15, handle, expected), (code, got_handle, offset)
        assert 0 < len(data) <= MAX_FRAGMENT, len(data)
        content[offset:offset + len(data)] = data
        expected += len(data)
        in_flight -= 1
    await ws.send(cbor2.dumps([12, handle]))
    assert cbor2.loads(await ws.recv()) == [13, handle]
    return time.perf_counter() - start, content


async def reference_server(content):
    """A minimal server of the same requests, one after the other in the order they came, from
    memory; returns the websockets server."""
    async def serve(ws, _path=None):
        async for message in ws:
            request = cbor2.loads(message)
            code = request[0]
            if code == 10:
                reply = [11, 0, len(content), request[1]]
            elif code == 14:
                _, handle, offset, length = request
                reply = [15, handle, offset, content[offset:offset + length]]
            elif code == 12:
                reply = [13, request[1]]
            else:
                reply = [1, 3, ["Unknown request", code]]
            await ws.send(cbor2.dumps(reply))

    return await websockets.serve(serve, "127.0.0.1", 0, subprotocols=[PROTOCOL], **OPTIONS)


def main():
    content = os.urandom(SIZE)

    def prepare(root):
        folder = os.path.join(root, FOLDER)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, NAME), "wb") as f:
            f.write(content)

    port = free_port()
    program = Program({"QOVII_MAINTENANCE_PORT": str(port)}, prepare=prepare)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    client = server = local = None
    try:
        line = program.wait_for(lambda l: l == "trace: post-GUI step done", 180)
        assert line, "\n".join(program.lines)
        client = connect_client(loop, port, **OPTIONS)
        assert client is not None, "the server accepted no client"
        server = loop.run_until_complete(reference_server(content))
        reference_port = server.sockets[0].getsockname()[1]
        local = loop.run_until_complete(websockets.connect(
            "ws://127.0.0.1:%d" % reference_port, subprotocols=[PROTOCOL], **OPTIONS))
        served = []
        plain = []
        for _ in range(RUNS):
            seconds, data = loop.run_until_complete(read_file(client.ws, SIZE))
            assert data == content, "the read differs from the file"
            served.append(seconds)
            seconds, data = loop.run_until_complete(read_file(local, SIZE))
            assert data == content
            plain.append(seconds)
    finally:
        for ws in (local, client and client.ws):
            if ws is not None:
                loop.run_until_complete(ws.close())
        if server is not None:
            server.close()
            loop.run_until_complete(server.wait_closed())
        loop.close()
        program.close()
    mb = SIZE / 1e6
    best_served, best_plain = min(served), min(plain)
    print("runs: %d, file: %d MB, reads of %d bytes, %d in flight" % (RUNS, mb, MAX_FRAGMENT, WINDOW))
    print("maintenance server: %.3f s best (%.0f MB/s); runs %s" % (
        best_served, mb / best_served, " ".join("%.3f" % s for s in served)))
    print("reference server: %.3f s best (%.0f MB/s); runs %s" % (
        best_plain, mb / best_plain, " ".join("%.3f" % s for s in plain)))
    print("program / reference: %.0f %% (no goal)" % (100 * best_plain / best_served))
    return 0


if __name__ == "__main__":
    sys.exit(main())
