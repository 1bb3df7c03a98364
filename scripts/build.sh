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
cmake --build "$BUILD" -j "$JOBS" "$@"
