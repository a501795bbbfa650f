#!/usr/bin/env bash
# Protocol conformance of kivoro-local-backend, driven by the real @supabase/supabase-js from Node.
# Each test file starts its own backend (free port, fresh data folder) and stops it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_BACKEND_BIN"
exec node --test --test-concurrency=3 --test-reporter=spec tests/backend/conformance/
