#!/usr/bin/env bash
# Pages end to end: the local backend, the pages built against it, Debian's Chromium.
# The harness starts and stops every server itself (tests/e2e/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_BACKEND_BIN"
npx --no-install vitest run --config tests/e2e/vitest.e2e.config.ts
