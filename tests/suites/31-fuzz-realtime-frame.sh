#!/usr/bin/env bash
# Fuzzes the realtime websocket frame parser with every frame kind and protocol version (tests/fuzz/realtime-frame).
exec "$(dirname "$0")/../fuzz/run.sh" realtime-frame 65536
