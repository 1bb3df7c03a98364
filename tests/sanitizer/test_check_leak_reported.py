#!/usr/bin/env python3
"""The leak check of the AddressSanitizer build (check_leak_reported.py) read against reports
written as LeakSanitizer writes them, from a stand-in for the leaking program: it passes when the
engine and the object handed to it are each reported, as the indirect leaks they are (they point
at each other through the engine's tables), and fails when a suppression that keeps the engine's
tables alive has taken the engine out of the report, whatever else is left."""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_leak_reported.py")
SOURCE = "/src/tests/sanitizer/LeakUnderScriptEngine.cpp"


def frames(*names):
    """A leak's stack as the report prints it: the allocator, the given functions (a name with
    "/" is a library), main and the C library's start."""
    lines = ["    #0 0x7f57780b94c8 in operator new(unsigned long) "
             "../../../../src/libsanitizer/asan/asan_new_delete.cpp:95"]
    for name in names + ("main", "__libc_start_call_main"):
        n = len(lines)
        if "/" in name:
            lines.append("    #%d 0x7f5777b34ed5  (%s+0x134ed5)" % (n, name))
        elif name in ("newEngineOfOurs", "newObjectOfOurs", "leakAnEngineOfOurs", "main"):
            lines.append("    #%d 0x557f4f8773ff in %s %s:%d" % (n, name, SOURCE, 10 + n))
        else:
            lines.append("    #%d 0x7f5777b107aa in %s (/lib/x86_64-linux-gnu/libQt5Qml.so.5+0x1107aa)" % (n, name))
    return lines


def leak(kind, size, *names):
    return "\n".join(["%s leak of %d byte(s) in 1 object(s) allocated from:" % (kind, size)] + frames(*names)) + "\n"


def report(*leaks):
    total = len(leaks)
    return ("\n=================================================================\n"
            "==20779==ERROR: LeakSanitizer: detected memory leaks\n\n" + "\n".join(leaks) +
            "\nSUMMARY: AddressSanitizer: 1234 byte(s) leaked in %d allocation(s).\n" % total)


# The engine itself and the object handed to it, as LeakSanitizer reports them without a
# suppression in the way: indirect leaks, each allocated right in its function.
ENGINE = leak("Indirect", 16, "newEngineOfOurs", "leakAnEngineOfOurs")
OBJECT = leak("Indirect", 16, "newObjectOfOurs", "leakAnEngineOfOurs")
OBJECT_PRIVATE = leak("Indirect", 88, "QObject::QObject(QObject*)", "newObjectOfOurs", "leakAnEngineOfOurs")
# The engine's tables, which the report shows as direct leaks made under its construction.
TABLES = leak("Direct", 768, "QV4::Heap::InternalClass::changeVTableImpl(QV4::VTable const*)",
              "QV4::ExecutionEngine::ExecutionEngine(QJSEngine*)", "QJSEngine::QJSEngine(QObject*)",
              "newEngineOfOurs", "leakAnEngineOfOurs")
# What a property's insertion and the evaluation leave, direct, made in the leaking function.
PROPERTY = leak("Direct", 64, "QJSValue::setProperty(QString const&, QJSValue const&)", "leakAnEngineOfOurs")
EVALUATION = leak("Direct", 64, "QJSEngine::evaluate(QString const&, QString const&, int)", "leakAnEngineOfOurs")
# A leak of Qt's that has nothing to do with ours.
OTHER = leak("Direct", 32, "/lib/x86_64-linux-gnu/libQt5Core.so.5", "QCoreApplication::QCoreApplication(int&, char**, int)")


class CheckLeakReportedTest(unittest.TestCase):
    def check(self, text, code):
        """Runs the check on a stand-in that writes the report to standard error and ends with code."""
        with tempfile.TemporaryDirectory(prefix="qovii-leakcheck-") as folder:
            with open(os.path.join(folder, "report.txt"), "w") as f:
                f.write(text)
            program = os.path.join(folder, "leaker")
            with open(program, "w") as f:
                f.write("#!%s\nimport sys\nsys.stderr.write(open(%r).read())\nsys.exit(%d)\n"
                        % (sys.executable, os.path.join(folder, "report.txt"), code))
            os.chmod(program, stat.S_IRWXU)
            proc = subprocess.run([sys.executable, CHECK, program], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, timeout=60)
        return proc.returncode, proc.stdout.strip().splitlines()[-1:]

    def test_reports(self):
        cases = [
            # What the leaking program's report holds: the engine's tables direct, ours indirect.
            ("as reported", report(TABLES, OTHER, ENGINE, OBJECT, OBJECT_PRIVATE, PROPERTY, EVALUATION), 1, True),
            # Ours only, indirect: no direct leak names any of our functions.
            ("ours indirect only", report(OTHER, ENGINE, OBJECT, OBJECT_PRIVATE), 1, True),
            ("ours direct", report(leak("Direct", 16, "newEngineOfOurs", "leakAnEngineOfOurs"),
                                   leak("Direct", 16, "newObjectOfOurs", "leakAnEngineOfOurs")), 1, True),
            # A suppression of the engine's construction: its tables count as in use and keep the
            # engine from the report; the object handed to it and direct leaks made in the
            # leaking function are still there.
            ("the engine kept", report(OTHER, OBJECT, OBJECT_PRIVATE, PROPERTY, EVALUATION), 1, False),
            # Only memory the engine's construction asked for, not the engine itself.
            ("the engine's tables only", report(TABLES, OTHER, OBJECT), 1, False),
            ("the object kept", report(TABLES, ENGINE, PROPERTY), 1, False),
            ("nothing of ours", report(OTHER), 1, False),
            ("no report", "", 0, False),
            # The report without the end of the program's failure (leak_check_at_exit off).
            ("reported, ended well", report(ENGINE, OBJECT), 0, False),
        ]
        for name, text, code, passes in cases:
            with self.subTest(name):
                got, last = self.check(text, code)
                self.assertEqual(got == 0, passes, "%s: the check ended with %d, %s" % (name, got, last))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
