#!/usr/bin/env bash
# Builds the Debian package from the built tree, checks its contents, its
# control data and lintian's verdict, unpacks it into a scratch folder and
# runs the unpacked program's --check against the test server.
# usage: test-deb.sh BUILD_DIR SOURCE_DIR   (server from VANTOREL_DB_*)
set -euo pipefail
BUILD=$1
SRC=$2
: "${VANTOREL_DB_PORT:?no test server}" "${VANTOREL_DB_PASSWORD:?no test server}"
HOST=${VANTOREL_DB_HOST:-127.0.0.1}
USER_=${VANTOREL_DB_USER:-root}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

( cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ) || { cat "$WORK/cpack.log"; fail "cpack"; }
DEB=$(ls "$WORK"/out/vantorel_*_amd64.deb 2>/dev/null | head -1)
[ -n "$DEB" ] || fail "no vantorel_<version>_amd64.deb"
echo "package: $(basename "$DEB")"
[[ $(basename "$DEB") =~ ^vantorel_[0-9]+\.[0-9]+\.[0-9]+_amd64\.deb$ ]] || fail "file name $(basename "$DEB")"

# Contents.
dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$WORK/files"
for f in /usr/bin/vantorel /usr/share/applications/vantorel.desktop \
         /usr/share/icons/hicolor/scalable/apps/vantorel.svg \
         /etc/vantorel/vantorel.conf /etc/vantorel/sys.txt \
         /usr/share/doc/vantorel/copyright /usr/share/doc/vantorel/changelog.gz \
         /usr/share/vantorel/imagens/EmInspecao.png /usr/share/vantorel/imagens/Aprovado.png \
         /usr/share/vantorel/imagens/AguardandoPeca.png /usr/share/vantorel/imagens/AguardandoAprovacao.png \
         /usr/share/vantorel/imagens/EmOrcamento.png /usr/share/vantorel/imagens/EmGarantia.png \
         /usr/share/vantorel/imagens/EmBonificacao.png; do
  grep -qx "$f" "$WORK/files" || fail "missing $f"
done
if dpkg-deb -c "$DEB" | grep -v '^d' | awk '{print $2}' | grep -qv '^root/root$'; then
  fail "files not owned by root"
fi

# Control data: conffiles that an upgrade keeps, dependencies worked out.
dpkg-deb -I "$DEB" conffiles >"$WORK/conffiles"
grep -qx /etc/vantorel/vantorel.conf "$WORK/conffiles" || fail "vantorel.conf is not a conffile"
grep -qx /etc/vantorel/sys.txt "$WORK/conffiles" || fail "sys.txt is not a conffile"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for d in libqt6sql6-mysql libqt6widgets6 libqt6core6 libc6 qt6-translations-l10n fonts-wine; do
  grep -q "\b$d\b" <<<"$DEPENDS" || fail "Depends lacks $d: $DEPENDS"
done
grep -q '^Exec=vantorel$' < <(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/applications/vantorel.desktop) \
  || fail "desktop entry"

# lintian: no error (warnings are shown).
lintian --fail-on error "$DEB" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$DEB" >/dev/null 2>&1 || fail "lintian reports errors"

# The unpacked program against the test server, with a database of its own.
mkdir -p "$WORK/root"
dpkg-deb -x "$DEB" "$WORK/root"
DB=tst_package_deb
export MYSQL_PWD=$VANTOREL_DB_PASSWORD
mariadb -h "$HOST" -P "$VANTOREL_DB_PORT" -u "$USER_" -e "drop database if exists $DB; create database $DB"
mariadb -h "$HOST" -P "$VANTOREL_DB_PORT" -u "$USER_" "$DB" <"$SRC/db/schema.sql"
unset MYSQL_PWD
printf '%s\n' "$HOST" >"$WORK/root/usr/bin/sys.txt"
set +e
env -u DISPLAY -u QT_QPA_PLATFORM VANTOREL_CONF="$WORK/root/etc/vantorel/vantorel.conf" VANTOREL_DB_NAME=$DB \
  VANTOREL_LOG_DIR="$WORK/log" "$WORK/root/usr/bin/vantorel" --check >"$WORK/check.out" 2>&1
code=$?
set -e
cat "$WORK/check.out"
# 3: nothing missing, with warnings (a plain link to the test server with a
# password set is one).
[ $code -eq 0 ] || [ $code -eq 3 ] || fail "--check exited $code"
grep -q "^conexão:   ok" "$WORK/check.out" || fail "no connection"
grep -qx "imagens:   $WORK/root/usr/share/vantorel/imagens" "$WORK/check.out" || fail "picture folder"
if grep -qF -- "$VANTOREL_DB_PASSWORD" "$WORK/check.out"; then fail "--check printed the password"; fi
"$WORK/root/usr/bin/vantorel" --version | grep -q '^vantorel [0-9]' || fail "--version"
MYSQL_PWD=$VANTOREL_DB_PASSWORD mariadb -h "$HOST" -P "$VANTOREL_DB_PORT" -u "$USER_" -e "drop database $DB"
echo "PASS"
