#!/usr/bin/env bash
# Lays out a device root for the desktop: the files the instrument ships under /opt, and the
# folders the program expects. Existing files are kept.
#   scripts/seed-device-root.sh DEVICE_ROOT [BUILD]
# BUILD (default $QOVII_BUILD_DIR, else build/) is the build whose translations are installed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEV="$1"
mkdir -p "$DEV"/{opt/QOVII_Linux_App/bin,opt/QOVII_Linux_App/rsc,mnt/mntuser/config,mnt/mntuser/data,cm33_fw,media,run,dev,sys}
[[ -f "$ROOT/data/PersistentSettings.json" && ! -f "$DEV/opt/QOVII_Linux_App/bin/PersistentSettings.json" ]] \
  && cp "$ROOT/data/PersistentSettings.json" "$DEV/opt/QOVII_Linux_App/bin/"
[[ -f "$ROOT/data/sensor_table.json" && ! -f "$DEV/opt/QOVII_Linux_App/rsc/sensor_table.json" ]] \
  && cp "$ROOT/data/sensor_table.json" "$DEV/opt/QOVII_Linux_App/rsc/"
[[ -f "$ROOT/data/Language.json" && ! -f "$DEV/opt/QOVII_Linux_App/bin/Language.json" ]] \
  && cp "$ROOT/data/Language.json" "$DEV/opt/QOVII_Linux_App/bin/"
# The translations built by lrelease; a newer build replaces older copies.
BUILD="${2:-${QOVII_BUILD_DIR:-$ROOT/build}}"
for qm in "$BUILD"/translations/*.qm; do
  [[ -f "$qm" ]] && cp -u "$qm" "$DEV/opt/QOVII_Linux_App/bin/"
done
# The boot loader's variables as fw_printenv shows them: the first root file system runs.
[[ -f "$DEV/run/fw_printenv.txt" ]] \
  || printf 'bootargs=console=ttymxc0,115200 root=/dev/mmcblk0p1 rootwait rw\n' > "$DEV/run/fw_printenv.txt"
mkdir -p "$DEV/opt/QOVII_Linux_App/bin/ProductionTest"
for picture in "$ROOT"/data/ProductionTest/*.png; do
  [[ -f "$picture" && ! -f "$DEV/opt/QOVII_Linux_App/bin/ProductionTest/$(basename "$picture")" ]] \
    && cp "$picture" "$DEV/opt/QOVII_Linux_App/bin/ProductionTest/"
done
exit 0
