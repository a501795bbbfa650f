#!/usr/bin/env bash
# The host's own behaviour (tests/host/e2e/native, Node test runner): the real host executable under Xvfb (openbox
# where a window manager is needed), driven over the Chrome DevTools Protocol: pages, bridge, windows, drag
# regions, links, notifications on a private session bus, storage, the update flow against a local HTTPS server,
# the package, and the voice and screen-capture path.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
require_built "$KIVORO_HOST_EXECUTABLE" "$KIVORO_BUILD_DIR/tests/host/kivoro-test-host" \
  "$KIVORO_BUILD_DIR/tests/host/kivoro-test-notification-service"
exec node --test --test-concurrency=1 --test-reporter=spec tests/host/e2e/native/
