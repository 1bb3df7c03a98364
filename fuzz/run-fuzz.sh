#!/usr/bin/env bash
# Builds a fuzzer with clang (libFuzzer, ASan, UBSan) from fuzz/CMakeLists.txt, in its own
# folder, and runs it for a bounded time.
#   fuzz/run-fuzz.sh [seconds] [target] [libFuzzer flags...]    (default 300 s, decode_cbor)
#   fuzz/run-fuzz.sh build                                      (builds every target, runs none)
# Targets: decode_cbor (the CBOR decoder), maintenance_request (the maintenance server's request
# decoding, argument check and replies), aux_library (the AUX preset library file of a stick),
# pc_telegram (the PC link's stream reassembly and command decoding),
# measurement_family (a measurement file family from a stick: listing and reading),
# step_files (the repair of a measurement folder that a PC upload's placing, a rename or a delete
# cut at any step left, on each kind of stick, with one of its file calls failing: each recording
# whole old, whole new or untouched; seeded from fuzz/corpus-step/, fuzz/make_step_seeds.py; an
# input led by 0xff runs placings, renames, deletes, starts and settles of three names instead,
# each with a failing call or a power cut, fuzz/StepOperations.h; seeds of such runs too; its
# run's folder goes to /dev/shm where there is one, see below; each input is bounded by its work,
# not by the clock),
# template_reader (a template file from a stick: its method for the lists, both template readers),
# usb_telegram (the USB link's telegram collection, read by read, against a plain parse),
# measurement_reader (the preview, the viewer's data and the CSV export of such a family; seeded
# from fuzz/corpus-measurement/ as well),
# command_handler (the PC link's command handler working the telegrams of such a stream against
# a device root with stored files; seeded from fuzz/corpus-pc/; links the tests' shared library
# of the CMake build, $QOVII_BUILD_DIR or build/: scripts/build.sh --target qovii_shared first).
# Every target bounds an input by its work, not by the clock (fuzz/WorkBound.h).
# Needs clang and libclang-rt-14-dev (scripts/setup.sh installs them). The binaries and any
# crash files go to build-fuzz/ ($QOVII_FUZZ_BUILD_DIR); the growing corpus to fuzz/corpus-run/
# (decode_cbor, seeded from fuzz/corpus/) or fuzz/corpus-run-<kind>/ as below
# ($QOVII_FUZZ_RUN_DIR instead). QOVII_FUZZ_NO_BUILD=1 runs what was built before. A target's
# temporary files live in a folder of the run under the binaries' folder (step_files: under
# /dev/shm/qovii-fuzz-<uid>/ where there is one; $QOVII_FUZZ_TMP_DIR instead) and go with the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${1:-}" == build ]]; then
  SECONDS_TO_RUN=0 TARGET=build
  shift
else
  SECONDS_TO_RUN="${1:-300}"
  TARGET="${2:-decode_cbor}"
  shift $(( $# < 2 ? $# : 2 ))
fi
OUT="${QOVII_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
MAIN="${QOVII_BUILD_DIR:-$ROOT/build}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "clang/clang++ missing: apt-get install clang libclang-rt-14-dev (or scripts/setup.sh)" >&2
  exit 1
fi

case "$TARGET" in
  build) ;;
  decode_cbor|maintenance_request) SEEDS="$ROOT/fuzz/corpus" RUN="$ROOT/fuzz/corpus-run" ;;
  aux_library) SEEDS="$ROOT/fuzz/corpus-aux" RUN="$ROOT/fuzz/corpus-run-aux" ;;
  pc_telegram) SEEDS="$ROOT/fuzz/corpus-pc" RUN="$ROOT/fuzz/corpus-run-pc" ;;
  measurement_family) SEEDS="$ROOT/fuzz/corpus-measurement" RUN="$ROOT/fuzz/corpus-run-measurement" ;;
  step_files) SEEDS="$ROOT/fuzz/corpus-step" RUN="$ROOT/fuzz/corpus-run-step" ;;
  template_reader) SEEDS="$ROOT/fuzz/corpus-template" RUN="$ROOT/fuzz/corpus-run-template" ;;
  usb_telegram) SEEDS="$ROOT/fuzz/corpus-pc" RUN="$ROOT/fuzz/corpus-run-usb" ;;
  measurement_reader) SEEDS="$ROOT/fuzz/corpus-measurement" RUN="$ROOT/fuzz/corpus-run-reader" ;;
  # Singletons and Qt keep their memory to the end: leak reports stay off.
  command_handler) SEEDS="$ROOT/fuzz/corpus-pc" RUN="$ROOT/fuzz/corpus-run-command" LEAKS=0 ;;
  *)
    echo "unknown target $TARGET (decode_cbor, maintenance_request, aux_library, pc_telegram, measurement_family, step_files, template_reader, usb_telegram, measurement_reader, command_handler)" >&2
    exit 1
    ;;
