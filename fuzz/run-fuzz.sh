#!/usr/bin/env bash
# Builds a fuzzer with clang (libFuzzer, ASan, UBSan) straight from the sources, outside the
# CMake build, and runs it for a bounded time.
#   fuzz/run-fuzz.sh [seconds] [target] [libFuzzer flags...]    (default 300 s, decode_cbor)
# Targets: decode_cbor (the CBOR decoder), maintenance_request (the maintenance server's request
# decoding, argument check and replies), aux_library (the AUX preset library file of a stick),
# pc_telegram (the PC link's stream reassembly and command decoding),
# measurement_family (a measurement file family from a stick: listing and reading),
# template_reader (a template file from a stick: its method for the lists, both template readers),
# usb_telegram (the USB link's telegram collection, read by read, against a plain parse),
# measurement_reader (the preview, the viewer's data and the CSV export of such a family; seeded
# from fuzz/corpus-measurement/ as well),
# command_handler (the PC link's command handler working the telegrams of such a stream against
# a device root with stored files; seeded from fuzz/corpus-pc/).
# Needs clang, libclang-rt-14-dev and libfuzzer-14-dev. The growing corpus lives in
# fuzz/corpus-run/ (decode_cbor, seeded from fuzz/corpus/) or fuzz/corpus-run-aux/
# (aux_library, seeded from fuzz/corpus-aux/) or fuzz/corpus-run-pc/ (pc_telegram, seeded from
# fuzz/corpus-pc/); the binary and any crash files in build-fuzz/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_TO_RUN="${1:-300}"
TARGET="${2:-decode_cbor}"
shift $(( $# < 2 ? $# : 2 ))
OUT="$ROOT/build-fuzz"
CBOR="$ROOT/third_party/tinycbor/src"
mkdir -p "$OUT/obj"

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "clang/clang++ missing: apt-get install clang libclang-rt-14-dev libfuzzer-14-dev" >&2
  exit 1
fi

SAN=(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1)
# TinyCBOR with its assertions kept: a misuse of its API by the decoder stops the run.
build_cbor() {
  for c in cborparser.c cborencoder.c cborerrorstrings.c cborencoder_close_container_checked.c \
           cborparser_dup_string.c; do
    clang "${SAN[@]}" -fsanitize=fuzzer-no-link -w -I"$CBOR" -c "$CBOR/$c" -o "$OUT/obj/${c%.c}.o"
  done
}
case "$TARGET" in
  decode_cbor|maintenance_request)
    SEEDS="$ROOT/fuzz/corpus"
    RUN="$ROOT/fuzz/corpus-run"
    EXTRA=()
    [[ "$TARGET" == maintenance_request ]] && EXTRA=("$ROOT/src/maintenance/MaintenanceProtocol.cpp")
    build_cbor
    clang++ -std=c++17 "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" -isystem "$CBOR" \
      "$ROOT/fuzz/fuzz_$TARGET.cpp" "$ROOT"/src/Util/Cbor/*.cpp "$ROOT/src/Util/Common/Exceptions.cpp" \
      "${EXTRA[@]}" "$OUT"/obj/*.o -o "$OUT/fuzz_$TARGET"
    ;;
  aux_library)
    SEEDS="$ROOT/fuzz/corpus-aux"
    RUN="$ROOT/fuzz/corpus-run-aux"
    # Qt itself is not instrumented; the reader and its use of Qt are. Qt 5.15's JSON parser
    # leaks a few hundred bytes on some malformed input (its own containers, on the error path):
    # not ours to mend, so leak reports stay off for this target unless asked for.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
    read -r -a QT <<<"$(pkg-config --cflags --libs Qt5Core)"
    clang++ -std=c++17 -fPIC "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" \
      "$ROOT/fuzz/fuzz_aux_library.cpp" "$ROOT/src/inputs/AnalogAuxLibraryFile.cpp" "${QT[@]}" \
      -o "$OUT/fuzz_aux_library"
    ;;
  pc_telegram)
    SEEDS="$ROOT/fuzz/corpus-pc"
    RUN="$ROOT/fuzz/corpus-run-pc"
    read -r -a QT <<<"$(pkg-config --cflags --libs Qt5Core)"
    clang++ -std=c++17 -fPIC "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" \
      "$ROOT/fuzz/fuzz_pc_telegram.cpp" "$ROOT/src/pclink/LinkTelegram.cpp" \
      "$ROOT/src/pclink/PcCommand.cpp" "$ROOT/src/storage/StoredFileList.cpp" \
      "$ROOT/src/platform/DevicePath.cpp" "${QT[@]}" -o "$OUT/fuzz_pc_telegram"
    ;;
  measurement_family)
    SEEDS="$ROOT/fuzz/corpus-measurement"
    RUN="$ROOT/fuzz/corpus-run-measurement"
    read -r -a QT <<<"$(pkg-config --cflags --libs Qt5Core)"
    MOC="$(pkg-config --variable=host_bins Qt5Core)/moc"
    for h in measurement/Measurement storage/StoredFile; do
      "$MOC" "$ROOT/src/$h.h" -o "$OUT/obj/moc_$(basename "$h").cpp"
    done
    build_cbor
    clang++ -std=c++17 -fPIC "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" -isystem "$CBOR" \
      "$ROOT/fuzz/fuzz_measurement_family.cpp" "$ROOT/src/measurement/Measurement.cpp" \
      "$ROOT/src/measurement/MeasurementDataFile.cpp" "$ROOT/src/measurement/MeasurementIndexFile.cpp" \
      "$ROOT/src/storage/StoredFile.cpp" "$ROOT/src/storage/StoredFileList.cpp" \
      "$ROOT/src/platform/DevicePath.cpp" "$ROOT/src/Util/Common/Crc.cpp" \
      "$ROOT"/src/Util/Cbor/*.cpp "$ROOT/src/Util/Common/Exceptions.cpp" \
      "$OUT"/obj/moc_Measurement.cpp "$OUT"/obj/moc_StoredFile.cpp "$OUT"/obj/cbor*.o "${QT[@]}" \
      -o "$OUT/fuzz_measurement_family"
    ;;
  template_reader)
    SEEDS="$ROOT/fuzz/corpus-template"
    RUN="$ROOT/fuzz/corpus-run-template"
    # Qt's JSON parser leaks on some malformed input (see aux_library): leak reports stay off.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
    read -r -a QT <<<"$(pkg-config --cflags --libs Qt5Qml Qt5Core)"
    MOC="$(pkg-config --variable=host_bins Qt5Core)/moc"
    MOCS=()
    for h in templates/HandleOpenTemplate templates/TemplateChannel templates/Template storage/StoredFile \
             measurement/MeasurementEnums inputs/VADCEnums channels/AbstractUnit channels/UnitManager \
             channels/UnitBinary channels/UnitCurrent channels/UnitCustom channels/UnitFlowrate \
             channels/UnitFrequency channels/UnitNone channels/UnitParticle channels/UnitPower \
             channels/UnitRotationalSpeed channels/UnitSpeed channels/UnitVolume channels/UnitWaterOil; do
      "$MOC" -I"$ROOT/src" "$ROOT/src/$h.h" -o "$OUT/obj/moc_$(basename "$h").cpp"
      MOCS+=("$OUT/obj/moc_$(basename "$h").cpp")
    done
    clang++ -std=c++17 -fPIC "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" \
      "$ROOT/fuzz/fuzz_template_reader.cpp" "$ROOT/src/templates/HandleOpenTemplate.cpp" \
      "$ROOT/src/templates/TemplateChannel.cpp" "$ROOT/src/templates/TemplateFileReader.cpp" \
      "$ROOT/src/templates/Template.cpp" "$ROOT/src/storage/StoredFile.cpp" \
      "$ROOT/src/storage/StoredFileList.cpp" "$ROOT/src/platform/DevicePath.cpp" \
      "$ROOT"/src/channels/Unit*.cpp "$ROOT/src/channels/AbstractUnit.cpp" "${MOCS[@]}" "${QT[@]}" \
      -o "$OUT/fuzz_template_reader"
    ;;
  usb_telegram)
    SEEDS="$ROOT/fuzz/corpus-pc"
    RUN="$ROOT/fuzz/corpus-run-usb"
    clang++ -std=c++17 "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" \
      "$ROOT/fuzz/fuzz_usb_telegram.cpp" "$ROOT/src/pclink/UsbTelegramCollector.cpp" \
      -o "$OUT/fuzz_usb_telegram"
    ;;
  measurement_reader)
    SEEDS="$ROOT/fuzz/corpus-measurement"
    RUN="$ROOT/fuzz/corpus-run-reader"
    # Qt is not instrumented; the readers, the units and their use of Qt are.
    read -r -a QT <<<"$(pkg-config --cflags --libs Qt5Core Qt5Gui Qt5Widgets Qt5Charts Qt5Qml Qt5Quick)"
    MOC="$(pkg-config --variable=host_bins Qt5Core)/moc"
    MOCS=()
    for h in "$ROOT"/src/measurement/MeasurementLoadPreview.h "$ROOT"/src/measurement/MeasurementLoadDataList.h \
             $(grep -l Q_OBJECT "$ROOT"/src/channels/Unit*.h "$ROOT"/src/channels/AbstractUnit.h); do
      "$MOC" -I"$ROOT/src" "$h" -o "$OUT/obj/moc_$(basename "${h%.h}").cpp"
      MOCS+=("$OUT/obj/moc_$(basename "${h%.h}").cpp")
    done
    build_cbor
    clang++ -std=c++17 -fPIC "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" -isystem "$CBOR" \
      "$ROOT/fuzz/fuzz_measurement_reader.cpp" "$ROOT/src/measurement/MeasurementBlockReader.cpp" \
      "$ROOT/src/measurement/MeasurementLoadPreview.cpp" "$ROOT"/src/measurement/MeasurementLoadDataList*.cpp \
      "$ROOT/src/measurement/MeasurementCsvFile.cpp" "$ROOT/src/measurement/MeasurementDataFile.cpp" \
      "$ROOT/src/measurement/MeasurementIndexFile.cpp" "$ROOT/src/channels/AbstractUnit.cpp" \
      "$ROOT/src/platform/DevicePath.cpp" \
      "$ROOT"/src/channels/Unit*.cpp "$ROOT/src/Util/Common/Crc.cpp" \
      "$ROOT"/src/Util/Cbor/*.cpp "$ROOT/src/Util/Common/Exceptions.cpp" \
      "${MOCS[@]}" "$OUT"/obj/cbor*.o "${QT[@]}" -o "$OUT/fuzz_measurement_reader"
    ;;
  command_handler)
    SEEDS="$ROOT/fuzz/corpus-pc"
    RUN="$ROOT/fuzz/corpus-run-command"
    # The handler reaches most of the program. The handler and the telegram code are built here
    # with the fuzzer's instrumentation; the rest comes uninstrumented from the tests' shared
    # library of the CMake build (scripts/build.sh --target qovii_shared first). Singletons and
    # Qt keep their memory to the end: leak reports stay off.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
    LIB="${QOVII_BUILD_DIR:-$ROOT/build}/src"
    if [[ ! -f "$LIB/libqovii_shared.so" ]]; then
      echo "$LIB/libqovii_shared.so missing: scripts/build.sh --target qovii_shared" >&2
      exit 1
    fi
    read -r -a QT <<<"$(pkg-config --cflags --libs Qt5Core Qt5Gui Qt5Qml Qt5Quick Qt5Network Qt5Charts)"
    clang++ -std=c++17 -fPIC "${SAN[@]}" -fsanitize=fuzzer -I"$ROOT/src" -isystem "$CBOR" \
      "$ROOT/fuzz/fuzz_command_handler.cpp" "$ROOT/src/pclink/CommandHandler.cpp" \
      "$ROOT/src/pclink/PcCommand.cpp" "$ROOT/src/pclink/LinkTelegram.cpp" \
      -L"$LIB" -lqovii_shared -Wl,-rpath,"$LIB" "${QT[@]}" -o "$OUT/fuzz_command_handler"
    ;;
  *)
    echo "unknown target $TARGET (decode_cbor, maintenance_request, aux_library, pc_telegram, measurement_family, template_reader, usb_telegram, measurement_reader, command_handler)" >&2
    exit 1
    ;;
esac
mkdir -p "$RUN"

cd "$OUT"
exec "./fuzz_$TARGET" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$OUT/" "$@" "$RUN" "$SEEDS"
