#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a short time (60 s by default,
# FUZZ_SECONDS to change it). Skips quietly when clang is not installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${FUZZ_SECONDS:-60}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-short: clang++ not found, fuzzing skipped"
  exit 0
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cmake -S "$root" -B "$build" -DVELNA_FUZZ=ON -DVELNA_TESTS=OFF -DVELNA_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
status=0
for dir in "$here"/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] || continue
  target=fuzz_$name
  cmake --build "$build" -j8 --target "$target"
  corpus=$(mktemp -d)
  seeds=""
  [ -d "$dir/seeds" ] && seeds="$dir/seeds"
  echo "run-short: $target for $seconds s"
  if ! "$build/fuzz/$name/$target" "$corpus" $seeds -max_total_time="$seconds" -max_len=4096 \
      -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/$target-" -print_final_stats=1; then
    status=1
  fi
  rm -rf "$corpus"
done
exit $status
