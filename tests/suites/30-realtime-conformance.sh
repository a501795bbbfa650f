#!/usr/bin/env bash
# Realtime conformance: the files of tests/realtime, each starting its own local backend (free port, temp data
# folder) and driving it with the real supabase-js. The realtime unit tests run in 20-backend-unit.
# The time limit only stops a file that hangs: a loaded machine takes minutes over one that passes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_BACKEND_BIN"
exec node --test --test-concurrency=1 --test-timeout=300000 --test-reporter=spec tests/realtime/*.test.mjs
