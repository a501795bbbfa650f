#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Not part of the test suites.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

# One benchmark that breaks must not hide the figures of the others; the failures are named at the end.
# KIVORO_BENCH_ONLY=<word> runs only the sections whose heading contains it.
failed=()
section=""
wanted() { [ -z "${KIVORO_BENCH_ONLY:-}" ] || [[ "$section" == *"$KIVORO_BENCH_ONLY"* ]]; }
heading() { section="$1"; if wanted; then echo "$1"; fi; }
bench() {
  wanted || return 0
  "$@" || failed+=("$*")
}

heading "== pages: main page weight and first paint"
bench npx --no-install vite-node bench/ui/main-page-weight.ts

heading "== messaging: send → shown (channel and direct conversation), opening a channel, 5,000 messages listed (older page, live insert, page memory)"
bench npx --no-install vite-node bench/messaging/message-view.ts

heading "== messaging: friends layout first render, 500 friends and 50 requests against 5 friends"
bench npx --no-install vite-node bench/messaging/friends-layout.ts

heading "== communities: switching community (200 members against 3), live member list"
bench npx --no-install vite-node bench/communities/main-screen.ts

heading "== host: asset table serving; cold and warm start to load and to the sign-in screen painted, where the time goes, memory, bridge round trip and size against Chromium --app"
bench "$KIVORO_BUILD_DIR"/bench/host/kivoro-bench-asset-serving
bench node bench/host/startup-and-memory.mjs

heading "== host: voice join → the overlay window's first paint with the call's record, against the main window's next frame"
bench npx --no-install vite-node bench/host/overlay-paint.ts

heading "== realtime: change delivery to 1/100/1,000 subscribers, broadcast fan-out to 999 sockets, 500 presence joins"
bench node bench/realtime/realtime-bench.mjs

heading "== realtime: a victim's private join, quiet and beside join floods (20 sockets × 30 checks; 20,000 frames from one socket)"
bench node bench/realtime/join-flood-bench.mjs

heading "== local backend REST: select latency p50/p99 and req/s at 1, 8, 64 clients with row-level security, against a no-database baseline"
bench node bench/backend/rest-select.mjs

heading "== local backend: noisy neighbour — heartbeat and one-row REST p99 while another client runs the heaviest allowed requests (and one token 32 at once), against quiet"
bench node bench/backend/noisy-neighbour.mjs

heading "== voice: one page joins rooms of 2/4/6/10/16 simulated participants: join → every other one heard, the page's main-thread and process CPU and upload; one speaking-detector tick with 8 peers"
bench npx --no-install vite-node bench/voice/voice-join.ts
bench npx --no-install vite-node bench/voice/speaking-tick.ts

heading "== voice: join in the real host against a Chromium peer → first remote audio heard, p50/p95 against Chromium-to-Chromium"
bench npx --no-install vite-node bench/voice/host-voice-join.ts

heading "== voice: direct call, \"Atender\" → first remote audio heard on both sides"
bench npx --no-install vite-node bench/voice/call-answer.ts

heading "== voice: screen share start → first decoded frame on each of 2 viewers"
bench npx --no-install vite-node bench/voice/screen-share.ts

if [ "${#failed[@]}" -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
