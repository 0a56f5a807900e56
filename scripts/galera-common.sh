# shellcheck shell=bash disable=SC2054
# Shared by galera-start.sh, galera-stop.sh and galera-node.sh (sourced).
# DIR/cluster.state records where the nodes live and on which ports.

galera_load_state() {
  STATE="$DIR/cluster.state"
  [ -f "$STATE" ] || { echo "no cluster in $DIR (missing cluster.state)" >&2; exit 1; }
  # shellcheck disable=SC1090
  . "$STATE"
  PASSWORD=$(sed -n 's/^VANTOREL_GALERA_PASSWORD=//p' "$DIR/cluster.env")
}

galera_node_dir() { echo "$BASE/node$1"; }

galera_port() { # kind node -> port
  local var="${1}_PORT_$2"
  echo "${!var}"
}

galera_member_list() {
  local out="" n
  for n in 1 2 3; do out="$out${out:+,}127.0.0.1:$(galera_port GCOMM "$n")"; done
  echo "$out"
}

# Sets NODE_ARGS to the options every node starts with, then the extra ones.
galera_node_args() {
  local n=$1; shift
  local nd; nd=$(galera_node_dir "$n")
  local g; g=$(galera_port GCOMM "$n")
  NODE_ARGS=(--no-defaults --datadir="$nd/data" --user="$RUN_USER" \
    --bind-address=127.0.0.1 --port="$(galera_port SQL "$n")" --socket="$nd/mariadb.sock" \
    --pid-file="$nd/mariadb.pid" --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --sql-mode=ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=48M --innodb-flush-log-at-trx-commit=2 \
    --max-connections=200 \
    --ssl-ca="$BASE/tls/ca.pem" --ssl-cert="$BASE/tls/server-cert.pem" --ssl-key="$BASE/tls/server-key.pem" \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$PROVIDER" --wsrep-cluster-name=vantorel_test \
    --wsrep-cluster-address="gcomm://$(galera_member_list)" \
    --wsrep-node-name="node$n" --wsrep-node-address="127.0.0.1:$g" \
    --wsrep-node-incoming-address="127.0.0.1:$(galera_port SQL "$n")" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$(galera_port SST "$n")" \
    "--wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:$g;ist.recv_addr=127.0.0.1:$(galera_port IST "$n");gcache.size=64M;evs.keepalive_period=PT0.5S;evs.inactive_check_period=PT0.5S;evs.suspect_timeout=PT2S;evs.inactive_timeout=PT4S;evs.install_timeout=PT4S" \
    "$@")
}

galera_sql() { # node sql
  mariadb --no-defaults -uroot -p"$PASSWORD" -h127.0.0.1 -P"$(galera_port SQL "$1")" \
    --connect-timeout=2 -N -B -e "$2" 2>/dev/null
}

galera_node_synced() { # node size
  local out
  out=$(galera_sql "$1" "select variable_name, variable_value from information_schema.global_status
                         where variable_name in ('wsrep_local_state_comment','wsrep_cluster_size','wsrep_ready')") || return 1
  echo "$out" | grep -qi "^wsrep_local_state_comment[[:space:]]Synced$" &&
  echo "$out" | grep -qi "^wsrep_ready[[:space:]]ON$" &&
  echo "$out" | grep -qi "^wsrep_cluster_size[[:space:]]$2$"
}

galera_node_pid() {
  local f; f="$(galera_node_dir "$1")/mariadb.pid"
  [ -f "$f" ] && cat "$f"
}

galera_node_alive() {
  local pid; pid=$(galera_node_pid "$1") || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

galera_show_log() {
  echo "---- node $1 log ($(galera_node_dir "$1")/mariadb.err) ----" >&2
  tail -n 80 "$(galera_node_dir "$1")/mariadb.err" >&2 2>/dev/null || true
}

# Starts node n in the background. A node killed earlier first recovers its
# last committed position, so that it rejoins through IST, not a full copy.
galera_launch() { # node [bootstrap [more options]]
  local n=$1 nd extra=()
  nd=$(galera_node_dir "$n")
  if [ "${2:-}" = bootstrap ]; then
    extra+=(--wsrep-new-cluster "${@:3}")
  elif [ -f "$nd/data/grastate.dat" ] && grep -q '^seqno:[[:space:]]*-1' "$nd/data/grastate.dat"; then
    local pos
    galera_node_args "$n" --wsrep-recover --log-error="$nd/recover.err"
    "$MARIADBD" "${NODE_ARGS[@]}" >/dev/null 2>&1 || true
    pos=$(sed -n 's/.*WSREP: Recovered position:[[:space:]]*\([0-9a-f-]*:-\{0,1\}[0-9]*\).*/\1/p' "$nd/recover.err" | tail -n 1)
    [ -n "$pos" ] && extra+=(--wsrep-start-position="$pos")
  fi
  rm -f "$nd/mariadb.pid"
  galera_node_args "$n" --log-error="$nd/mariadb.err" "${extra[@]}"
  "$MARIADBD" "${NODE_ARGS[@]}" >/dev/null 2>&1 &
  LAUNCHED_PID=$!
}

# Waits until node n, just launched, is Synced in a cluster of `size` nodes.
galera_wait_synced() { # node size seconds
  local n=$1 size=$2
  for _ in $(seq 1 $(( $3 * 5 ))); do
    galera_node_synced "$n" "$size" && return 0
    if ! kill -0 "${LAUNCHED_PID:-0}" 2>/dev/null; then
      echo "node $n ended before it was Synced" >&2; return 1
    fi
    sleep 0.2
  done
  echo "node $n was not Synced with $size nodes within $3 s" >&2
  return 1
}
