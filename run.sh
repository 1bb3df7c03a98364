#!/usr/bin/env bash
# Sets up, builds and starts the program with the instrument's hardware simulated.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$ROOT/scripts/setup.sh"
# The build speaks only when it fails (then in full); otherwise one line says what it did.
BUILD_LOG="$(mktemp)"
if ! bash "$ROOT/scripts/build.sh" >"$BUILD_LOG" 2>&1; then
  cat "$BUILD_LOG" >&2
  rm -f "$BUILD_LOG"
  echo "run.sh: the build failed" >&2
  exit 1
fi
STEPS="$(grep -cE '^\[[0-9]+/[0-9]+\] (Building|Linking)' "$BUILD_LOG" || true)"
rm -f "$BUILD_LOG"
if ((STEPS > 0)); then
  echo "run.sh: built ($STEPS files compiled or linked)"
else
  echo "run.sh: build up to date"
fi
BUILD="${QOVII_BUILD_DIR:-$ROOT/build}"
BIN="$BUILD/src/QOVII_Linux_App"
if [[ ! -x "$BIN" ]]; then
  echo "run.sh: the program entry is not built yet" >&2
  exit 1
fi
# The build's own device root: its tools/cm33ctl finds the twin there without QOVII_ROOT.
export QOVII_ROOT="${QOVII_ROOT:-$BUILD/device-root}" QOVII_PLATFORM="${QOVII_PLATFORM:-sim}"
bash "$ROOT/scripts/seed-device-root.sh" "$QOVII_ROOT"
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$QOVII_ROOT/run/xdg"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
fi
exec "$BIN" "$@"
