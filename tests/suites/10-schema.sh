#!/usr/bin/env bash
# Schema and access rules: the platform stand-ins and every migration on a
# throwaway PostgreSQL 15, then the pgTAP files of tests/schema.
set -euo pipefail
cd "$(dirname "$0")/../.."

run_tests() {
  export PGOPTIONS='-c client_min_messages=warning'
  psql -X -q -v ON_ERROR_STOP=1 -f tests/schema/support/harness.sql
  psql -X -q -v ON_ERROR_STOP=1 -f tests/schema/support/fixture.sql
  pg_prove --failures tests/schema/*.sql
}
export -f run_tests

exec tests/schema/with-cluster.sh bash -c run_tests
