#!/usr/bin/env bash
# tests/fuzz/run.sh <fuzzer> <max input length>: runs tests/fuzz/<fuzzer> for KIVORO_FUZZ_SECONDS (default 60)
# from a copy of its seed corpus; any crash, leak, timeout or undefined behaviour fails, with the reproducer shown.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
name="$1" max_len="$2"
fuzzer="$KIVORO_BUILD_DIR/tests/fuzz/kivoro-fuzz-$name"
# CMake skips the fuzzers when it finds no clang++: say so rather than pass without fuzzing
require_built "$fuzzer"
seconds="${KIVORO_FUZZ_SECONDS:-60}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The seed corpus stays untouched; new inputs and artifacts land in the temporary folder.
mkdir "$work/corpus"
cp "tests/fuzz/$name/corpus/"* "$work/corpus/"
status=0
"$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 || status=$?
grep -E '^(#[0-9]+ +DONE|stat::|==[0-9]+==|SUMMARY|INFO: Running|Done)' "$work/log" || true
if [ "$status" -ne 0 ]; then
  echo "$name fuzzer found a failure (exit $status):"
  tail -40 "$work/log"
  for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -f "$artifact" ] && { echo "reproducer $(basename "$artifact"):"; xxd "$artifact" | head -20; }
  done
  exit 1
fi
echo "fuzz $name: no failure in ${seconds} s"
