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
python3 - supabase/migrations <<'PY'
import os, re, sys
names = sorted(os.listdir(sys.argv[1]))
odd = [n for n in names if not re.fullmatch(r"[0-9]+_[a-z0-9_]+\.sql", n)]
versions = [n.split("_", 1)[0] for n in names]
dupes = sorted({v for v in versions if versions.count(v) > 1})
if odd or dupes or not names:
    sys.exit(f"migrations: names the tool would skip {odd}, versions used twice {dupes}")
print(f"migrations: {len(names)} in the tool's pattern")
PY

check_bucket() {
  local row
  row=$(psql -X -A -t -v ON_ERROR_STOP=1 -c "select public, file_size_limit from storage.buckets where id = 'uploads'")
  python3 - "$row" <<'PY'
import sys, tomllib
bucket = tomllib.load(open("supabase/config.toml", "rb"))["storage"]["buckets"]["uploads"]
units = {"KiB": 1024, "MiB": 1024 ** 2, "GiB": 1024 ** 3, "KB": 1000, "MB": 1000 ** 2, "GB": 1000 ** 3, "B": 1}
size = bucket["file_size_limit"]
unit = next(u for u in units if size.endswith(u))
expected = f"{'t' if bucket['public'] else 'f'}|{int(size[: -len(unit)]) * units[unit]}"
if sys.argv[1] != expected:
    sys.exit(f"uploads bucket from the migrations is {sys.argv[1]!r}, config.toml says {expected!r}")
print(f"uploads bucket: {expected}, as config.toml says")
PY
}
export -f check_bucket
tests/schema/with-cluster.sh bash -c check_bucket

# The backend refuses to start on a config.toml that lacks one of its settings; here it only prints them.
settings=$("$KIVORO_BACKEND_BIN" --print-settings)
python3 - "$settings" <<'PY'
import json, re, sys, tomllib
config = tomllib.load(open("supabase/config.toml", "rb"))

def seconds(value):  # "1m30s" and "90s" are the same interval
    parts = re.fullmatch(r"(?:[0-9]+(?:h|ms|m|s))+", value) and re.findall(r"([0-9]+)(h|ms|m|s)", value)
    return sum(int(n) * {"h": 3600, "m": 60, "s": 1, "ms": 0.001}[u] for n, u in parts) if parts else value

wrong = []
for key, value in json.loads(sys.argv[1]).items():
    given = config
    for part in key.split("."):
        given = given.get(part, {}) if isinstance(given, dict) else {}
    if isinstance(value, str) and isinstance(given, str):
        given, value = seconds(given), seconds(value)
    if given != value:
        wrong.append(f"{key}: config.toml {given!r}, backend {value!r}")
if wrong:
    sys.exit("settings read differently:\n  " + "\n  ".join(wrong))
print(f"config.toml: the {len(json.loads(sys.argv[1]))} settings the local backend reads, with the same values")
PY
