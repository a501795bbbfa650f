#!/usr/bin/env bash
# Pages end to end: the local backend, the pages built against it, Debian's Chromium.
# The harness starts and stops every server itself (tests/e2e/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
backend="${KIVORO_LOCAL_BACKEND:-out/backend/local/kivoro-local-backend}"
if [ ! -x "$backend" ]; then
  echo "60-e2e: $backend is missing (run scripts/setup.sh)" >&2
  exit 1
fi
npx --no-install vitest run --config tests/e2e/vitest.e2e.config.ts
