#!/usr/bin/env bash
# Runs the start-of-a-repair benchmark on a private MariaDB server.
#   bench/run-start-bench.sh [BUILD_DIR] [-- bench options]
# BUILD_DIR defaults to build/bench; the bench_start target is built there
# (BENCH_TARGET picks another, as bench/run-office-start-bench.sh does).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
shift || true
[ "${1:-}" = "--" ] && shift
TARGET=${BENCH_TARGET:-bench_start}
BIN="$BUILD/bench/$TARGET"
if [ ! -x "$BIN" ]; then
  bash "$ROOT/scripts/setup-packages.sh"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target "$TARGET"

DBDIR="$BUILD/${TARGET//_/-}-db"
bash "$ROOT/scripts/db-start.sh" "$DBDIR" >/dev/null
trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR" >/dev/null 2>&1 || true' EXIT
set -a
. "$DBDIR/server.env"
set +a
"$BIN" "$@"
