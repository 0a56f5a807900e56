#!/usr/bin/env bash
# The minute refresh with and without the index --check advises, on a
# 1,000,000-order database.
#   bench/run-index-bench.sh [ORDERS]
set -euo pipefail
BENCH_TARGET=bench_index BENCH_ORDERS=1000000 exec bash "$(dirname "$0")/run-board-bench.sh" "$@"
