#!/usr/bin/env bash
# The pages inside the real desktop host (Xvfb, Qt WebEngine), against a local backend of their own.
set -euo pipefail
cd "$(dirname "$0")/../.."
for binary in "${KIVORO_HOST_EXECUTABLE:-out/src/kivoro}" "${KIVORO_LOCAL_BACKEND:-out/backend/local/kivoro-local-backend}"; do
  if [ ! -x "$binary" ]; then
    echo "61-e2e-host: $binary is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done
npx --no-install vitest run --config tests/e2e/vitest.host.config.ts
