#!/usr/bin/env bash
# Publishes a release: builds this platform's setup program for the given version, signs it with a minisign secret
# key, writes latest.json and uploads both to releases/ in the "uploads" bucket of a backend, with its service key.
#
#   scripts/release.sh --version 0.2.4 [--notes TEXT] [--secret-key FILE] [--public-key FILE]
#                      [--backend URL] [--service-key-file FILE] [--build-dir DIR] [--no-upload DIR]
#
# Defaults fit a local build and the local backend of scripts/run.sh: the key pair the build folder made
# ($KIVORO_BUILD_DIR/local-release-key/), the backend URL of settings.json and the service key in .data/.
# The service key may also come in KIVORO_SERVICE_KEY (never on the command line, where other users see it).
# --no-upload DIR writes the setup program, its signature and latest.json into DIR instead of uploading.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

version="" notes="" secret_key="" public_key="" backend="" service_key_file="" release_build="" output_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --version) version=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --secret-key) secret_key=$2; shift 2 ;;
    --public-key) public_key=$2; shift 2 ;;
    --backend) backend=$2; shift 2 ;;
    --service-key-file) service_key_file=$2; shift 2 ;;
    --build-dir) release_build=$2; shift 2 ;;
    --no-upload) output_dir=$2; shift 2 ;;
    *) echo "release: unknown option $1 (see the top of scripts/release.sh)" >&2; exit 2 ;;
  esac
done
fail() { echo "release: $*" >&2; exit 1; }

[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version MAJOR.MINOR.PATCH is required"
secret_key=${secret_key:-$KIVORO_BUILD_DIR/local-release-key/kivoro-local.key}
public_key=${public_key:-${secret_key%.key}.pub}
[ -f "$secret_key" ] || fail "no secret key at $secret_key"
[ -f "$public_key" ] || fail "no public key at $public_key"
backend=${backend:-$(python3 -c 'import json; print(json.load(open("settings.json"))["backendUrl"])')}
backend=${backend%/}
release_build=${release_build:-$KIVORO_BUILD_DIR/release-$version}

# The release carries the public key, so that its own later updates verify against the same key.
echo "release: building $version in $release_build"
cmake -S . -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVORO_VERSION="$version" \
  -DKIVORO_UPDATE_PUBLIC_KEY="$(base64 -w0 "$public_key")" -DKIVORO_BUILD_TESTS=OFF -DKIVORO_BUILD_BACKEND=OFF >/dev/null
cmake --build "$release_build" --target kivoro-setup
setup="$release_build/kivoro-$version-linux-x86_64-setup"
name=$(basename "$setup")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$setup" "$work/$name"
# The trusted comment is signed too: it names what this signature is for.
minisign -S -s "$secret_key" -m "$work/$name" -x "$work/$name.minisig" -t "kivoro $version $name" >/dev/null
minisign -V -p "$public_key" -m "$work/$name" -x "$work/$name.minisig" >/dev/null || fail "the signature does not verify with $public_key"

releases="$backend/storage/v1/object/public/uploads/releases"
python3 scripts/lib/release-manifest.py "$version" "$notes" "$releases/$name" "$work/$name.minisig" >"$work/latest.json"

if [ -n "$output_dir" ]; then
  mkdir -p "$output_dir"
  cp "$work/$name" "$work/$name.minisig" "$work/latest.json" "$output_dir/"
  echo "release: $version written to $output_dir"
  exit 0
fi

service_key=${KIVORO_SERVICE_KEY:-}
if [ -z "$service_key" ]; then
  service_key_file=${service_key_file:-.data/service_role_key}
  [ -f "$service_key_file" ] || fail "no service key: set KIVORO_SERVICE_KEY or --service-key-file (local backend: <data-dir>/service_role_key)"
  service_key=$(<"$service_key_file")
fi
upload() { # <file> <object name> <content type>
  curl -fsS -o /dev/null -X POST "$backend/storage/v1/object/uploads/releases/$2" \
    -H @<(printf 'Authorization: Bearer %s\napikey: %s\n' "$service_key" "$service_key") \
    -H "x-upsert: true" -H "Content-Type: $3" --data-binary @"$1" || fail "uploading $2 to $backend failed"
}
# The program first: a manifest must never point at a file that is not there yet.
upload "$work/$name" "$name" application/octet-stream
upload "$work/$name.minisig" "$name.minisig" text/plain
upload "$work/latest.json" latest.json application/json
echo "release: $version published at $releases/latest.json"
