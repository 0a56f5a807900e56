#!/usr/bin/env bash
# Runs the history benchmark on a private MariaDB server.
#   bench/run-history-bench.sh [BUILD_DIR] [-- bench options]
# BUILD_DIR defaults to build/bench (a Release build of bench_history).
#
# PIN=1 puts the server on the first core and the benchmark (the window and
# its background threads) on the second, with taskset, as a garage's server
# is another machine than its terminal; PIN=0 (the default) lets both use
# every core. Needs taskset and two cores or more.
#
# KEEP=1 leaves the server running at the end, and takes one left running
# by an earlier KEEP=1 run instead of starting a new one: with the bench's
# --reuse, the 10,000,000 log rows are filled once for several runs (pinned
# and not). Stop it with scripts/db-stop.sh BUILD_DIR/bench-history-db.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
shift || true
[ "${1:-}" = "--" ] && shift
BIN="$BUILD/bench/bench_history"
if [ ! -x "$BIN" ]; then
  bash "$ROOT/scripts/setup-packages.sh"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target bench_history

DBDIR="$BUILD/bench-history-db"
if [ "${KEEP:-0}" = 1 ] && [ -f "$DBDIR/server.env" ] && [ -f "$DBDIR/mariadb.pid" ] \
   && kill -0 "$(cat "$DBDIR/mariadb.pid")" 2>/dev/null; then
  echo "reusing the server left running in $DBDIR"
else
  bash "$ROOT/scripts/db-start.sh" "$DBDIR" >/dev/null
fi
[ "${KEEP:-0}" = 1 ] || trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR" >/dev/null 2>&1 || true' EXIT
set -a
. "$DBDIR/server.env"
set +a

SERVER=$(cat "$DBDIR/mariadb.pid")
RUN=()
if [ "${PIN:-0}" = 1 ]; then
  if ! command -v taskset >/dev/null || [ "$(nproc)" -lt 2 ]; then
    echo "PIN=1 needs taskset and two cores" >&2
    exit 1
  fi
  # Every thread of the server, and the ones it starts later, on core 0.
  taskset -a -p -c 0 "$SERVER" >/dev/null
  RUN=(taskset -c 1)
  echo "pinned: the server on core 0, the benchmark on core 1"
elif command -v taskset >/dev/null; then
  # A server kept from a pinned run gets every core back.
  taskset -a -p -c "0-$(($(nproc) - 1))" "$SERVER" >/dev/null
fi
"${RUN[@]}" "$BIN" "$@"
