#!/usr/bin/env bash
# Runs clang-tidy with the committed configuration over every source file of
# the layers (each file's own headers of the layers with it), or of the layers
# named. Needs a configured test build for the compile commands and the list
# of layers, which the build writes from the one list in CMakeLists.txt:
#   cmake --preset test && tools/tidy.sh [BUILD_DIR [LAYER...]]
# TIDY_JOBS sets how many run at once (all processors by default). Exits 0
# when nothing is found.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
shift $(($# > 0 ? 1 : 0))
if [ $# -gt 0 ]; then
  layers=("$@")
else
  if [ ! -f "$build/layers.list" ]; then
    echo "tidy.sh: $build/layers.list is missing: configure first (cmake --preset test)" >&2
    exit 2
  fi
  mapfile -t layers <"$build/layers.list"
fi
files=()
for layer in "${layers[@]}"; do
  for f in "$layer"/*.cc; do
    # Benchmarks are left out: Google Benchmark's `for (auto _ : state)` loop
    # reads as a dead store to the analyzer.
    [ -e "$f" ] && [[ $f != *_bench.cc ]] && files+=("$f")
  done
done
[ ${#files[@]} -gt 0 ] || { echo "tidy.sh: no source files in: ${layers[*]}" >&2; exit 2; }
# clang-tidy counts the warnings it suppressed in the system's headers on
# standard error; those counts are left out, every finding stays.
{
  printf '%s\n' "${files[@]}" |
    xargs -P "${TIDY_JOBS:-$(nproc)}" -n 2 clang-tidy -p "$build" --quiet 2>&1 1>&3 |
    { grep -Ev '^[0-9]+ warnings? generated\.$' || true; } >&2
} 3>&1
