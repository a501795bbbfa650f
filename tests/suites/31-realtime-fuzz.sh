#!/usr/bin/env bash
# libFuzzer on the realtime websocket frame parser for a bounded time, from the
# committed seed frames; any crash, leak or undefined behaviour fails the suite.
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${KIVORO_BUILD_DIR:-out}"
seconds="${KIVORO_FUZZ_SECONDS:-60}"
fuzzer="$build/backend/local/realtime/tests/kivoro-realtime-frame-fuzzer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"

cd "$work"
"$OLDPWD/$fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
  "$work/corpus" "$OLDPWD/backend/local/realtime/fuzz/corpus"
