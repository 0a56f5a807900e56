#!/usr/bin/env bash
# Stops the private MariaDB server started by db-start.sh in DIR.
set -uo pipefail
DIR="$1"
PIDFILE="$DIR/mariadb.pid"
[ -f "$PIDFILE" ] || exit 0
PID=$(cat "$PIDFILE")
kill "$PID" 2>/dev/null || exit 0
for _ in $(seq 1 100); do
  kill -0 "$PID" 2>/dev/null || exit 0
  sleep 0.1
done
kill -9 "$PID" 2>/dev/null || true
