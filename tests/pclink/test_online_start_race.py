#!/usr/bin/env python3
"""F1 on the simulated co-processor's panel against the PC's online start (telegrams 2 then 1,
sent together) in the whole program, at gaps drawn within +-80 ms of each other. In every round
exactly one side records and the other is told: when the PC records, the user sees a message that
names the PC ("Messung nicht gestartet: Der PC zeichnet online auf" when F1 lost the race to the
start, "Tasten gesperrt: Der PC zeichnet online auf" once the screens know of the online
measurement), the message log gains its line, and the co-processor hears of no recording of the
screens; when the screens record, the PC gets 0xC003 and the co-processor hears of one recording
(state 4).

A few rounds run in the suite; QOVII_START_RACE_ROUNDS sets how many (500 by hand),
QOVII_START_RACE_SEED the draw of the gaps. It prints the tally of a run."""
import os
import random
import re
import socket
import struct
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from test_startup import HUNG, TIME_SCALE, Program, free_port  # noqa: E402
from test_front_panel import connect  # noqa: E402

QML = os.path.join(HERE, "online_start_race.qml")
ROUNDS = int(os.environ.get("QOVII_START_RACE_ROUNDS", "8"))
SEED = int(os.environ.get("QOVII_START_RACE_SEED", "7"))
GAP_MS = 80.0
NEAR_MS = 4.0
INTERVAL_MS = 100
ACK, NOT_NOW = 0xC006, 0xC003
PC_STARTED = "Messung nicht gestartet: Der PC zeichnet online auf"
KEYS_LOCKED = "Tasten gesperrt: Der PC zeichnet online auf"
# The two as the instrument shows them in its language (German or, as set up, English).
SHOWN = {PC_STARTED: PC_STARTED, "Recording not started: the PC is recording online": PC_STARTED,
         KEYS_LOCKED: KEYS_LOCKED, "Keys locked: the PC is recording online": KEYS_LOCKED}
# The message log's codes of the two (module 04, measurement).
LOGGED = {PC_STARTED: "E-04-006", KEYS_LOCKED: "I-04-008"}
STATE_FRAME = re.compile(r"^frame \d+ \d+ 06000200(0[0-9a-f]00)$")
# A bound for a word the program owes at once (the PC's answer, the F1's message); only against a
# hung program.
OWED = 30.0 * TIME_SCALE


def state_frames(control):
    """The measurement states the program sent to the co-processor so far ("0400", "0200")."""
    return [m.group(1) for m in (STATE_FRAME.match(l) for l in control.command("history")) if m]


