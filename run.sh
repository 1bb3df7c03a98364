#!/usr/bin/env bash
# Sets up, builds and starts the program with the instrument's hardware simulated.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
BIN="${QOVII_BUILD_DIR:-$ROOT/build}/src/QOVII_Linux_App"
if [[ ! -x "$BIN" ]]; then
  echo "run.sh: the program entry is not built yet" >&2
  exit 1
fi
export QOVII_ROOT="${QOVII_ROOT:-$ROOT/build/device-root}" QOVII_PLATFORM="${QOVII_PLATFORM:-sim}"
bash "$ROOT/scripts/seed-device-root.sh" "$QOVII_ROOT"
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$QOVII_ROOT/run/xdg"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
fi
exec "$BIN" "$@"
