#!/usr/bin/env bash
# Runs the start-of-a-repair benchmark on a private MariaDB server.
#   bench/run-start-bench.sh [BUILD_DIR] [-- bench options]
# BUILD_DIR defaults to build; the bench_start target must be built there.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
shift || true
[ "${1:-}" = "--" ] && shift
BIN="$BUILD/bench/bench_start"
if [ ! -x "$BIN" ]; then
  echo "build the bench_start target first ($BIN not found)" >&2
  exit 2
fi

DBDIR="$BUILD/bench-start-db"
bash "$ROOT/scripts/db-start.sh" "$DBDIR" >/dev/null
trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR" >/dev/null 2>&1 || true' EXIT
set -a
. "$DBDIR/server.env"
set +a
"$BIN" "$@"