class PcLink:
    """The PC: one TCP connection whose answers a reader thread collects in the order of the
    telegrams sent (each telegram used here is answered once); data blocks are dropped. A 20 goes
    every second, as docs/pclink.md asks ("Idle drop")."""

    def __init__(self, port):
        end = time.monotonic() + HUNG * TIME_SCALE
        while True:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                self.sock.connect(("127.0.0.1", port))
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > end:
                    raise AssertionError("the PC link did not listen")
                time.sleep(0.1)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.lock = threading.Lock()
        self.changed = threading.Condition()
        self.sent = []  # codes of the telegrams sent
        self.replies = []  # (code, value) in order
        self.closed = False
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.alive = threading.Thread(target=self.keep_alive, daemon=True)
        self.alive.start()

    def send(self, *telegrams):
        """Sends the telegrams in one write; returns the index of each one's answer."""
        with self.lock:
            first = len(self.sent)
            self.sent.extend(code for code, _ in telegrams)
            self.sock.sendall(b"".join(struct.pack("<HH", c, len(p)) + p for c, p in telegrams))
            return list(range(first, first + len(telegrams)))

    def answer(self, index):
        with self.changed:
            if not self.changed.wait_for(lambda: len(self.replies) > index or self.closed, OWED):
                raise AssertionError("no answer to telegram %d" % self.sent[index])
            if len(self.replies) <= index:
                raise AssertionError("the PC link closed before answering telegram %d" % self.sent[index])
            return self.replies[index]

    def keep_alive(self):
        while not self.closed:
            time.sleep(1.0)
            try:
                self.send((20, b""))
            except OSError:
                return

    def read_exactly(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def read(self):
        try:
            while True:
                code, length = struct.unpack("<HH", self.read_exactly(4))
                payload = self.read_exactly(length)
                if 0xC000 <= code <= 0xC006:
                    with self.changed:
                        self.replies.append((code, struct.unpack("<i", payload)[0]))
                        self.changed.notify_all()
        except OSError:
            pass
        with self.changed:
            self.closed = True
            self.changed.notify_all()

    def close(self):
        self.closed = True
        self.sock.close()


def wait_new(program, start, predicate, timeout):
    """The first line from index start on that predicate takes, waiting for it; None past timeout."""
    calls = [0]

    def from_start(line):
        calls[0] += 1
        return calls[0] > start and predicate(line)
    return program.wait_for(from_start, timeout)


def qml(text):
    return "trace: test-qml " + text


class OnlineStartRaceTest(unittest.TestCase):
    def test_f1_against_the_pcs_start(self):
        port = free_port()
        p = Program({"QOVII_TEST_QML": QML, "QOVII_PCLINK_PORT": str(port)})
        self.addCleanup(p.close)
        self.assertIsNotNone(p.wait_for(lambda l: l == qml("ready") or l.startswith(qml("error")), HUNG),
                             p.said())
        self.assertIn(qml("ready"), p.lines, p.said())
        control = connect(p, HUNG * TIME_SCALE)
        self.addCleanup(control.close)
        link = PcLink(port)
        self.addCleanup(link.close)

        draw = random.Random(SEED)
        tally = {"pc": 0, "screens": 0, PC_STARTED: 0, KEYS_LOCKED: 0}
        faults = []
        settled_from = 0
        # The states the co-processor heard of: a round's own come in with its start (the
        # screens' 4) and its end (their discard, 2); the link may hand one on after the program
        # has gone on, so a round's are counted whole at the next round's start.
        frames_from, frames_owed, owed_by = len(state_frames(control)), [], None

        def frames_since(start, expected):
            """The states sent from index start on, once as many as expected came (or OWED passed)."""
            end = time.monotonic() + OWED
            while True:
                frames = state_frames(control)[start:]
                if len(frames) >= len(expected) or time.monotonic() > end:
                    return frames
                time.sleep(0.02)

        pc_won_at, screens_won_at, boundary = [], [], None
        for round_number in range(1, ROUNDS + 2):
            # Back where a round starts after what the last one's end sent.
            idle_line = wait_new(p, settled_from, lambda l: l.startswith(qml("idle ")), HUNG)
            self.assertIsNotNone(idle_line, "round %d: the instrument did not come back\n%s" % (round_number, p.said()))
            frames = frames_since(frames_from, frames_owed)
            if frames != frames_owed:
                faults.append("%s: the co-processor got the states %s, not %s" % (owed_by, frames, frames_owed))
            frames_from += len(frames)
            if round_number > ROUNDS:
                break
            mark = len(p.lines)
            # The log keeps its newest lines only: each round reads what it added to none.
            log = os.path.join(p.root, "mnt", "mntuser", "MessageLog", "MessageLog.txt")
            if os.path.exists(log):
                os.remove(log)

            # F1 ahead of the PC by gap ms (behind it when negative): every other round anywhere
            # within the range, the others within a few ms of where the winner changed so far.
            if round_number % 2 or boundary is None:
                gap = draw.uniform(-GAP_MS, GAP_MS)
            else:
                gap = max(-GAP_MS, min(GAP_MS, draw.uniform(boundary - NEAR_MS, boundary + NEAR_MS)))
            start = struct.pack("<II", 0, INTERVAL_MS)

            def at(moment):
                while True:
                    left = moment - time.perf_counter()
                    if left <= 0:
                        return
                    time.sleep(left - 0.002 if left > 0.003 else 0)
            t0 = time.perf_counter() + 0.01
            if gap >= 0:
                at(t0)
                control.sock.sendall(b"key F1\n")
                at(t0 + gap / 1000)
                indices = link.send((2, b""), (1, start))
            else:
                at(t0)
                indices = link.send((2, b""), (1, start))
                at(t0 - gap / 1000)
                control.sock.sendall(b"key F1\n")
            self.assertEqual(control_reply(control), [])
            self.assertEqual(link.answer(indices[0]), (ACK, 0))
            pc_answer = link.answer(indices[1])
            self.assertIsNotNone(wait_new(p, mark, lambda l: l == "trace: frame 44 handled gui", OWED),
                                 "round %d: F1 not dispatched" % round_number)
            pc_records = pc_answer == (ACK, INTERVAL_MS)
            problems = []
            if pc_records:
                # The screens learn of the online measurement; F1 said why it started nothing.
                wait_new(p, mark, lambda l: l == qml("online true"), OWED)
                wait_new(p, mark, lambda l: l.startswith(qml("popup ")), OWED)
            else:
                if pc_answer != (NOT_NOW, 0):
                    problems.append("the PC was answered %s" % (pc_answer,))
                if wait_new(p, mark, lambda l: l == qml("recording"), OWED) is None:
                    problems.append("neither side records")
            lines = [l[len(qml("")):] for l in p.lines[mark:] if l.startswith(qml(""))]
            popups = [l[len("popup "):] for l in lines if l.startswith("popup ")]
            logged = p.message_log()
            screens_record = "recording" in lines
            (pc_won_at if pc_records else screens_won_at).append(gap)
            if pc_won_at and screens_won_at:
                boundary = (max(pc_won_at) + min(screens_won_at)) / 2
            if pc_records:
                tally["pc"] += 1
                told = [SHOWN[m] for m in popups if m in SHOWN]
                if not told or len(told) != len(popups):
                    problems.append("the user was told %s" % (popups or "nothing"))
                else:
                    tally[told[0]] += 1
                    if LOGGED[told[0]] not in logged:
                        problems.append("the message log got %s" % logged)
                if "state 2" in lines:
                    problems.append("the screens showed a recording")
                frames_owed = []
            else:
                tally["screens"] += 1
                if "online true" in lines:
                    problems.append("the screens went online")
                frames_owed = ["0400", "0200"] if screens_record else []
            early = state_frames(control)[frames_from:]
            if early != frames_owed[:len(early)]:
                problems.append("the co-processor got the states %s" % early)
            if problems:
                faults.append("round %d, F1 %+.1f ms ahead: %s (%s)" % (round_number, gap, "; ".join(problems), lines))
            owed_by = "round %d, F1 %+.1f ms ahead" % (round_number, gap)

            # Back to the start: the PC stops and ends its measurement, or the screens' recording
            # is stopped with F1 and discarded from its save screen. Either leaves a state the
            # driver does not call idle (online, recording) only after this mark; a round where
            # neither records waits for the idle its own end brought.
            settled_from = len(p.lines) if pc_records or screens_record else mark
            if pc_records:
                stop = link.send((37, b""), (5, b""))
                self.assertEqual(link.answer(stop[0]), (ACK, 0))
                self.assertEqual(link.answer(stop[1]), (ACK, 0))
            elif screens_record:
                control.command("key F1")
        print("F1 ahead by %s ms: the PC recorded; F1 ahead by %s ms: the screens"
              % ("%+.1f to %+.1f" % (min(pc_won_at), max(pc_won_at)) if pc_won_at else "none",
                 "%+.1f to %+.1f" % (min(screens_won_at), max(screens_won_at)) if screens_won_at else "none"))
        print("%d rounds, seed %d: the PC recorded %d (the user told \"%s\" %d, \"%s\" %d), the screens %d "
              "(the PC told 0xC003); %d faults"
              % (ROUNDS, SEED, tally["pc"], PC_STARTED, tally[PC_STARTED], KEYS_LOCKED, tally[KEYS_LOCKED],
                 tally["screens"], len(faults)), flush=True)
        for fault in faults:
            print(fault, flush=True)
        self.assertEqual(faults, [])


def control_reply(control):
    """The lines the control socket answered to the command sent last, up to its "ok"."""
    lines = []
    while True:
        while b"\n" not in control.buffer:
            chunk = control.sock.recv(4096)
            if not chunk:
                raise ConnectionError("control socket closed")
            control.buffer += chunk
        line, control.buffer = control.buffer.split(b"\n", 1)
        line = line.decode()
        if line == "ok":
            return lines
        if line.startswith("error"):
            raise AssertionError(line)
        lines.append(line)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
