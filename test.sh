#!/usr/bin/env bash
# Sets up, builds and runs every test offscreen.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QOVII_PLATFORM=sim
cd "${QOVII_BUILD_DIR:-$ROOT/build}"
# Most tests wait on a program or a peer more than they compute: twice as many as cores keeps the
# cores busy (the suite holds at that load).
ctest --output-on-failure -j "${QOVII_TEST_JOBS:-$((2 * $(nproc)))}" "$@"
