#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test suite.
# Suites are the executable files in tests/suites/, run in name order; each exits non-zero on failure.
set -uo pipefail
cd "$(dirname "$0")/.."
export KIVORO_ROOT="$PWD"

scripts/setup.sh || { echo "setup failed"; exit 1; }

passed=0; failed=0; failures=""
for suite in tests/suites/*.sh; do
  [ -x "$suite" ] || continue
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  start=$(date +%s)
  if "$suite"; then
    passed=$((passed + 1)); echo "=== suite $name: ok ($(( $(date +%s) - start )) s)"
  else
    failed=$((failed + 1)); failures="$failures $name"; echo "=== suite $name: FAILED ($(( $(date +%s) - start )) s)"
  fi
done
[ -n "$failures" ] && echo "failed suites:$failures"
echo "suites: $passed passed, $failed failed"
[ "$failed" = 0 ]
