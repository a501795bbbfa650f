#!/usr/bin/env bash
# Runs a command against a throwaway PostgreSQL 15 cluster that holds the
# platform stand-ins and every migration. The cluster lives in a temp folder,
# listens only on a Unix socket there, and is stopped on exit.
# Usage: tests/schema/with-cluster.sh <command> [args…]
# The command sees PGHOST, PGUSER and PGDATABASE set for that cluster.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
pg_bin=/usr/lib/postgresql/15/bin

work=$(mktemp -d /tmp/kivoro-schema.XXXXXX)
# initdb refuses to run as root: the cluster then belongs to the postgres user
as_owner() {
  if [ "$(id -u)" = 0 ]; then "$(PATH="$PATH:/usr/sbin:/sbin" command -v runuser)" -u postgres -- "$@"; else "$@"; fi
}
if [ "$(id -u)" = 0 ]; then chown postgres: "$work"; fi

cleanup() {
  as_owner "$pg_bin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

as_owner "$pg_bin/initdb" -D "$work/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 \
  || { cat "$work/initdb.log"; exit 1; }
as_owner "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-c listen_addresses='' -c unix_socket_directories='$work' -c wal_level=logical -c fsync=off" start >/dev/null \
  || { cat "$work/server.log"; exit 1; }

export PGHOST="$work" PGUSER=postgres PGDATABASE=postgres
export PGOPTIONS="-c client_min_messages=warning"
psql_file() { psql -X -q -v ON_ERROR_STOP=1 -f "$1" >/dev/null || { echo "failed to apply $1"; exit 1; }; }

# the platform file runs twice: it must be idempotent
psql_file "$root/backend/local/sql/00-platform.sql"
psql_file "$root/backend/local/sql/00-platform.sql"
for migration in "$root"/supabase/migrations/*.sql; do psql_file "$migration"; done
psql -X -q -v ON_ERROR_STOP=1 -c 'create extension if not exists pgtap' >/dev/null

"$@"
