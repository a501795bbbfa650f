#!/usr/bin/env bash
# Fuzzes the REST query-string parser (with the planner and SQL builder behind it) for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
fuzzer="$KIVORO_BUILD_DIR/tests/backend/query_params_fuzzer"
# CMake skips the fuzzer when it finds no clang++: say so rather than pass without fuzzing
require_built "$fuzzer"
seconds="${KIVORO_FUZZ_SECONDS:-60}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/backend/fuzz/corpus/* "$work/"
# The seed corpus stays untouched; new inputs land in the temporary copy.
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work" 2>&1 | grep -E '^(#[0-9]+ +DONE|stat::|==[0-9]+==|SUMMARY|INFO: Running|Done)' || true
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "fuzzer found a failure (exit $status); reproducer:"
  ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null | head -5
  for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do [ -f "$artifact" ] && xxd "$artifact" | head -20; done
  exit 1
fi
echo "fuzz: no failure in ${seconds} s"
