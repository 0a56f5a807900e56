#!/usr/bin/env bash
# The board's refresh as the window lives it, on a 1,000,000-order database:
# event-loop stalls (minute refresh, typed plate, server stopped) and the
# scans of pedido per refresh.
#   bench/run-refresh-bench.sh [ORDERS]
set -euo pipefail
BENCH_TARGET=bench_refresh BENCH_ORDERS=1000000 exec bash "$(dirname "$0")/run-board-bench.sh" "$@"
