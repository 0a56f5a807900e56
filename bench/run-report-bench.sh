#!/usr/bin/env bash
# Runs the day-report benchmark on a private MariaDB server.
#   bench/run-report-bench.sh [BUILD_DIR] [-- bench options]
set -euo pipefail
BENCH_TARGET=bench_report exec bash "$(dirname "$0")/run-start-bench.sh" "$@"
