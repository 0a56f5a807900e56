#!/usr/bin/env bash
# Starts a private MariaDB server for the demo, the tests or the benchmarks.
#   scripts/db-start.sh DIR [--tls]
# The server's default sql_mode is MySQL 8's (ONLY_FULL_GROUP_BY among it),
# so that whatever the terminal runs without its own session set-up fails.
# DIR holds the data folder, the socket, the log and an env file with the
# connection settings (host, port, generated password). The server listens on
# loopback only, on a free port. Stop it with scripts/db-stop.sh DIR.
# With --tls the server gets a certificate made for it in DIR/tls (see
# db_make_certs) and refuses every connection that is not encrypted
# (require_secure_transport); its env file is DIR/tls.env, whose names start
# with VANTOREL_TLS_ so that it can stand beside the plain server's.
set -euo pipefail

DIR=$(mkdir -p "$1" && cd "$1" && pwd)
TLS=0
[ "${2:-}" = "--tls" ] && TLS=1
DATA="$DIR/data"
ENVFILE="$DIR/server.env"
[ $TLS -eq 1 ] && ENVFILE="$DIR/tls.env"

if [ -f "$DIR/mariadb.pid" ] && kill -0 "$(cat "$DIR/mariadb.pid")" 2>/dev/null; then
  "$(dirname "$0")/db-stop.sh" "$DIR"
fi
rm -rf "$DATA" "$ENVFILE"
mkdir -p "$DATA"

# shellcheck source=db-common.sh
. "$(dirname "$0")/db-common.sh"

RUN_USER=$(id -un)
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
PASSWORD=$(db_new_password)

db_install "$DATA" "$RUN_USER" "$DIR/install.log" || exit 1

TLS_ARGS=()
CLIENT_TLS=()
if [ $TLS -eq 1 ]; then
  db_make_certs "$DIR/tls" || exit 1
  TLS_ARGS=(--ssl-ca="$DIR/tls/ca.pem" --ssl-cert="$DIR/tls/server-cert.pem" --ssl-key="$DIR/tls/server-key.pem"
            --require-secure-transport=ON)
  CLIENT_TLS=(--ssl --ssl-ca="$DIR/tls/ca.pem")
fi

# The password travels only through this file, readable by its owner alone.
INIT="$DIR/init.sql"
umask 077
db_write_root_init "$INIT" "$PASSWORD"

"$MARIADBD" --no-defaults --datadir="$DATA" --user="$RUN_USER" \
  --bind-address=127.0.0.1 --port="$PORT" --socket="$DIR/mariadb.sock" \
  --pid-file="$DIR/mariadb.pid" --log-error="$DIR/mariadb.err" \
  --skip-name-resolve --init-file="$INIT" \
  --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
  --sql-mode=ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
  --innodb-buffer-pool-size=512M --innodb-flush-log-at-trx-commit=2 \
  --max-connections=200 "${TLS_ARGS[@]}" >/dev/null 2>&1 &

for _ in $(seq 1 150); do
  if [ -S "$DIR/mariadb.sock" ] && mariadb --no-defaults "${CLIENT_TLS[@]}" -uroot -p"$PASSWORD" \
       -h127.0.0.1 -P"$PORT" -e 'select 1' >/dev/null 2>&1; then
    rm -f "$INIT"
    if [ $TLS -eq 1 ]; then
      cat >"$ENVFILE" <<ENV
VANTOREL_TLS_HOST=127.0.0.1
VANTOREL_TLS_PORT=$PORT
VANTOREL_TLS_USER=root
VANTOREL_TLS_PASSWORD=$PASSWORD
VANTOREL_TLS_CERTS=$DIR/tls
ENV
      echo "MariaDB with TLS is up on 127.0.0.1:$PORT"
      exit 0
    fi
    cat >"$ENVFILE" <<ENV
VANTOREL_DB_HOST=127.0.0.1
VANTOREL_DB_PORT=$PORT
VANTOREL_DB_USER=root
VANTOREL_DB_PASSWORD=$PASSWORD
VANTOREL_DB_SOCKET=$DIR/mariadb.sock
ENV
    echo "MariaDB is up on 127.0.0.1:$PORT"
    exit 0
  fi
  sleep 0.2
done

echo "MariaDB did not start; log follows" >&2
cat "$DIR/mariadb.err" >&2 || true
exit 1
