#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Not part of the test suites.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

echo "== pages: main page weight and first paint"
npx --no-install vite-node bench/ui/main-page-weight.ts

echo "== messaging: send → shown (channel and direct conversation), opening a channel, 5,000 messages listed (older page, live insert, page memory)"
npx --no-install vite-node bench/messaging/message-view.ts

echo "== messaging: friends layout first render, 500 friends and 50 requests against 5 friends"
npx --no-install vite-node bench/messaging/friends-layout.ts

echo "== communities: switching community (200 members against 3), live member list"
npx --no-install vite-node bench/communities/main-screen.ts

echo "== host: asset table serving; cold and warm start to load and to the sign-in screen painted, where the time goes, memory, bridge round trip and size against Chromium --app"
"$KIVORO_BUILD_DIR"/bench/host/kivoro-bench-asset-serving
node bench/host/startup-and-memory.mjs

echo "== host: voice join → the overlay window's first paint with the call's record, against the main window's next frame"
npx --no-install vite-node bench/host/overlay-paint.ts

echo "== realtime: change delivery to 1/100/1,000 subscribers, broadcast fan-out to 999 sockets, 500 presence joins"
node bench/realtime/realtime-bench.mjs

echo "== realtime: a victim's private join, quiet and beside join floods (20 sockets × 30 checks; 20,000 frames from one socket)"
node bench/realtime/join-flood-bench.mjs

echo "== local backend REST: select latency p50/p99 and req/s at 1, 8, 64 clients with row-level security, against a no-database baseline"
node bench/backend/rest-select.mjs

echo "== local backend: noisy neighbour — heartbeat and one-row REST p99 while another client runs the heaviest allowed requests (and one token 32 at once), against quiet"
node bench/backend/noisy-neighbour.mjs

echo "== voice: one page joins rooms of 2/4/6/10/16 simulated participants: join → every other one heard, the page's main-thread and process CPU and upload; one speaking-detector tick with 8 peers"
npx --no-install vite-node bench/voice/voice-join.ts
npx --no-install vite-node bench/voice/speaking-tick.ts

echo "== voice: join in the real host against a Chromium peer → first remote audio heard, p50/p95 against Chromium-to-Chromium"
npx --no-install vite-node bench/voice/host-voice-join.ts

echo "== voice: direct call, \"Atender\" → first remote audio heard on both sides"
npx --no-install vite-node bench/voice/call-answer.ts

echo "== voice: screen share start → first decoded frame on each of 2 viewers"
npx --no-install vite-node bench/voice/screen-share.ts
