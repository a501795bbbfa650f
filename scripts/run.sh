#!/usr/bin/env bash
# Sets up this machine and builds everything (scripts/setup.sh), starts the local backend on port 54321 when it
# was built, and opens Kivoro on the current display. The backend stops when the program exits (after an installed
# update: when the new version exits).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
source scripts/lib/build-folder.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY is not set); open a desktop session or run under Xvfb" >&2
  exit 1
fi

backend="$KIVORO_BACKEND_BIN"
backend_pid=""
stop_backend() {
  if [ -n "$backend_pid" ] && kill -0 "$backend_pid" 2>/dev/null; then
    kill -TERM "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
}
trap stop_backend EXIT INT TERM

if [ -x "$backend" ]; then
  mkdir -p .data
  log=$(mktemp)
  "$backend" --data-dir .data --port 54321 >"$log" 2>&1 &
  backend_pid=$!
  echo "run: starting the local backend (log: $log)"
  for _ in $(seq 1 600); do
    if grep -q "Kivoro local backend ready" "$log"; then break; fi
    if ! kill -0 "$backend_pid" 2>/dev/null; then
      echo "run: the local backend stopped:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
  grep -q "Kivoro local backend ready" "$log" || { echo "run: the local backend did not get ready" >&2; exit 1; }
  grep "Kivoro local backend ready" "$log"
else
  echo "run: no local backend was built; the program starts without one"
fi

# Running as root (containers, CI machines) needs the engine's sandbox off.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
program=$(realpath "$KIVORO_HOST_EXECUTABLE")
status=0
"$program" "$@" || status=$?

# Installing an update ends the program after starting its setup program ("--target <this executable>"), which
# replaces the executable and then becomes the new version: no child of this script. Keep the backend running
# until that one ends too.
setup_running() {
  local process
  for process in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$process/cmdline" | grep -A1 -xF -- --target | grep -qxF -- "$program" && return 0
  done
  return 1
}
new_version_running() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/exe" 2>/dev/null)" = "$program" ] && return 0
  done
  return 1
}
if setup_running; then
  echo "run: installing an update; the new version will use the same backend"
  while setup_running; do sleep 0.5; done
  while new_version_running; do sleep 1; done
fi
exit "$status"
