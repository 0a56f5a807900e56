#!/usr/bin/env bash
# Starts a three-node MariaDB Galera cluster on loopback for the tests.
#   scripts/galera-start.sh DIR
# Node 1 bootstraps the cluster, nodes 2 and 3 join it through rsync state
# transfer. The nodes run as the mysql user when started by root (rsync state
# transfer refuses a data folder owned by root), so their data folders live
# in a fresh folder under the system's temporary folder that DIR/cluster.state
# records: DIR itself may sit where mysql cannot enter.
# DIR/cluster.env (readable by its owner only) gets the node list, the user,
# a generated password and each node's pid file. Stop with galera-stop.sh DIR.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
DIR=$(mkdir -p "$1" && cd "$1" && pwd)
# shellcheck source=galera-common.sh
. "$HERE/galera-common.sh"

if [ -f "$DIR/cluster.state" ]; then
  bash "$HERE/galera-stop.sh" "$DIR" || true
fi
rm -f "$DIR/cluster.state" "$DIR/cluster.env"

# shellcheck source=db-common.sh
. "$HERE/db-common.sh"
PROVIDER=""
for p in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so /usr/lib64/galera-4/libgalera_smm.so; do
  [ -f "$p" ] && { PROVIDER=$p; break; }
done
[ -n "$PROVIDER" ] || { echo "the Galera library (galera-4) is not installed" >&2; exit 1; }
command -v rsync >/dev/null || { echo "rsync is not installed" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then RUN_USER=mysql; else RUN_USER=$(id -un); fi
BASE=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-galera.XXXXXX")
chmod 755 "$BASE"

# Twelve distinct free ports: SQL, group communication, IST and SST per node.
# Below the kernel's range for outgoing connections: the IST and SST ports
# are listened on only while a node rejoins, and one taken meanwhile as the
# source port of some connection would make that rejoin fail.
read -r -a PORTS <<<"$(python3 - <<'PY'
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
socks = []
while len(socks) < 12:
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", random.randrange(max(1024, low - 12000), low)))
    except OSError:
        s.close()
        continue
    socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
for s in socks:
    s.close()
PY
)"

umask 077
{
  echo "BASE=$BASE"
  echo "RUN_USER=$RUN_USER"
  echo "MARIADBD=$MARIADBD"
  echo "PROVIDER=$PROVIDER"
  for n in 1 2 3; do
    i=$(( (n - 1) * 4 ))
    echo "SQL_PORT_$n=${PORTS[$i]}"
    echo "GCOMM_PORT_$n=${PORTS[$((i + 1))]}"
    echo "IST_PORT_$n=${PORTS[$((i + 2))]}"
    echo "SST_PORT_$n=${PORTS[$((i + 3))]}"
  done
} >"$DIR/cluster.state"
# shellcheck disable=SC1091
. "$DIR/cluster.state"
PASSWORD=$(db_new_password)

fail() {
  echo "$1; the Galera cluster did not come up" >&2
  for n in 1 2 3; do galera_show_log "$n"; done
  bash "$HERE/galera-stop.sh" "$DIR" >/dev/null 2>&1 || true
  exit 1
}

umask 022
for n in 1 2 3; do mkdir -p "$BASE/node$n/data"; done
N1="$BASE/node1"
db_install "$N1/data" "$RUN_USER" "$N1/install.log" || fail "mariadb-install-db failed"

# The password reaches the server only through this file, readable by the
# server's user alone and removed once the node answers.
umask 077
INIT="$N1/init.sql"
db_write_root_init "$INIT" "$PASSWORD"
umask 022
# Every node offers TLS with a certificate made for the test, so that the
# terminal's default (TLS whenever offered) runs the cluster tests encrypted.
db_make_certs "$BASE/tls" || fail "the test certificates could not be made"
[ "$RUN_USER" = "$(id -un)" ] || chown -R "$RUN_USER" "$BASE"

cat >"$DIR/cluster.env" <<ENV
VANTOREL_GALERA_NODES=127.0.0.1:$SQL_PORT_1,127.0.0.1:$SQL_PORT_2,127.0.0.1:$SQL_PORT_3
VANTOREL_GALERA_USER=root
VANTOREL_GALERA_PASSWORD=$PASSWORD
VANTOREL_GALERA_DIR=$DIR
VANTOREL_GALERA_CA=$BASE/tls/ca.pem
VANTOREL_GALERA_PIDFILE_1=$BASE/node1/mariadb.pid
VANTOREL_GALERA_PIDFILE_2=$BASE/node2/mariadb.pid
VANTOREL_GALERA_PIDFILE_3=$BASE/node3/mariadb.pid
ENV
chmod 600 "$DIR/cluster.env"

galera_launch 1 bootstrap --init-file="$INIT"
galera_wait_synced 1 1 60 || fail "node 1 did not bootstrap"
rm -f "$INIT"
for n in 2 3; do
  galera_launch "$n"
  galera_wait_synced "$n" "$n" 120 || fail "node $n did not join"
done
for n in 1 2 3; do
  galera_wait_synced "$n" 3 30 || fail "node $n is not Synced in a cluster of three"
done
echo "Galera cluster is up on 127.0.0.1 ports $SQL_PORT_1, $SQL_PORT_2, $SQL_PORT_3"
