#!/usr/bin/env bash
# Builds a fuzzer with clang (libFuzzer, ASan, UBSan) straight from the sources, outside the
# CMake build, and runs it for a bounded time.
#   fuzz/run-fuzz.sh [seconds] [target]    (default 300 seconds, target decode_cbor)
# Targets: decode_cbor (the CBOR decoder and encoder), maintenance_request (the maintenance
# server's request decoding, argument check and replies).
# Needs clang, libclang-rt-14-dev and libfuzzer-14-dev. The growing corpus lives in
# fuzz/corpus-run/ (seeded from fuzz/corpus/), the binary and any crash files in build-fuzz/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_TO_RUN="${1:-300}"
TARGET="${2:-decode_cbor}"
case "$TARGET" in
  decode_cbor) EXTRA_SOURCES=() ;;
  maintenance_request) EXTRA_SOURCES=("$ROOT/src/maintenance/MaintenanceProtocol.cpp") ;;
  *) echo "unknown target $TARGET" >&2; exit 1 ;;
esac
OUT="$ROOT/build-fuzz"
CBOR="$ROOT/third_party/tinycbor/src"
mkdir -p "$OUT/obj" "$ROOT/fuzz/corpus-run"

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "clang/clang++ missing: apt-get install clang libclang-rt-14-dev libfuzzer-14-dev" >&2
  exit 1
fi

SAN=(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1)
# TinyCBOR keeps its assertions here: a misuse of its API by the decoder stops the run.
for c in cborparser.c cborencoder.c cborerrorstrings.c cborencoder_close_container_checked.c \
         cborparser_dup_string.c; do
  clang "${SAN[@]}" -fsanitize=fuzzer-no-link -w -I"$CBOR" -c "$CBOR/$c" -o "$OUT/obj/${c%.c}.o"
done
clang++ -std=c++17 "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" -isystem "$CBOR" \
  "$ROOT/fuzz/fuzz_$TARGET.cpp" "$ROOT"/src/Util/Cbor/*.cpp "$ROOT/src/Util/Common/Exceptions.cpp" \
  "${EXTRA_SOURCES[@]}" "$OUT"/obj/*.o -o "$OUT/fuzz_$TARGET"

cd "$OUT"
exec "./fuzz_$TARGET" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$OUT/" "$ROOT/fuzz/corpus-run" "$ROOT/fuzz/corpus"
