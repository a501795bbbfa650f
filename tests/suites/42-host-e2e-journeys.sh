#!/usr/bin/env bash
# The product's journeys inside the real desktop host (tests/host/e2e/journeys, Vitest): the compiled-in pages
# under Xvfb against a local backend of their own; the update journey uses the test host and builds one release
# with scripts/release.sh (in <build>/release-e2e).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_HOST_EXECUTABLE" "$KIVORO_BACKEND_BIN" "$KIVORO_BUILD_DIR/tests/host/kivoro-test-host"
npx --no-install vitest run --config tests/host/e2e/journeys/vitest.config.ts
