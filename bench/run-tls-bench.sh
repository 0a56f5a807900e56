#!/usr/bin/env bash
# What TLS costs the terminal: a plain server and one with TLS, started alike
# and loaded with the same 100,000-order database; refresh, start, finish and
# opening a connection over each link, and the ratio to plain.
#   bench/run-tls-bench.sh [ORDERS] [-- bench options]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ORDERS=${1:-100000}
shift || true
[ "${1:-}" = "--" ] && shift
BUILD="$ROOT/build/bench"
bash scripts/setup-packages.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target bench_tls
DBDIR="$BUILD/mariadb-tls-bench-plain"
TLSDIR="$BUILD/mariadb-tls-bench-tls"
DATA=$(mktemp)
trap 'rm -f "$DATA"; bash "$ROOT/scripts/db-stop.sh" "$DBDIR" >/dev/null 2>&1 || true; bash "$ROOT/scripts/db-stop.sh" "$TLSDIR" >/dev/null 2>&1 || true' EXIT
bash scripts/db-start.sh "$DBDIR"
bash scripts/db-start.sh "$TLSDIR" --tls
set -a; . "$DBDIR/server.env"; . "$TLSDIR/tls.env"; VANTOREL_DB_NAME=bench; set +a

echo "making $ORDERS orders..."
python3 tools/gen_demo_data.py --orders "$ORDERS" --today 2026-12-12 >"$DATA"
load() { # port password [client TLS options]
  export MYSQL_PWD="$2"
  local SQL=(mariadb --no-defaults -h127.0.0.1 -P"$1" -uroot "${@:3}")
  "${SQL[@]}" -e "DROP DATABASE IF EXISTS bench; CREATE DATABASE bench CHARACTER SET utf8mb4"
  "${SQL[@]}" bench < db/schema.sql
  "${SQL[@]}" bench < "$DATA"
  "${SQL[@]}" bench -e "ANALYZE TABLE pedido, cadcliente, cadmoeda, cadfunc, problemaitens, solicitacaoitens" >/dev/null
  unset MYSQL_PWD
}
echo "loading the plain server..."
load "$VANTOREL_DB_PORT" "$VANTOREL_DB_PASSWORD"
echo "loading the server with TLS..."
load "$VANTOREL_TLS_PORT" "$VANTOREL_TLS_PASSWORD" --ssl --ssl-ca="$VANTOREL_TLS_CERTS/ca.pem"
"$BUILD/bench/bench_tls" "$@"
