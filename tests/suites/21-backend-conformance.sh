#!/usr/bin/env bash
# Protocol conformance of kivoro-local-backend, driven by the real @supabase/supabase-js from Node.
# Each test file starts its own backend (free port, fresh data folder) and stops it.
set -euo pipefail
cd "$(dirname "$0")/../.."
export KIVORO_BACKEND_BIN="${KIVORO_BACKEND_BIN:-$PWD/out/backend/local/kivoro-local-backend}"
[ -x "$KIVORO_BACKEND_BIN" ] || { echo "missing $KIVORO_BACKEND_BIN: run scripts/setup.sh first"; exit 1; }
exec node --test --test-concurrency=3 --test-reporter=spec tests/backend/conformance/
