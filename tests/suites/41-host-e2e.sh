#!/usr/bin/env bash
# The real host executable under Xvfb (openbox where a window manager is needed), driven over the Chrome
# DevTools Protocol: pages, bridge, windows, drag regions, links, notifications on a private session bus,
# storage, the update flow against a local HTTPS server, and the voice and screen-capture path.
set -euo pipefail
cd "$(dirname "$0")/../.."
export KIVORO_BUILD_DIR="${KIVORO_BUILD_DIR:-out}"
for program in src/kivoro tests/host/kivoro-test-host tests/host/kivoro-test-notification-service; do
  [ -x "$KIVORO_BUILD_DIR/$program" ] || { echo "missing $KIVORO_BUILD_DIR/$program: run scripts/setup.sh first"; exit 1; }
done
exec node --test --test-concurrency=1 --test-reporter=spec tests/host/e2e/
