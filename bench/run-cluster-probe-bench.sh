#!/usr/bin/env bash
# On a three-node Galera cluster: how long after a write commits on one node
# the change probe on another node sees it.
#   bench/run-cluster-probe-bench.sh [-- bench options]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
[ "${1:-}" = "--" ] && shift
BUILD="$ROOT/build/bench"
bash scripts/setup-packages.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target bench_cluster_probe
CLUSTERDIR="$BUILD/galera-cluster-probe-bench"
trap 'bash "$ROOT/scripts/galera-stop.sh" "$CLUSTERDIR" >/dev/null 2>&1 || true' EXIT
bash scripts/galera-start.sh "$CLUSTERDIR"
set -a; . "$CLUSTERDIR/cluster.env"; set +a
"$BUILD/bench/bench_cluster_probe" "$@"
