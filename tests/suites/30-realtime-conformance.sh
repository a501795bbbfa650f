#!/usr/bin/env bash
# Realtime: the unit tests of the protocol logic (also part of 20-backend-unit),
# then the conformance files of tests/realtime, each starting its own local
# backend (free port, temp data folder) and driving it with the real supabase-js.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
units="$KIVORO_BUILD_DIR/tests/backend/unit/realtime/kivoro_realtime_unit_tests"
require_built "$units" "$KIVORO_BACKEND_BIN"

echo "--- realtime unit tests"
"$units" --gtest_brief=1

echo "--- realtime conformance (supabase-js)"
node --test --test-concurrency=1 --test-timeout=120000 --test-reporter=spec tests/realtime/*.test.mjs
