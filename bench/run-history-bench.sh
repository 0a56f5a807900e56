#!/usr/bin/env bash
# Runs the history benchmark on a private MariaDB server.
#   bench/run-history-bench.sh [BUILD_DIR] [-- bench options]
set -euo pipefail
BENCH_TARGET=bench_history exec bash "$(dirname "$0")/run-start-bench.sh" "$@"
