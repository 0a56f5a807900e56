#!/usr/bin/env bash
# Runs the office-sized start benchmark on a private MariaDB server.
#   bench/run-office-start-bench.sh [BUILD_DIR] [-- bench options]
# BUILD_DIR defaults to build/bench; the bench_office_start target is built there.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
shift || true
[ "${1:-}" = "--" ] && shift
BIN="$BUILD/bench/bench_office_start"
if [ ! -x "$BIN" ]; then
  bash "$ROOT/scripts/setup-packages.sh"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target bench_office_start

DBDIR="$BUILD/bench-office-start-db"
bash "$ROOT/scripts/db-start.sh" "$DBDIR" >/dev/null
trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR" >/dev/null 2>&1 || true' EXIT
set -a
. "$DBDIR/server.env"
set +a
"$BIN" "$@"
