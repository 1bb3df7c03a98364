#!/usr/bin/env bash
# Builds the settings store's concurrency test with ThreadSanitizer in its own build folder
# (build-tsan/, or $QOVII_TSAN_BUILD_DIR) and runs it. Not part of CI: slow to build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QOVII_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
bash "$ROOT/scripts/setup.sh"
QOVII_BUILD_DIR="$BUILD" \
QOVII_CMAKE_ARGS="-DQOVII_SANITIZE=thread -DQOVII_BUILD_BENCH=OFF ${QOVII_CMAKE_ARGS:-}" \
  bash "$ROOT/scripts/build.sh" --target tst_PersistentSettingsConcurrency
export QT_QPA_PLATFORM=offscreen QOVII_PLATFORM=sim
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan-settings.supp ${TSAN_OPTIONS:-}"
TEST="$BUILD/tests/tst_PersistentSettingsConcurrency"
# Some kernels place mappings where ThreadSanitizer cannot work; run without address randomisation.
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$TEST" "$@"
fi
exec "$TEST" "$@"
