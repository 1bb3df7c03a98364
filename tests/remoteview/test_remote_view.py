#!/usr/bin/env python3
"""The running program's remote view under Xvfb with OpenGL: TigerVNC's viewer shows the main
screen through the port and password the environment names, the small Python viewer taps the
channel view's menu key and the next pictures (its own and the real viewer's) show the main
menu. Offscreen, without OpenGL, the program says that it cannot serve and opens no port."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import BUILD, TIME_SCALE, Program, free_port  # noqa: E402

QML = os.path.join(HERE, "remote_view.qml")
PEER = os.path.join(HERE, "rfbpeer.py")
PASSWORD = "e2e-view"
SCREENS = os.path.join(BUILD, "screens")
SAME = 12.0  # per cent of pixels that may differ in two pictures of one screen




def rgb(path, crop=None):
    """The picture's pixels as RGB bytes, through ImageMagick; crop is (x, y), 800x480 there."""
    args = ["convert", path]
    if crop:
        args += ["-crop", "800x480+%d+%d" % crop, "+repage"]
    return subprocess.run(args + ["-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True,
                          timeout=60).stdout


def difference(a, b):
    """The share of pixels (in percent) whose colour differs clearly: the live readings change
    a few per cent of the screen between two pictures, another page most of it."""
    if len(a) != len(b) or not a:
        return 100.0
    pixels = range(0, len(a), 3 * 5)  # every fifth pixel is plenty and keeps it quick
    differ = sum(1 for i in pixels if max(abs(a[i + k] - b[i + k]) for k in range(3)) > 48)
    return 100.0 * differ / len(pixels)


def raw_to_rgb(data):
    # The server's pixel format: 32-bit little-endian 0xffRRGGBB words.
    out = bytearray()
    for i in range(0, len(data), 4):
        out += bytes((data[i + 2], data[i + 1], data[i]))
    return bytes(out)


class Xvfb:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(w,),
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("convert"), "needs Xvfb and ImageMagick")
class RemoteViewTest(unittest.TestCase):
    def test_viewer_sees_and_operates_the_live_screen(self):
        port = free_port()
        display = Xvfb()
        p = Program({"QOVII_TEST_QML": QML, "QOVII_REMOTE_VIEW": "1", "QVNC_GL_PORT": str(port),
                     "QVNC_GL_PASSWORD": PASSWORD, "QT_QPA_PLATFORM": "xcb", "QT_QUICK_BACKEND": None,
                     "DISPLAY": display.display, "LIBGL_ALWAYS_SOFTWARE": "1"})
        viewer = viewer_display = None
        out = tempfile.TemporaryDirectory(prefix="qovii-remote-")
        try:
            # Any outcome ends the wait: a port taken meanwhile by another test's program (0) or
            # no OpenGL says so at once.
            served = p.wait_for(lambda l: l.startswith("trace: remote view port ")
                                or l == "trace: remote view unavailable", 60)
            if served is None:
                self.fail(p.said() + "\nthe GUI thread:\n" + p.gui_stack())
            self.assertEqual(served, "trace: remote view port %d" % port, p.said())
            line = p.wait_for(lambda l: l.startswith("trace: test-qml menu key at "), 90)
            self.assertIsNotNone(line, p.said())
            x, y = (int(v) for v in line.split()[-2:])
            main = rgb(os.path.join(p.root, "run/remote/main.png"))
            self.assertEqual(len(main), 800 * 480 * 3)

            # The real viewer, on a display of its own.
            viewer_display = Xvfb()
            passwd = os.path.join(out.name, "passwd")
            subprocess.run(["openssl", "enc", "-des-ecb", "-nopad", "-K", "e84ad660c4721ae0",
                            "-provider", "legacy", "-provider", "default", "-out", passwd],
                           input=PASSWORD.encode()[:8].ljust(8, b"\0"), check=True, timeout=60)
            env = dict(os.environ, DISPLAY=viewer_display.display, HOME=out.name)
            # What the viewer says (connection, authentication, errors) goes with a failure. It
            # shares the file's offset with the viewer: appending keeps a look from moving its writes.
            self.viewer_log = open(os.path.join(out.name, "viewer.log"), "a+")
            viewer = subprocess.Popen(["vncviewer", "-passwd", passwd, "-geometry", "+0+0",
                                       "-AutoSelect=0", "-PreferredEncoding", "Raw",
                                       "-RemoteResize=0", "-Shared", "127.0.0.1::%d" % port],
                                      env=env, stdout=self.viewer_log, stderr=subprocess.STDOUT)
            self.viewer = viewer
            self.assertLess(self.capture_until(env, main, "remote-view-main"), SAME, self.viewer_said())

            # The scripted viewer taps the menu key; its next picture shows another screen.
            script = [{"op": "handshake"}, {"op": "encodings", "list": [0]}, {"op": "request"},
                      {"op": "update"}, {"op": "pointer", "mask": 1, "x": x, "y": y},
                      {"op": "pointer", "mask": 0, "x": x, "y": y}, {"op": "poll", "differs": 0, "share": 0.3}]
            result = json.loads(subprocess.run(
                ["python3", PEER, str(port), PASSWORD, json.dumps(script), out.name],
                stdout=subprocess.PIPE, timeout=120).stdout)
            self.assertTrue(result["ok"], result)
            self.assertEqual((result["steps"][0]["width"], result["steps"][0]["height"]), (800, 480))
            line = p.wait_for(lambda l: l.startswith("trace: test-qml page "), 60)
            self.assertIsNotNone(line, p.said())
            self.assertTrue(line.endswith("Menu/MenuScreen.qml"), line)
            menu = rgb(os.path.join(p.root, "run/remote/menu.png"))
            # Another page: more pixels differ than between two pictures of one screen (the tiles
            # and the menu share their white ground and frame, so not most of them).
            self.assertGreater(difference(menu, main), 15.0)
            with open(result["steps"][-1]["rects"][0]["file"], "rb") as f:
                seen = raw_to_rgb(f.read())
            self.assertLess(difference(seen, menu), SAME)
            # The real viewer follows.
            self.assertLess(self.capture_until(env, menu, "remote-view-menu"), SAME, self.viewer_said())
        finally:
            if viewer:
                viewer.kill()
                viewer.wait()
                self.viewer_log.close()
            if viewer_display:
                viewer_display.close()
            p.close()
            display.close()
            out.cleanup()

    @staticmethod
    def viewer_window(env):
        """Where the viewer shows an 800x480 picture on its screen, or None."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, stdout=subprocess.PIPE,
                              text=True, timeout=60).stdout
        for line in tree.splitlines():
            words = line.split()
            if any(w.startswith("800x480+") for w in words):
                x, y = words[-1].lstrip("+").split("+")
                return int(x), int(y)
        return None

    def viewer_said(self):
        """Whether the real viewer still runs, and what it printed."""
        self.viewer_log.seek(0)
        code = self.viewer.poll()
        return "the viewer %s; it printed:\n%s" % (
            "still runs" if code is None else "ended with %d" % code, self.viewer_log.read()[-3000:])

    def capture_until(self, env, want, name, timeout=60):
        """Captures the real viewer's screen until its 800x480 window shows want (1e9 while
        there is no such window)."""
        best = 1e9
        end = time.monotonic() + timeout * TIME_SCALE
        shot = os.path.join(tempfile.gettempdir(), "qovii-%d-%s.png" % (os.getpid(), name))
        while time.monotonic() < end:
            at = self.viewer_window(env)
            subprocess.run(["import", "-window", "root", shot], env=env, timeout=60,
                           stderr=subprocess.DEVNULL)
            if at and os.path.exists(shot):
                best = difference(rgb(shot, at), want)
                if best < SAME:
                    break
            time.sleep(0.3)
        if os.path.exists(shot):
            os.makedirs(SCREENS, exist_ok=True)
            shutil.move(shot, os.path.join(SCREENS, name + ".png"))
        return best

    def test_a_taken_port_is_named(self):
        display = Xvfb()
        with socket.socket() as holder:
            holder.bind(("0.0.0.0", 0))
            holder.listen(1)
            port = holder.getsockname()[1]
            p = Program({"QOVII_REMOTE_VIEW": "1", "QVNC_GL_PORT": str(port), "QT_QPA_PLATFORM": "xcb",
                         "QT_QUICK_BACKEND": None, "DISPLAY": display.display,
                         "LIBGL_ALWAYS_SOFTWARE": "1"})
            try:
                self.assertEqual(p.wait_for(lambda l: l.startswith("trace: remote view "), 60),
                                 "trace: remote view port 0", p.said())
                self.assertIn("QOVII_Linux_App: remote view: port %d cannot be opened, the window is "
                              "not served" % port, p.error_lines())
            finally:
                p.close()
                display.close()

    def test_a_display_without_opengl_is_named(self):
        # No OpenGL on a real display: the program draws in software and says why nothing is served.
        display = Xvfb()
        p = Program({"QOVII_REMOTE_VIEW": "1", "QVNC_GL_PORT": str(free_port()), "QT_QPA_PLATFORM": "xcb",
                     "QT_QUICK_BACKEND": None, "DISPLAY": display.display,
                     "QT_XCB_GL_INTEGRATION": "none"})
        try:
            self.assertEqual(p.wait_for(lambda l: l.startswith("trace: remote view "), 60),
                             "trace: remote view unavailable", p.said())
            self.assertEqual(p.trace("scene graph "), ["software"])
            self.assertIn("QOVII_Linux_App: no OpenGL context here, the scene graph draws in software",
                          p.error_lines())
        finally:
            p.close()
            display.close()

    def test_without_opengl_nothing_is_served(self):
        port = free_port()
        p = Program({"QOVII_REMOTE_VIEW": "1", "QVNC_GL_PORT": str(port)})
        try:
            self.assertIsNotNone(p.wait_for(lambda l: l == "trace: remote view unavailable", 60),
                                 p.lines[-20:])
            self.assertTrue(any("remote view" in l and "OpenGL" in l for l in p.error_lines()))
            with socket.socket() as s:
                self.assertNotEqual(s.connect_ex(("127.0.0.1", port)), 0)
            self.assertEqual(p.trace("remote view port"), [])
        finally:
            p.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
