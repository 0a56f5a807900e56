# shellcheck shell=bash
# Shared by db-start.sh and galera-start.sh (sourced): the server's programs,
# a generated password, a fresh data folder, and the statements that give
# root its password.

MARIADBD=$(command -v mariadbd || echo /usr/sbin/mariadbd)
INSTALL_DB=$(command -v mariadb-install-db || echo /usr/bin/mariadb-install-db)

db_new_password() {
  head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20
}

# db_install DATADIR RUN_USER LOG: the system tables in an empty data folder;
# on failure the log goes to stderr and the call fails.
db_install() {
  "$INSTALL_DB" --no-defaults --datadir="$1" --user="$2" \
    --auth-root-authentication-method=normal --skip-test-db >"$3" 2>&1 || {
    echo "mariadb-install-db failed; see $3" >&2; cat "$3" >&2; return 1; }
}

# db_write_root_init FILE PASSWORD: the server's init file that sets root's
# password, over the socket and on 127.0.0.1. The caller's umask decides who
# may read it: the password reaches the server only through this file.
db_write_root_init() {
  cat >"$1" <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED BY '$2';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '$2';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$2';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
}
