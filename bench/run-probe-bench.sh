#!/usr/bin/env bash
# Fifty boards probing one server with 1,000,000 orders and 10,000,000 log
# rows, an office change every second: the server's CPU for the probes and
# the refreshes they cause, against the minute refresh alone.
#   bench/run-probe-bench.sh [ORDERS] [LOG_ROWS]
# BENCH_BOARDS, BENCH_SECONDS, BENCH_PROBE_MS and BENCH_OPEN_ORDERS pass on
# to the benchmark (see bench/bench_probe.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ORDERS=${1:-1000000}
LOG_ROWS=${2:-10000000}
BUILD="$ROOT/build/bench"
bash scripts/setup-packages.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target bench_probe
DBDIR="$BUILD/mariadb-probe"
trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR"' EXIT
bash scripts/db-start.sh "$DBDIR"
set -a; . "$DBDIR/server.env"; VANTOREL_DB_NAME=bench; set +a
export MYSQL_PWD="$VANTOREL_DB_PASSWORD"
SQL=(mariadb --no-defaults -h127.0.0.1 -P"$VANTOREL_DB_PORT" -uroot)
"${SQL[@]}" -e "CREATE DATABASE bench CHARACTER SET utf8mb4"
"${SQL[@]}" bench < db/schema.sql
echo "loading $ORDERS orders..."
python3 tools/gen_demo_data.py --orders "$ORDERS" --today 2026-12-12 | "${SQL[@]}" bench
# The system log doubled onto itself until it holds LOG_ROWS rows: the
# rows keep their service orders and problem items, with new keys.
echo "growing log_sistema to $LOG_ROWS rows..."
"${SQL[@]}" bench -e "INSERT INTO log_sistema (data, hora, log, numped, codusur, usuario, codproblema)
  SELECT current_date, '08:00:00', 'INICIADO O CONSERTO DO PROBLEMA: X', 1, 1, 'ANA', NULL
  FROM (SELECT 1) one WHERE NOT EXISTS (SELECT 1 FROM log_sistema)"
while :; do
  ROWS=$("${SQL[@]}" -N bench -e "SELECT count(*) FROM log_sistema")
  [ "$ROWS" -ge "$LOG_ROWS" ] && break
  "${SQL[@]}" bench -e "SET SESSION innodb_lock_wait_timeout = 3600;
    INSERT INTO log_sistema (data, hora, log, numped, codusur, usuario, codproblema)
    SELECT data, hora, log, numped, codusur, usuario, codproblema FROM log_sistema LIMIT $((LOG_ROWS - ROWS))"
done
"${SQL[@]}" bench -e "ANALYZE TABLE pedido, cadcliente, cadmoeda, cadfunc, problemaitens, solicitacaoitens, log_sistema" >/dev/null
unset MYSQL_PWD
VANTOREL_DB_PID=$(cat "$DBDIR/mariadb.pid") "$BUILD/bench/bench_probe"
