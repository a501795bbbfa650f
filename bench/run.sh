#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Not part of the test suites.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== pages: main page weight and first paint"
npx --no-install vite-node bench/ui/main-page-weight.ts

echo "== messaging: send → shown, opening a channel, 5,000 messages listed"
npx --no-install vite-node bench/messaging/message-view.ts
