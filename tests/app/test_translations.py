#!/usr/bin/env python3
"""Keeps data/translations/*.ts in step with the texts marked for translation in src/ (C++ and
QML): lupdate collects them afresh into a temporary file, and every text must have a finished
English entry and a German one (finished, German being the source language); a finished entry
whose text left the sources is named as obsolete. scripts/update-translations.sh refreshes the
files; the English texts of new entries are then written by hand."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TRANSLATIONS = os.path.join(SOURCE, "data", "translations")
LUPDATE = shutil.which("lupdate") or "/usr/lib/qt5/bin/lupdate"


def messages(ts_path):
    """{(context, source, comment): (translation text, type)} of a .ts file."""
    found = {}
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            key = (name, message.findtext("source", ""), message.findtext("comment", ""))
            translation = message.find("translation")
            if translation is None:
                found[key] = ("", "unfinished")
            elif translation.findall("numerusform"):
                forms = [f.text or "" for f in translation.findall("numerusform")]
                found[key] = ("" if not all(forms) else forms[0], translation.get("type", ""))
            else:
                found[key] = (translation.text or "", translation.get("type", ""))
    return found


def marked_texts(source_dir):
    """The (context, source, comment) keys lupdate finds in the folder."""
    with tempfile.TemporaryDirectory() as tmp:
        ts = os.path.join(tmp, "fresh.ts")
        run = subprocess.run([LUPDATE, "-silent", "-locations", "none", source_dir, "-ts", ts],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            raise RuntimeError("lupdate failed: " + run.stdout)
        return set(messages(ts))


def describe(key):
    context, source, comment = key
    return "%s: %r%s" % (context, source, " (" + comment + ")" if comment else "")


def problems(source_dir, ts_path):
    """One line for each text without a finished entry and each finished entry that no longer
    has its text in the sources."""
    wanted = marked_texts(source_dir)
    entries = messages(ts_path)
    lines = []
    for key in sorted(wanted):
        text, kind = entries.get(key, ("", "missing"))
        if kind in ("missing", "obsolete", "vanished"):
            lines.append("no entry: " + describe(key))
        elif kind == "unfinished" or not text:
            lines.append("not finished: " + describe(key))
    for key in sorted(set(entries) - wanted):
        text, kind = entries[key]
        if kind not in ("obsolete", "vanished") and text:
            lines.append("obsolete: " + describe(key))
    return lines


class TranslationFiles(unittest.TestCase):
    def check(self, name):
        found = problems(os.path.join(SOURCE, "src"), os.path.join(TRANSLATIONS, name))
        self.assertEqual(found, [], "%s does not match the sources (run "
                         "scripts/update-translations.sh, then translate):\n  %s"
                         % (name, "\n  ".join(found)))

    def test_every_text_has_a_finished_english_entry(self):
        self.check("QOVII_en.ts")

    def test_german_holds_the_same_texts(self):
        self.check("QOVII_de.ts")
        # German is the source language: its entries are the source texts.
        for key, (text, kind) in messages(os.path.join(TRANSLATIONS, "QOVII_de.ts")).items():
            if kind not in ("obsolete", "vanished"):
                self.assertEqual(text, key[1], describe(key))

    def test_the_check_names_new_unfinished_and_obsolete_texts(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "src")
            os.mkdir(src)
            with open(os.path.join(src, "Page.qml"), "w", encoding="utf-8") as f:
                f.write('import QtQuick 2.15\nItem {\n'
                        '    property string a: qsTr("Messung gespeichert")\n'
                        '    property string b: qsTr("Zurücksetzen")\n'
                        '    property string c: qsTr("Hochfahren")\n}\n')
            ts = os.path.join(tmp, "en.ts")
            with open(ts, "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n'
                        '<TS version="2.1" language="en_GB" sourcelanguage="de_DE">\n'
                        '<context><name>Page</name>\n'
                        '<message><source>Messung gespeichert</source>'
                        '<translation>Measurement saved</translation></message>\n'
                        '<message><source>Zurücksetzen</source>'
                        '<translation type="unfinished">Reset</translation></message>\n'
                        '</context>\n<context><name>OldPage</name>\n'
                        '<message><source>Hochfahren</source>'
                        '<translation>Starting up</translation></message>\n'
                        '</context>\n</TS>\n')
            self.assertEqual(problems(src, ts), [
                "no entry: Page: 'Hochfahren'",
                "not finished: Page: 'Zurücksetzen'",
                "obsolete: OldPage: 'Hochfahren'",
            ])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
