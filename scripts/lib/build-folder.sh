# Sourced from the repository root by the suites, scripts/run.sh and bench/run.sh: the build folder (KIVORO_BUILD_DIR, default out/) as an absolute
# path, the programs in it that tests start, and a check that names what was not built.
KIVORO_BUILD_DIR="$(realpath -m "${KIVORO_BUILD_DIR:-out}")"
export KIVORO_BUILD_DIR
export KIVORO_BACKEND_BIN="${KIVORO_BACKEND_BIN:-$KIVORO_BUILD_DIR/backend/local/kivoro-local-backend}"
export KIVORO_HOST_EXECUTABLE="${KIVORO_HOST_EXECUTABLE:-$KIVORO_BUILD_DIR/src/kivoro}"

# require_built <program>… : fails the suite with one line per program that is not there.
require_built() {
  local program status=0
  for program; do
    [ -x "$program" ] || { echo "$(basename "$0" .sh): $program was not built (run scripts/setup.sh)" >&2; status=1; }
  done
  [ "$status" = 0 ] || exit 1
}
