#!/usr/bin/env bash
# Sets up, builds and runs every test offscreen.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QOVII_PLATFORM=sim
cd "${QOVII_BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure -j "${QOVII_TEST_JOBS:-$(nproc)}" "$@"
