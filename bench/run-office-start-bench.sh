#!/usr/bin/env bash
# Runs the office-sized start benchmark on a private MariaDB server.
#   bench/run-office-start-bench.sh [BUILD_DIR] [-- bench options]
set -euo pipefail
BENCH_TARGET=bench_office_start exec bash "$(dirname "$0")/run-start-bench.sh" "$@"
