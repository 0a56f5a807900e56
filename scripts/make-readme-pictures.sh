#!/usr/bin/env bash
# Makes the README's screen pictures (docs/pictures/) from the demo data at a
# fixed moment, so that every run draws the same countdowns, colours and
# repair clocks: builds a Release tree of its own (build/pictures), starts a
# private MariaDB server, loads the demo data for the fixed day, and draws
# every screen in Brazilian Portuguese at 1024x768 and 1366x768 with the
# fonts the package depends on, without a display. The server stops at the
# end. The pictures only read: at the fixed moment every connection is read
# only. Run it again whenever a change alters what a pictured screen shows.
#
#   scripts/make-readme-pictures.sh                 every picture, into docs/pictures/
#   scripts/make-readme-pictures.sh --one DIR       only the board at 1024x768, into DIR
#   options: --build DIR        use that built tree as it is (nothing is built)
#            --server-from-env  use the server of the VANTOREL_DB_* environment
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

# The moment every picture shows, and the demo data's day.
MOMENT=2026-03-10T10:30:00
TODAY=${MOMENT%T*}

BUILD="$ROOT/build/pictures"
OUT="$ROOT/docs/pictures"
ONE=0
PREBUILT=0
OWN_SERVER=1
while [ $# -gt 0 ]; do
  case "$1" in
    --one) [ -n "${2:-}" ] || { echo "--one needs a folder" >&2; exit 2; }; ONE=1; OUT=$(realpath -m "$2"); shift 2 ;;
    --build) [ -n "${2:-}" ] || { echo "--build needs a folder" >&2; exit 2; }; PREBUILT=1; BUILD=$(realpath -m "$2"); shift 2 ;;
    --server-from-env) OWN_SERVER=0; shift ;;
    *) echo "usage: scripts/make-readme-pictures.sh [--one DIR] [--build DIR] [--server-from-env]" >&2; exit 2 ;;
  esac
done

if [ "$PREBUILT" = 0 ]; then
  bash scripts/setup-packages.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH=OFF >/dev/null
  cmake --build "$BUILD" --target vantorel readme_screens
fi
SHOTS="$BUILD/readme-screens/readme_screens"
[ -x "$SHOTS" ] || { echo "no $SHOTS: build the readme_screens target" >&2; exit 1; }

if [ "$OWN_SERVER" = 1 ]; then
  DBDIR="$BUILD/mariadb-pictures"
  trap 'bash "$ROOT/scripts/db-stop.sh" "$DBDIR"' EXIT
  bash scripts/db-start.sh "$DBDIR"
  set -a
  . "$DBDIR/server.env"
  set +a
fi
: "${VANTOREL_DB_PORT:?no database server}" "${VANTOREL_DB_PASSWORD:?no database server}"
HOST=${VANTOREL_DB_HOST:-127.0.0.1}

# A database of its own, made afresh from the schema and the demo data.
DB=readme_pictures
SQL=(mariadb --no-defaults --default-character-set=utf8mb4 -h"$HOST" -P"$VANTOREL_DB_PORT" -u"${VANTOREL_DB_USER:-root}")
export MYSQL_PWD="$VANTOREL_DB_PASSWORD"
"${SQL[@]}" -e "DROP DATABASE IF EXISTS $DB; CREATE DATABASE $DB CHARACTER SET utf8mb4"
"${SQL[@]}" "$DB" < db/schema.sql
python3 tools/gen_demo_data.py --today "$TODAY" | "${SQL[@]}" "$DB"
unset MYSQL_PWD

# The terminal's own settings only: no settings file of this machine, a log
# of its own, the status pictures of this tree, the server's host beside the
# drawing program (in a folder of its own).
printf '%s\n' "$HOST" > "$BUILD/readme-screens/sys.txt"
export VANTOREL_DB_NAME=$DB VANTOREL_FIXED_MOMENT=$MOMENT
export VANTOREL_CONF="$BUILD/readme-screens/no-settings-file.conf"
export VANTOREL_LOG_DIR="$BUILD/readme-screens/log"
export VANTOREL_IMAGES="$BUILD/imagens"
export TZ=UTC
# Brazilian formats for the programs only (the shell need not have the locale).
PT=(env LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
mkdir -p "$OUT"
CONF=$(mktemp -d)
cleanup() {
  rm -rf "$CONF"
  if [ "$OWN_SERVER" = 1 ]; then bash "$ROOT/scripts/db-stop.sh" "$DBDIR"; fi
}
trap cleanup EXIT

# The offscreen platform with a screen of the given size, as a workstation's.
screen() {
  printf '{"screens":[{"name":"tela","x":0,"y":0,"width":%d,"height":%d,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}\n' \
    "$1" "$2" > "$CONF/$1x$2.json"
  echo "offscreen:configfile=$CONF/$1x$2.json"
}

if [ "$ONE" = 1 ]; then
  QT_QPA_PLATFORM=$(screen 1024 768) "${PT[@]}" "$SHOTS" "$OUT" 1024x768 --only-board
  exit 0
fi

for size in 1024x768 1366x768; do
  QT_QPA_PLATFORM=$(screen "${size%x*}" "${size#*x}") "${PT[@]}" "$SHOTS" "$OUT" "$size"
done

# The wall display, once the program has it.
if "$BUILD/vantorel" --help 2>/dev/null | grep -q -- '--painel'; then
  # A sys.txt beside the program only for this, and only where there is none.
  OWN_SYS=0
  if [ ! -e "$BUILD/sys.txt" ]; then printf '%s\n' "$HOST" > "$BUILD/sys.txt"; OWN_SYS=1; fi
  # Drawn on the wall's TV, the screen it is made for.
  for size in 1920x1080; do
    QT_QPA_PLATFORM=$(screen "${size%x*}" "${size#*x}") \
      "${PT[@]}" "$BUILD/vantorel" --painel --screenshot "$OUT/painel-$size.png"
    echo "written $OUT/painel-$size.png"
  done
  if [ "$OWN_SYS" = 1 ]; then rm -f "$BUILD/sys.txt"; fi
fi
echo "pictures in $OUT"
