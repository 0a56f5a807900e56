#!/usr/bin/env bash
# Board and waiting-list refresh on a 100,000-order database.
#   bench/run-board-bench.sh [ORDERS]
# BENCH_TARGET and BENCH_ORDERS pick another benchmark on the same filled
# database (bench/run-refresh-bench.sh uses them).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
TARGET=${BENCH_TARGET:-bench_board}
ORDERS=${1:-${BENCH_ORDERS:-100000}}
BUILD="$ROOT/build/bench"
bash scripts/setup-packages.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target "$TARGET"
DBDIR="$BUILD/mariadb-${TARGET#bench_}"
# A benchmark may stop the server (SIGSTOP): wake it before stopping it.
trap 'kill -CONT "$(cat "$DBDIR/mariadb.pid" 2>/dev/null)" 2>/dev/null || true; bash "$ROOT/scripts/db-stop.sh" "$DBDIR"' EXIT
bash scripts/db-start.sh "$DBDIR"
set -a; . "$DBDIR/server.env"; VANTOREL_DB_NAME=bench; set +a
export MYSQL_PWD="$VANTOREL_DB_PASSWORD"
SQL=(mariadb --no-defaults -h127.0.0.1 -P"$VANTOREL_DB_PORT" -uroot)
"${SQL[@]}" -e "CREATE DATABASE bench CHARACTER SET utf8mb4"
"${SQL[@]}" bench < db/schema.sql
echo "loading $ORDERS orders..."
python3 tools/gen_demo_data.py --orders "$ORDERS" --today 2026-12-12 | "${SQL[@]}" bench
"${SQL[@]}" bench -e "ANALYZE TABLE pedido, cadcliente, cadmoeda, cadfunc, problemaitens, solicitacaoitens" >/dev/null
unset MYSQL_PWD
VANTOREL_DB_PID=$(cat "$DBDIR/mariadb.pid") QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/$TARGET"
