#!/usr/bin/env bash
# The hosted project folder is what the platform's tool accepts and what the local backend runs with:
# migration names in the tool's pattern, every migration applied to a throwaway PostgreSQL with the platform
# stand-ins, the `uploads` bucket they make equal to config.toml's, and config.toml giving every setting the
# local backend reads, with the values it reads.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_BACKEND_BIN"

# `supabase db push` applies `<version>_<name>.sql` in name order and skips anything else without failing.
python3 tests/hosted-project/checks.py migration_names supabase/migrations

check_bucket() {
  local row
  row=$(psql -X -A -t -v ON_ERROR_STOP=1 -c "select public, file_size_limit from storage.buckets where id = 'uploads'")
  python3 tests/hosted-project/checks.py bucket "$row"
}
export -f check_bucket
tests/schema/with-cluster.sh bash -c check_bucket

# The backend refuses to start on a config.toml that lacks one of its settings; here it only prints them.
settings=$("$KIVORO_BACKEND_BIN" --print-settings)
python3 tests/hosted-project/checks.py settings "$settings"
