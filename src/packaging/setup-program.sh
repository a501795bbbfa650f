#!/bin/sh
# Kivoro's setup program for Linux: installs the executable carried at the end of this file.
#   <this file> [--target <executable path>] [--wait-pid <pid>] [-- <arguments>]
# --target: the file to replace (default ~/.local/bin/kivoro). --wait-pid: the running program being updated,
# waited for so that the new one starts only after it has let go of its profile. With "--" the installed program
# is started afterwards with the arguments that follow.
set -eu
target="${HOME}/.local/bin/kivoro"
wait_pid=""
start=""
while [ $# -gt 0 ]; do
  case "$1" in
    --target) target=$2; shift 2 ;;
    --wait-pid) wait_pid=$2; shift 2 ;;
    --) shift; start=1; break ;;
    *) echo "kivoro setup: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -n "$wait_pid" ]; then
  # At most a minute: the program ends right after starting this, and a stuck one must not block the update.
  for _ in $(seq 1 600); do
    kill -0 "$wait_pid" 2>/dev/null || break
    sleep 0.1
  done
fi

folder=$(dirname "$target")
mkdir -p "$folder"
partial=$(mktemp "$folder/.kivoro-setup.XXXXXX")
trap 'rm -f "$partial"' EXIT
payload_line=$(sed -n '/^__KIVORO_PAYLOAD__$/{=;q;}' "$0")
tail -n +"$((payload_line + 1))" "$0" | gzip -dc >"$partial"
chmod 755 "$partial"
# A rename: a program still running from the old file keeps it until it ends.
mv -f "$partial" "$target"
trap - EXIT
echo "kivoro setup: installed $target"
if [ -n "$start" ]; then exec "$target" "$@"; fi
exit 0
__KIVORO_PAYLOAD__
