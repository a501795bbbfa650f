#!/usr/bin/env bash
# Unit tests of the local backend's logic (query parser, planner, SQL builder, JWT, storage input, CORS): GoogleTest via CTest.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${KIVORO_BUILD_DIR:-out}"
[ -x "$build/tests/backend/kivoro_backend_unit_tests" ] || { echo "missing $build/tests/backend/kivoro_backend_unit_tests: run scripts/setup.sh first"; exit 1; }
exec ctest --test-dir "$build" -R '^backend\.' --output-on-failure --timeout 60
