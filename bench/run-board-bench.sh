#!/usr/bin/env bash
# Board and waiting-list refresh on a 100,000-order database.
#   bench/run-board-bench.sh [ORDERS]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ORDERS=${1:-100000}
BUILD="$ROOT/build/bench"
bash scripts/setup-packages.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target bench_board
DBDIR="$BUILD/mariadb-board"
trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR"' EXIT
bash scripts/db-start.sh "$DBDIR"
set -a; . "$DBDIR/server.env"; VANTOREL_DB_NAME=bench; set +a
export MYSQL_PWD="$VANTOREL_DB_PASSWORD"
SQL=(mariadb --no-defaults -h127.0.0.1 -P"$VANTOREL_DB_PORT" -uroot)
"${SQL[@]}" -e "CREATE DATABASE bench CHARACTER SET utf8mb4"
"${SQL[@]}" bench < db/schema.sql
echo "loading $ORDERS orders..."
python3 tools/gen_demo_data.py --orders "$ORDERS" --today 2026-12-12 | "${SQL[@]}" bench
"${SQL[@]}" bench -e "ANALYZE TABLE pedido, cadcliente, cadmoeda, cadfunc" >/dev/null
unset MYSQL_PWD
"$BUILD/bench/bench_board"
