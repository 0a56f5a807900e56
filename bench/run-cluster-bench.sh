#!/usr/bin/env bash
# The terminal on a three-node Galera cluster against a single server, both
# loaded with the same 100,000-order database: time per action and the
# cluster's ratio, and the second runs of two terminals on two nodes.
#   bench/run-cluster-bench.sh [ORDERS] [-- bench options]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ORDERS=${1:-100000}
shift || true
[ "${1:-}" = "--" ] && shift
BUILD="$ROOT/build/bench"
bash scripts/setup-packages.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target bench_cluster
DBDIR="$BUILD/mariadb-cluster-bench"
CLUSTERDIR="$BUILD/galera-cluster-bench"
trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR" >/dev/null 2>&1 || true; bash "$ROOT/scripts/galera-stop.sh" "$CLUSTERDIR" >/dev/null 2>&1 || true' EXIT
bash scripts/db-start.sh "$DBDIR"
bash scripts/galera-start.sh "$CLUSTERDIR"
set -a; . "$DBDIR/server.env"; . "$CLUSTERDIR/cluster.env"; VANTOREL_DB_NAME=bench; set +a

DATA=$(mktemp)
trap 'rm -f "$DATA"; bash "$ROOT/scripts/db-stop.sh" "$DBDIR" >/dev/null 2>&1 || true; bash "$ROOT/scripts/galera-stop.sh" "$CLUSTERDIR" >/dev/null 2>&1 || true' EXIT
echo "making $ORDERS orders..."
python3 tools/gen_demo_data.py --orders "$ORDERS" --today 2026-12-12 >"$DATA"
load() { # host port user password
  export MYSQL_PWD="$4"
  local SQL=(mariadb --no-defaults -h"$1" -P"$2" -u"$3")
  "${SQL[@]}" -e "DROP DATABASE IF EXISTS bench; CREATE DATABASE bench CHARACTER SET utf8mb4"
  "${SQL[@]}" bench < db/schema.sql
  "${SQL[@]}" bench < "$DATA"
  "${SQL[@]}" bench -e "ANALYZE TABLE pedido, cadcliente, cadmoeda, cadfunc, problemaitens, solicitacaoitens" >/dev/null
  unset MYSQL_PWD
}
echo "loading the single server..."
load 127.0.0.1 "$VANTOREL_DB_PORT" "$VANTOREL_DB_USER" "$VANTOREL_DB_PASSWORD"
FIRST=${VANTOREL_GALERA_NODES%%,*}
echo "loading the cluster through ${FIRST}..."
load "${FIRST%:*}" "${FIRST##*:}" "$VANTOREL_GALERA_USER" "$VANTOREL_GALERA_PASSWORD"
"$BUILD/bench/bench_cluster" "$@"
