#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds everything: packages, npm modules, pages, host, local backend.
# KIVORO_BUILD_DIR picks the build folder (default out/), as it does for the suites.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KIVORO_BUILD_DIR:-out}"

if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
packages=$(grep -v '^\s*#' scripts/apt-packages.txt | grep -v '^\s*$' | tr '\n' ' ')
missing=$(dpkg-query -W -f='${Package} ${Status}\n' $packages 2>/dev/null | grep -v 'install ok installed' | cut -d' ' -f1 || true)
# dpkg-query prints nothing for packages it has never heard of
for p in $packages; do dpkg-query -W "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$(echo $missing)" ]; then
  echo "setup: installing Debian packages:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $packages
fi

echo "setup: npm modules"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
# tsconfig.json extends what SvelteKit generates; a fresh clone has none of it yet
env -u KIVORO_PAGES_OUT npx svelte-kit sync

echo "setup: building (pages, asset table, host, local backend) in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# A missing install step shows here, named, rather than as a failing test later.
missing_commands=""
while read -r command package; do
  case "$command" in '' | '#'*) continue ;; esac
  PATH="$PATH:/usr/sbin:/sbin" command -v "$command" >/dev/null 2>&1 || missing_commands="$missing_commands $command ($package)"
done <scripts/required-commands.txt
if [ -n "$missing_commands" ]; then
  echo "setup: commands the suites need are missing:$missing_commands" >&2
  exit 1
fi
echo "setup: done"
