#!/bin/sh
# Makes the setup program: the installer script followed by the stripped executable, gzip-compressed.
#   make-setup-program.sh <executable> <output>
set -eu
executable=$1
output=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip -o "$work/kivoro" "$executable"
cp "$(dirname "$0")/setup-program.sh" "$work/setup"
gzip -9nc "$work/kivoro" >>"$work/setup"
chmod 755 "$work/setup"
mv -f "$work/setup" "$output"
