#!/usr/bin/env python3
"""A small RFB 3.3 viewer for the remote-view tests.

Usage: rfbpeer.py PORT PASSWORD SCRIPT OUTDIR

SCRIPT is a JSON list of steps run in order; what the viewer saw is printed as one JSON object
on standard output. Rectangle data is written to OUTDIR (rect-N.bin for Raw pixels, rect-N.jpg
for Tight JPEG data). The authentication response is computed with the openssl command-line
tool (DES-ECB under the password's bit-reversed key).
"""
import json
import os
import socket
import struct
import subprocess
import sys
import time

TIMEOUT = 30.0


class Closed(Exception):
    pass


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise Closed("closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


def des_key(password):
    key = bytearray(8)
    for i, b in enumerate(password[:8]):
        key[i] = int("{:08b}".format(b)[::-1], 2)
    return bytes(key)


def openssl_des_ecb(key, data):
    out = subprocess.run(
        ["openssl", "enc", "-des-ecb", "-nopad", "-K", key.hex(),
         "-provider", "legacy", "-provider", "default"],
        input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True, timeout=TIMEOUT)
    return out.stdout


class Viewer:
    def __init__(self, port, password, outdir):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.password = password
        self.outdir = outdir
        self.bpp = 32
        self.rects = 0
        self.log = []

    def handshake(self, step):
        rec = {"op": "handshake"}
        rec["version"] = recv_exact(self.sock, 12).decode("latin-1")
        self.sock.sendall(step.get("version", "RFB 003.003\n").encode("latin-1"))
        rec["security"] = struct.unpack(">I", recv_exact(self.sock, 4))[0]
        challenge = recv_exact(self.sock, 16)
        password = step.get("password", self.password).encode("latin-1")
        response = openssl_des_ecb(des_key(password), challenge)
        rec["challenge"] = challenge.hex()
        rec["response"] = response.hex()
        self.sock.sendall(response)
        rec["result"] = struct.unpack(">I", recv_exact(self.sock, 4))[0]
        if rec["result"] == 0:
            self.sock.sendall(b"\x01")
            head = recv_exact(self.sock, 24)
            name_len = struct.unpack(">I", head[20:24])[0]
            name = recv_exact(self.sock, name_len)
            rec["serverInit"] = (head + name).hex()
            rec["width"], rec["height"] = struct.unpack(">HH", head[:4])
            rec["name"] = name.decode("latin-1")
        return rec

    def pixelformat(self, step):
        mr, mg, mb = step["max"]
        sr, sg, sb = step["shift"]
        body = struct.pack(">BBBBHHHBBB3x", step["bpp"], step["depth"], step["bigEndian"],
                           step.get("trueColour", 1), mr, mg, mb, sr, sg, sb)
        self.sock.sendall(b"\x00\x00\x00\x00" + body)
        self.bpp = step["bpp"]

    def encodings(self, step):
        lst = step["list"]
        self.sock.sendall(struct.pack(">BxH", 2, len(lst)) + b"".join(struct.pack(">i", e) for e in lst))

    def request(self, step):
        x, y, w, h = step.get("rect", [0, 0, 0xFFFF, 0xFFFF])
        self.sock.sendall(struct.pack(">BBHHHH", 3, step.get("incremental", 0), x, y, w, h))

    def read_compact_length(self):
        length = 0
        for i in range(3):
            b = recv_exact(self.sock, 1)[0]
            if i < 2:
                length |= (b & 0x7F) << (7 * i)
                if not b & 0x80:
                    return length
            else:
                length |= b << 14
        return length

    def update(self, step):
        msg_type, _, count = struct.unpack(">BBH", recv_exact(self.sock, 4))
        rec = {"op": "update", "type": msg_type, "rects": [], "time": time.monotonic()}
        for _ in range(count):
            x, y, w, h, enc = struct.unpack(">HHHHi", recv_exact(self.sock, 12))
            r = {"x": x, "y": y, "w": w, "h": h, "encoding": enc}
            if enc == 0:
                data = recv_exact(self.sock, w * h * self.bpp // 8)
                r["file"] = self.save(data, "bin")
            elif enc == 7:
                r["control"] = recv_exact(self.sock, 1)[0]
                length = self.read_compact_length()
                r["length"] = length
                r["file"] = self.save(recv_exact(self.sock, length), "jpg")
            rec["rects"].append(r)
        return rec

    def poll(self, step):
        """Asks for whole Raw frames (32 bits, the server's format) until the pixel at x, y has
        the colour rgb (each channel within 40) or, with "differs", until the frame differs from
        the file of rectangle number "differs" in more than the share "share" (0.1) of its pixels."""
        end = time.monotonic() + step.get("timeout", TIMEOUT)
        reference = None
        if "differs" in step:
            with open(os.path.join(self.outdir, "rect-%d.bin" % step["differs"]), "rb") as f:
                reference = f.read()
        polls = 0
        while time.monotonic() < end:
            self.request({"incremental": 0})
            rec = self.update({})
            polls += 1
            rect = [r for r in rec["rects"] if r["encoding"] == 0]
            if not rect:
                continue
            with open(rect[0]["file"], "rb") as f:
                data = f.read()
            if reference is not None:
                changed = sum(1 for a, b in zip(data[::4], reference[::4]) if a != b)
                if changed > step.get("share", 0.1) * (len(data) // 4):
                    return dict(rec, op="poll", polls=polls)
            else:
                i = (step["y"] * rect[0]["w"] + step["x"]) * 4
                b, g, r = data[i], data[i + 1], data[i + 2]
                if all(abs(a - e) <= 40 for a, e in zip((r, g, b), step["rgb"])):
                    return dict(rec, op="poll", polls=polls)
            time.sleep(0.05)
        raise TimeoutError("poll: no matching frame after %d frames" % polls)

    def save(self, data, ext):
        path = os.path.join(self.outdir, "rect-%d.%s" % (self.rects, ext))
        self.rects += 1
        with open(path, "wb") as f:
            f.write(data)
        return path

    def sleep(self, step):
        """Stays connected and silent for "seconds"."""
        time.sleep(step["seconds"])

    def pointer(self, step):
        self.sock.sendall(struct.pack(">BBHH", 5, step["mask"], step["x"], step["y"]))

    def key(self, step):
        self.sock.sendall(struct.pack(">BBxxI", 4, step["down"], step["keysym"]))

    def cuttext(self, step):
        text = step["text"].encode("latin-1")
        self.sock.sendall(struct.pack(">BxxxI", 6, len(text)) + text)

    def expect_closed(self, step):
        try:
            while self.sock.recv(4096):
                pass
            return {"op": "expect_closed", "closed": True}
        except socket.timeout:
            return {"op": "expect_closed", "closed": False}
        except ConnectionResetError:
            return {"op": "expect_closed", "closed": True}

    def run(self, script):
        for step in script:
            rec = getattr(self, step["op"])(step)
            if rec is not None:
                self.log.append(rec)
        return self.log


def main():
    port, password, script, outdir = int(sys.argv[1]), sys.argv[2], json.loads(sys.argv[3]), sys.argv[4]
    viewer = Viewer(port, password, outdir)
    out = {"ok": True}
    try:
        out["steps"] = viewer.run(script)
    except Exception as e:  # report what was seen so far
        out = {"ok": False, "error": "%s: %s" % (type(e).__name__, e), "steps": viewer.log}
    print(json.dumps(out))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
