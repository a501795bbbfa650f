#!/usr/bin/env bash
# The pages inside the real desktop host (Xvfb, Qt WebEngine), against a local backend of their own.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_HOST_EXECUTABLE" "$KIVORO_BACKEND_BIN"
npx --no-install vitest run --config tests/e2e/vitest.host.config.ts
