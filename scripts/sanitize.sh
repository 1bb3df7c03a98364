#!/usr/bin/env bash
# Runs the tests under the sanitizers, each build in its own folder. Not part of CI: the builds
# are slow and heavy.
#   asan: the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#         (build-asan/, or $QOVII_ASAN_BUILD_DIR), halting at the first report; leaks are
#         reported at each program's end, except those of the third-party libraries named in
#         scripts/lsan-settings.supp;
#   tsan: every Qt Test (each starts threads: the test library's watchdog, and most the
#         program's own), built with ThreadSanitizer (build-tsan/, or $QOVII_TSAN_BUILD_DIR).
#         The Python end-to-end scripts are left out: the program they start does not load
#         the shim that shows Qt's hand-overs to the sanitizer (tests/sanitizer/).
# Usage: scripts/sanitize.sh [asan] [tsan] (both when none is named); extra ctest arguments
# after "--". QOVII_JOBS (default 4) limits the build, QOVII_TEST_JOBS (default 6) the tests.
# Prints one summary line per run; the exit code is that of the last failing run.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QOVII_JOBS="${QOVII_JOBS:-4}"
TEST_JOBS="${QOVII_TEST_JOBS:-6}"

RUNS=()
while [[ $# -gt 0 && "$1" != "--" ]]; do
  case "$1" in
    asan|tsan) RUNS+=("$1") ;;
    *) echo "usage: $0 [asan] [tsan] [-- CTEST_ARGS...]" >&2; exit 2 ;;
  esac
  shift
done
[[ "${1:-}" == "--" ]] && shift
[[ ${#RUNS[@]} -eq 0 ]] && RUNS=(asan tsan)

bash "$ROOT/scripts/setup.sh" || exit 1
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QOVII_PLATFORM=sim

status=0
for run in "${RUNS[@]}"; do
  if [[ "$run" == asan ]]; then
    BUILD="${QOVII_ASAN_BUILD_DIR:-$ROOT/build-asan}"
    SANITIZE="address;undefined"
    SELECT=()
  else
    BUILD="${QOVII_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
    SANITIZE="thread"
    SELECT=(-R '^tst_')
  fi
  mkdir -p "$BUILD"
  if ! QOVII_BUILD_DIR="$BUILD" \
       QOVII_CMAKE_ARGS="-DQOVII_SANITIZE=$SANITIZE -DQOVII_BUILD_BENCH=OFF ${QOVII_CMAKE_ARGS:-}" \
       bash "$ROOT/scripts/build.sh" >"$BUILD/sanitize-build.log" 2>&1; then
    tail -50 "$BUILD/sanitize-build.log"
    echo "$run: build failed (log: $BUILD/sanitize-build.log)"
    status=1
    continue
  fi
  LOG="$BUILD/sanitize-test.log"
  (
    cd "$BUILD" || exit 1
    # The whole stack of each allocation (Qt's libraries keep no frame pointers): the
    # suppressions name third-party frames, and a leak of ours must still show its own.
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=40 ${ASAN_OPTIONS:-}"
    # Mesa's llvmpipe registers the unwind tables of the code it compiles, and gcc's unwinder
    # allocates under its own lock while it sorts them: with whole stacks that allocation unwinds
    # again and waits on that lock for ever (the Xvfb OpenGL tests hung in their first frame).
    # Mesa's other software rasteriser compiles nothing.
    [[ "$run" == asan ]] && export GALLIUM_DRIVER=softpipe
    # The end-to-end scripts' bounds on their waits, for a program many times slower.
    export QOVII_TEST_TIME_SCALE="${QOVII_TEST_TIME_SCALE:-4}"
    export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-settings.supp:print_suppressions=0 ${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1 ${UBSAN_OPTIONS:-}"
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan-settings.supp ${TSAN_OPTIONS:-}"
    RUNNER=()
    # Some kernels place mappings where ThreadSanitizer cannot work: no address randomisation.
    if [[ "$run" == tsan ]] && command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
      RUNNER=(setarch "$(uname -m)" -R)
    fi
    "${RUNNER[@]}" ctest --output-on-failure -j "$TEST_JOBS" "${SELECT[@]}" "$@"
    first=$?
    [[ $first -eq 0 ]] && exit 0
    # LeakSanitizer's stop-the-world tracer may crash at a program's end ("Tracer caught signal
    # 11"), after every check of the test passed: the sanitizer's runtime failed, not the test.
    # Tests that failed only so run once more, alone; every other failure stands.
    mapfile -t crashed < <(python3 - Testing/Temporary/LastTest.log Testing/Temporary/LastTestsFailed.log <<'PY'
import re, sys
log, failed = open(sys.argv[1], errors="replace").read(), open(sys.argv[2]).read().split()
names = {f.split(":", 1)[1] for f in failed}
crashed = set()
for part in re.split(r"\n(?=\d+/\d+ Testing: )", log):
    m = re.match(r"(\d+)/\d+ Testing: (\S+)", part)
    if not m or m.group(2) not in names:
        continue
    if ("LeakSanitizer has encountered a fatal error" in part and "Tracer caught signal" in part
            and "SUMMARY:" not in part and ": runtime error: " not in part and "FAIL!" not in part
            and "Traceback" not in part):
        crashed.add(m.group(2))
if crashed == names:
    print("\n".join(sorted(crashed)))
PY
)
    [[ ${#crashed[@]} -eq 0 ]] && exit "$first"
    echo "Run again after the sanitizer's tracer crashed at their end: ${crashed[*]}"
    pattern="^($(IFS='|'; echo "${crashed[*]}"))\$"
    "${RUNNER[@]}" ctest --output-on-failure -R "$pattern"
  ) >"$LOG" 2>&1
  result=$?
  [[ $result -ne 0 ]] && status=$result
  summary="$(grep -E 'tests passed' "$LOG" | head -1)"
  again="$(sed -n 's/^Run again after the sanitizer.s tracer crashed at their end: //p' "$LOG")"
  [[ -n "$again" ]] && summary="$summary; run again after a crash of the sanitizer's tracer: $again: $(grep -E 'tests passed' "$LOG" | tail -1)"
  # UBSan halting at its first finding prints no SUMMARY line, only "runtime error:".
  reports="$(grep -cE 'SUMMARY: (Address|UndefinedBehavior|Thread|Leak)Sanitizer|: runtime error: ' "$LOG")"
  echo "$run: ${summary:-no summary}; sanitizer reports: $reports (log: $LOG)"
done
exit "$status"
