#!/usr/bin/env bash
# Builds the CBOR decoder fuzzer with clang (libFuzzer, ASan, UBSan) straight from the sources,
# outside the CMake build, and runs it for a bounded time.
#   fuzz/run-fuzz.sh [seconds]    (default 300)
# Needs clang, libclang-rt-14-dev and libfuzzer-14-dev. The growing corpus lives in
# fuzz/corpus-run/ (seeded from fuzz/corpus/), the binary and any crash files in build-fuzz/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_TO_RUN="${1:-300}"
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
  "$ROOT/fuzz/fuzz_decode_cbor.cpp" "$ROOT"/src/Util/Cbor/*.cpp "$ROOT/src/Util/Common/Exceptions.cpp" \
  "$OUT"/obj/*.o -o "$OUT/fuzz_decode_cbor"

cd "$OUT"
exec ./fuzz_decode_cbor -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$OUT/" "$ROOT/fuzz/corpus-run" "$ROOT/fuzz/corpus"
