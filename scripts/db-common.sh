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

# db_make_certs DIR: test certificates, made afresh with openssl, in DIR:
#   ca.pem                      the authority the test server's certificate is from
#   server-cert.pem, -key.pem   the server's, for localhost and 127.0.0.1
#   other-ca.pem                another authority, not the server's
#   other-cert.pem, -key.pem    from that other authority, for localhost and 127.0.0.1
#   wrongname-cert.pem, -key.pem from the server's authority, for another host name
# Small elliptic-curve keys: cheap enough to make at every start.
db_make_certs() {
  local d=$1
  mkdir -p "$d"
  (
    cd "$d"
    umask 077
    local curve=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${curve[@]}" -days 30 -subj "/CN=Vantorel test CA" \
      -keyout ca-key.pem -out ca.pem 2>/dev/null
    openssl req -x509 "${curve[@]}" -days 30 -subj "/CN=Other test CA" \
      -keyout other-ca-key.pem -out other-ca.pem 2>/dev/null
    # name CA SAN
    make_leaf() {
      openssl req "${curve[@]}" -subj "/CN=$1" -keyout "$1-key.pem" -out "$1.csr" 2>/dev/null
      printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth,clientAuth\n' "$3" >"$1.ext"
      openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2-key.pem" -CAcreateserial -days 30 \
        -extfile "$1.ext" -out "$1-cert.pem" 2>/dev/null
      rm -f "$1.csr" "$1.ext"
    }
    make_leaf server ca "DNS:localhost,IP:127.0.0.1"
    make_leaf other other-ca "DNS:localhost,IP:127.0.0.1"
    make_leaf wrongname ca "DNS:outro.invalid"
    make_leaf client ca "DNS:client.invalid"
    chmod 644 ./*.pem
    chmod 600 ./*-key.pem
  ) || { echo "openssl could not make the test certificates in $d" >&2; return 1; }
}
