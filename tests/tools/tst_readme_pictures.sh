#!/usr/bin/env bash
# The README's pictures: the picture script's cheapest path (the board at
# 1024x768) runs on the built tree against the test server and gives a PNG of
# that size; the drawing program refuses to run off the fixed moment; every
# picture the README names exists, is small, and each pictured screen is there.
# usage: tst_readme_pictures.sh BUILD_DIR SOURCE_DIR   (server from VANTOREL_DB_*)
set -euo pipefail
BUILD=$1
SRC=$2
: "${VANTOREL_DB_PORT:?no test server}" "${VANTOREL_DB_PASSWORD:?no test server}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
failures=0
check() { if "$@"; then echo "PASS: ${DESC}"; else echo "FAIL: ${DESC}" >&2; failures=$((failures + 1)); fi; }

# Width and height from a PNG's header.
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }
small() { [ "$(stat -c %s "$1")" -le $((400 * 1024)) ]; }

# Never on the real clock: without the moment, no picture.
set +e
env -u VANTOREL_FIXED_MOMENT QT_QPA_PLATFORM=offscreen "$BUILD/readme-screens/readme_screens" "$WORK/none" 1024x768 \
  >"$WORK/refused.log" 2>&1
rc=$?
set -e
DESC="refused without the fixed moment (exit $rc)"; check [ "$rc" = 2 ]
DESC="nothing drawn without the fixed moment"; check [ ! -e "$WORK/none/quadro-1024x768.png" ]
# The terminal refuses a moment in another form before it does anything.
set +e
VANTOREL_FIXED_MOMENT="10/03/2026 10:30" "$BUILD/vantorel" --print-board >"$WORK/bad.out" 2>"$WORK/bad.err"
rc=$?
set -e
DESC="terminal refuses a malformed moment (exit $rc)"; check [ "$rc" = 2 ]
DESC="terminal says why"; check grep -q 'VANTOREL_FIXED_MOMENT: 10/03/2026 10:30 não é uma data e hora AAAA-MM-DDTHH:MM:SS' "$WORK/bad.err"
DESC="terminal printed no board"; check [ ! -s "$WORK/bad.out" ]

bash "$SRC/scripts/make-readme-pictures.sh" --build "$BUILD" --server-from-env --one "$WORK/out" >"$WORK/run.log" 2>&1 \
  || { cat "$WORK/run.log"; fail "the picture script failed"; }
BOARD="$WORK/out/quadro-1024x768.png"
[ -f "$BOARD" ] || { cat "$WORK/run.log"; fail "no board picture"; }
DESC="board picture is 1024x768 ($(png_size "$BOARD"))"; check [ "$(png_size "$BOARD")" = 1024x768 ]
DESC="board picture is small"; check small "$BOARD"

# Every picture the README names.
mapfile -t named < <(grep -o '([^)]*\.png)' "$SRC/README.md" | tr -d '()' | sort -u)
DESC="the README names pictures"; check [ "${#named[@]}" -gt 0 ]
for p in "${named[@]}"; do
  DESC="README picture $p exists"; check [ -f "$SRC/$p" ]
  if [ -f "$SRC/$p" ]; then DESC="README picture $p is small"; check small "$SRC/$p"; fi
done
for screen in quadro-1366x768 quadro-1024x768 quadro-sem-conexao trabalho pecas relatorio; do
  DESC="README shows $screen"; check grep -q "docs/pictures/$screen[^)]*\.png" "$SRC/README.md"
done

[ "$failures" = 0 ] || fail "$failures failed"
