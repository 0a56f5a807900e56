#!/usr/bin/env bash
# Stops the three nodes galera-start.sh started in DIR and removes their data.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$1"
[ -f "$DIR/cluster.state" ] || exit 0
# shellcheck source=galera-common.sh
. "$HERE/galera-common.sh"
galera_load_state

pids=()
for n in 3 2 1; do
  pid=$(galera_node_pid "$n") || continue
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && pids+=("$pid")
done
for pid in "${pids[@]}"; do
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
done
case "$BASE" in
  */vantorel-galera.*) rm -rf "$BASE" ;;
esac
rm -f "$DIR/cluster.state" "$DIR/cluster.env"
exit 0
