#!/usr/bin/env bash
# Host units (no display): asset routing, content types, permission set, bridge dispatcher and event bus, window
# options, semantic versions, manifests, minisign signatures, installers (GoogleTest), and the page scripts
# (Node), all through CTest.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-folder.sh
exec ctest --test-dir "$KIVORO_BUILD_DIR" -R '^host\.' --output-on-failure --timeout 60
