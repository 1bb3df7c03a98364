#!/usr/bin/env bash
# Configures and builds into build/ (or $QOVII_BUILD_DIR). Extra arguments go to cmake --build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QOVII_BUILD_DIR:-$ROOT/build}"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${QOVII_JOBS:-$(nproc)}"
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja ${QOVII_CMAKE_ARGS:-} >/dev/null
fi
# A header added with Q_OBJECT is not seen by an up-to-date autogen step: let it rescan (it only
# re-runs moc for files that changed).
find "$BUILD" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$BUILD" -j "$JOBS" "$@"
