#!/usr/bin/env bash
# libFuzzer on the realtime websocket frame parser for a bounded time, from the
# committed seed frames; any crash, leak or undefined behaviour fails the suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
seconds="${KIVORO_FUZZ_SECONDS:-60}"
fuzzer="$KIVORO_BUILD_DIR/backend/local/realtime/fuzz/kivoro-realtime-frame-fuzzer"
# CMake skips the fuzzer when it finds no clang++: say so rather than pass without fuzzing
require_built "$fuzzer"
corpus="$PWD/backend/local/realtime/fuzz/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"

# libFuzzer writes crash files into the working folder
cd "$work"
"$fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$work/corpus" "$corpus"
