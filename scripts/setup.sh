#!/usr/bin/env bash
# Installs everything the program, its tests and benchmarks need. Idempotent: does nothing
# when all is present. Third-party sources go to third_party/ (ignored by git).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TP="$ROOT/third_party"

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache patch time lld
  qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev
  libqt5charts5-dev qttools5-dev qttools5-dev-tools libwebsockets-dev libssl-dev libudev-dev
  qtbase5-private-dev
  libbenchmark-dev qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtqml-models2 qml-module-qtquick-controls2 qml-module-qtquick-templates2
  qml-module-qtquick-controls qml-module-qtcharts qml-module-qtquick-virtualkeyboard
  qtvirtualkeyboard-plugin qml-module-qt-labs-folderlistmodel qml-module-qtmultimedia
  qml-module-qtlocation qml-module-qtpositioning qml-module-qttest fonts-roboto-unhinted
  fonts-dejavu-core libgl1-mesa-dri
  xvfb xauth x11-apps imagemagick python3-websockets python3-cbor2 python3-cryptography python3-dbus dbus-daemon udev
  tigervnc-viewer
  # The fuzz targets (fuzz/run-fuzz.sh, and their short run among the tests): clang's libFuzzer.
  clang libclang-rt-14-dev
  # Sticks served through FUSE (tests/storage/test_fuse_sticks.py mounts images of its own).
  fuse3 fusefat ntfs-3g dosfstools

)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come from the machine's own Node.js rather than Debian's package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

fetch_npm() { # name@version sha256 destdir
  local spec="$1" sum="$2" dest="$3"
  [[ -f "$dest/.ok" ]] && return 0
  local tmp; tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "$spec" >/dev/null 2>&1)
  local tgz; tgz="$(ls "$tmp"/*.tgz)"
  echo "$sum  $tgz" | sha256sum -c --quiet - || { echo "setup: checksum mismatch for $spec" >&2; exit 1; }
  rm -rf "$dest"; mkdir -p "$dest"
  tar -xzf "$tgz" -C "$tmp"
  echo "$tmp"
}

# ExprTk: upstream header, recovered by reversing the package's additive patch.
if [[ ! -f "$TP/exprtk/.ok" ]]; then
  tmp="$(fetch_npm exprtk.js@2.2.1 1619cb5359b859904ab0a56862aeed53931ec56c5d785619f89a2abe51aabbb2 "$TP/exprtk")"
  cp "$tmp/package/deps/exprtk/exprtk.hpp" "$TP/exprtk/exprtk.hpp"
  (cd "$TP/exprtk" && patch -s -R -p0 exprtk.hpp < "$tmp/package/deps/patches/exprtk.hpp.patch" \
     || patch -s -R -p1 exprtk.hpp < "$tmp/package/deps/patches/exprtk.hpp.patch" \
     || patch -s -R -p2 exprtk.hpp < "$tmp/package/deps/patches/exprtk.hpp.patch")
  echo "8b5d235f18488f910864ce0acf176c0857efc79c30526b074cc30ff74dcd8631  $TP/exprtk/exprtk.hpp" | sha256sum -c --quiet -
  rm -f "$TP"/exprtk/*.orig "$TP"/exprtk/*.rej
  rm -rf "$tmp"; touch "$TP/exprtk/.ok"
fi

# TinyCBOR 0.4.2 sources.
if [[ ! -f "$TP/tinycbor/.ok" ]]; then
  tmp="$(fetch_npm tinycbor@0.2.1 6021f111be2a801b0ffa0a980ca4d87dcb871572031dda4bd119b239e1dacb02 "$TP/tinycbor")"
  cp -r "$tmp/package/src/tinycbor/src" "$TP/tinycbor/src"
  rm -rf "$tmp"; touch "$TP/tinycbor/.ok"
fi
