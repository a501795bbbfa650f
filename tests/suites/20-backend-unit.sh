#!/usr/bin/env bash
# Unit tests of the local backend's logic (query parser, planner, SQL builder, JWT, storage input, CORS, realtime
# frames, subscriptions, presence, change decoding): GoogleTest via CTest.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_BUILD_DIR/tests/backend/kivoro_backend_unit_tests" "$KIVORO_BUILD_DIR/tests/backend/unit/realtime/kivoro_realtime_unit_tests"
exec ctest --test-dir "$KIVORO_BUILD_DIR" -R '^backend\.' --output-on-failure --timeout 60