esac

if [[ "${QOVII_FUZZ_NO_BUILD:-0}" != 1 ]]; then
  if [[ "$TARGET" == command_handler || "$TARGET" == build ]] && [[ ! -f "$MAIN/src/libqovii_shared.so" ]]; then
    echo "$MAIN/src/libqovii_shared.so missing: scripts/build.sh --target qovii_shared" >&2
    exit 1
  fi
  if [[ ! -f "$OUT/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S "$ROOT/fuzz" -B "$OUT" -G Ninja -DQOVII_MAIN_BUILD="$MAIN" >/dev/null
  fi
  BUILD_TARGETS=()
  [[ "$TARGET" != build ]] && BUILD_TARGETS=(--target "fuzz_$TARGET")
  cmake --build "$OUT" -j "${QOVII_JOBS:-$(nproc)}" "${BUILD_TARGETS[@]}"
fi
[[ "$TARGET" == build ]] && exit 0

RUN="${QOVII_FUZZ_RUN_DIR:-$RUN}"
[[ "${LEAKS:-1}" == 0 ]] && export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
mkdir -p "$RUN"
cd "$OUT"

# The target's temporary files (TMPDIR) go to a folder of this run, removed when the run ends,
# however it ends: the fuzzer may leave through _exit (a timeout, a crash, a signal), where no
# clean-up of its own runs. The run holds a lock on its folder, and the fuzzer inherits it; a
# folder whose lock nobody holds is left over from a run that was killed, and goes here.
# The folders live under the binaries' folder, or under $QOVII_FUZZ_TMP_DIR; step_files syncs
# its files at every step and runs several times faster on a tmpfs: its folders go to
# /dev/shm/qovii-fuzz-<uid>/ where there is one.
TMPBASE="$OUT"
if [[ "$TARGET" == step_files && -d /dev/shm && -w /dev/shm ]]; then
  TMPBASE="/dev/shm/qovii-fuzz-$(id -u)"
fi
TMPBASE="${QOVII_FUZZ_TMP_DIR:-$TMPBASE}"
mkdir -p -m 700 "$TMPBASE"
exec {guard}>"$TMPBASE/.tmp.lock"
flock "$guard"
for stale in "$TMPBASE"/tmp.*; do
  if [[ -d "$stale" ]]; then flock -n "$stale" rm -rf "$stale" || true; fi
done
WORK="$(mktemp -d "$TMPBASE/tmp.XXXXXX")"
exec {held}<"$WORK"
flock -n "$held"
exec {guard}>&-
trap 'rm -rf "$WORK"' EXIT
# A signal to the script ends the fuzzer first; the script then ends as the signal asked, not
# with the fuzzer's own status for an interrupted run (errexit would take that one).
trap 'kill -TERM "$pid" 2>/dev/null; wait "$pid" || true; exit 143' TERM INT HUP
export TMPDIR="$WORK"
# libFuzzer's -timeout counts wall time, which a loaded machine stretches many times over. Each
# target bounds an input by its work itself (its CPU time; step_files its file calls too:
# fuzz/WorkBound.h): the wall bound is only there for a call that never returns.
"./fuzz_$TARGET" -max_total_time="$SECONDS_TO_RUN" -timeout=600 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$OUT/" "$@" "$RUN" "$SEEDS" &
pid=$!
status=0
wait "$pid" || status=$?
exit "$status"
