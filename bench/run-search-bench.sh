#!/usr/bin/env bash
# Product search on a 100,000-product table, against a private server.
#   bench/run-search-bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build/bench"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target bench_search
DBDIR="$BUILD/mariadb-search"
trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR"' EXIT
bash scripts/db-start.sh "$DBDIR"
set -a; . "$DBDIR/server.env"; set +a
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/bench_search"
