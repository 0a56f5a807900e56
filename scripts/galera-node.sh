#!/usr/bin/env bash
# Kills or restarts one node of the cluster galera-start.sh started in DIR.
#   scripts/galera-node.sh DIR N kill    SIGKILL, as a crash or a power cut
#   scripts/galera-node.sh DIR N start   starts it again; it rejoins through
#                                        IST (or a full rsync copy) and this
#                                        returns once it is Synced
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
DIR="$1" # read by galera-common.sh
N="$2"
# shellcheck source=galera-common.sh
. "$HERE/galera-common.sh"
galera_load_state
case "$N" in 1|2|3) ;; *) echo "node must be 1, 2 or 3" >&2; exit 2 ;; esac

case "${3:-}" in
  kill)
    pid=$(galera_node_pid "$N") || { echo "node $N has no pid file" >&2; exit 1; }
    kill -9 "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || exit 0
      sleep 0.05
    done
    echo "node $N (pid $pid) did not end" >&2
    exit 1
    ;;
  start)
    if galera_node_alive "$N"; then
      echo "node $N is running already" >&2
      exit 1
    fi
    galera_launch "$N"
    if ! galera_wait_synced "$N" '[0-9]*' 120; then
      galera_show_log "$N"
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 DIR N start|kill" >&2
    exit 2
    ;;
esac
