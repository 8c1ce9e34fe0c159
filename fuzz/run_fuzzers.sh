#!/usr/bin/env bash
# Builds the libFuzzer targets through the CMake preset `fuzz` (clang, in
# build/fuzz of the source tree) and runs each for a while.
#
#   fuzz/run_fuzzers.sh <build-dir>
#
# The working corpus (seeded from fuzz/corpus/ and kept between runs, so longer
# runs build on shorter ones), a log per target and, when a target fails, the
# input that broke it (crashes/<target>-crash-..., -leak-..., -timeout-...,
# -oom-...) go under <build-dir>/fuzz-run.
#
# Environment:
#   FUZZ_SECONDS  seconds of fuzzing (default 60), in two lanes side by side: the
#                 line reader has one to itself, the other targets share the
#                 other, one after another; 0 only builds them
#   FUZZ_TARGETS  which targets, e.g. "line_reader" (default: all)
#   FUZZ_JOBS     build jobs (default 4)
#
# Exit status: 0 when every target ran clean, 1 on a crash, leak, timeout or
# build failure, 77 when clang++ or its fuzzer runtime is not installed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
if [ $# -ne 1 ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
mkdir -p "$1"
work="$(cd "$1" && pwd)/fuzz-run"
seconds="${FUZZ_SECONDS:-60}"
targets="${FUZZ_TARGETS:-line_reader key_decoder byte_kernels utf8_reading pc_text_runs brace_names disk_image cbm_screen ansi_screens ansi_reader sauce basic_program editor_files}"
jobs="${FUZZ_JOBS:-4}"
bin="$root/build/fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "SKIP: clang++ not found (install the packages clang and libclang-rt-14-dev)"
  exit 77
fi
mkdir -p "$work/crashes"

# A compiler without the fuzzer runtime cannot link even an empty target.
probe="$work/probe.cc"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe" -o "$work/probe" >"$work/probe.log" 2>&1; then
  echo "SKIP: clang++ cannot build a libFuzzer target (install libclang-rt-14-dev):"
  sed 's/^/  /' "$work/probe.log"
  exit 77
fi

# The build is CMake's own, incremental like any other.
(
  cd "$root"
  cmake --preset fuzz >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    exit 1
  }
  fuzz_targets=()
  for target in $targets; do fuzz_targets+=(--target "${target}_fuzz"); done
  cmake --build --preset fuzz -j "$jobs" "${fuzz_targets[@]}" >"$work/build.log" 2>&1 || {
    tail -n 60 "$work/build.log"
    echo "FAILED: the fuzz targets do not build (log: $work/build.log)" >&2
    exit 1
  }
)

max_len_of() {
  case "$1" in
    line_reader) echo 70000 ;;  # room for lines past the 32,766-byte limit
    disk_image) echo 9100 ;;    # the directory track, the first sectors, error bytes
    sauce) echo 20000 ;;        # room for the longest tail, a comment block of 255 lines
    *) echo 4096 ;;
  esac
}

if [ "$seconds" = 0 ]; then
  echo "built in $work (FUZZ_SECONDS=0: not run)"
  exit 0
fi

# One run of a target for $2 seconds; it keeps its own corpus and log.
fuzz_one() {
  local target="$1" secs="$2" corpus="$work/corpus/$1"
  rm -f "$work/$target.status"
  mkdir -p "$corpus"
  cp -n "$here/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${secs}s (log: $work/$target.log)"
  (
    cd "$work"
    exec "$bin/${target}_fuzz" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$(max_len_of "$target")" -print_final_stats=1 \
      -artifact_prefix="$work/crashes/$target-" "$corpus"
  ) >"$work/$target.log" 2>&1
}

# Two lanes side by side, so the whole takes $seconds: the line reader in one,
# the other targets one after another in the other, sharing its time. A lane
# goes on after a failure; each target's status is kept.
lane_one=() lane_two=()
for target in $targets; do
  if [ "$target" = line_reader ]; then lane_one+=("$target"); else lane_two+=("$target"); fi
done
run_lane() {
  local share=$((seconds / $#))
  [ "$share" -gt 0 ] || share=1
  for target in "$@"; do
    fuzz_one "$target" "$share" && echo 0 >"$work/$target.status" || echo 1 >"$work/$target.status"
  done
}
lanes=()
if [ "${#lane_one[@]}" -gt 0 ]; then
  run_lane "${lane_one[@]}" &
  lanes+=($!)
fi
if [ "${#lane_two[@]}" -gt 0 ]; then
  run_lane "${lane_two[@]}" &
  lanes+=($!)
fi
for pid in "${lanes[@]}"; do wait "$pid"; done

status=0
for target in $targets; do
  if [ "$(cat "$work/$target.status" 2>/dev/null)" = 0 ]; then
    echo "$target: clean ($(grep -o 'stat::number_of_executed_units: [0-9]*' \
      "$work/$target.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    status=1
    echo "$target: FAILED; the end of its log:"
    tail -n 60 "$work/$target.log" | sed 's/^/  /'
  fi
done
if [ "$status" -ne 0 ]; then
  echo "inputs that broke a target are in $work/crashes/; replay one with"
  echo "  $bin/<target>_fuzz <file>"
fi
exit "$status"
