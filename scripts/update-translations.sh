#!/usr/bin/env bash
# Refreshes data/translations/*.ts from the texts marked for translation in src/ (C++ and QML).
# Texts that left the sources are dropped; new texts come in unfinished. German is the source
# language, so its new entries take the source text. The English entries of new texts are then
# to be written (tests/app/test_translations.py names each one that is missing).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LUPDATE="${LUPDATE:-$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)}"
cd "$ROOT"
"$LUPDATE" -silent -locations none -no-obsolete src -ts data/translations/*.ts
python3 - data/translations/QOVII_de.ts <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
# <source>X</source>\n <translation type="unfinished">...</translation> -> the source text
pattern = re.compile(r'(<source>([^<]*)</source>(?:\s*<(?:comment|extracomment)>.*?</(?:comment|extracomment)>)*\s*)'
                     r'<translation type="unfinished">.*?</translation>', re.S)
text = pattern.sub(lambda m: m.group(1) + '<translation>' + m.group(2) + '</translation>', text)
open(path + ".tmp", "w", encoding="utf-8").write(text)
import os
os.replace(path + ".tmp", path)
PY
