#!/usr/bin/env bash
# Runs the demo non-interactively against a finished build and checks that it
# installed the program and the hook, made the node batch file's call lines,
# produced the four bulletins, and left the game's files as they were; the
# ANSI bulletins and the report page must still be the files the README's
# pictures were made from (the page but for its dates).
#
#   demo_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C
build_dir=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ventar-demo-test.XXXXXX")
failed=0
check() {  # check WHAT COMMAND...
  local what=$1; shift
  if "$@"; then :; else echo "FAILED: $what" >&2; failed=1; fi
}

if ! "$repo/scripts/demo" --batch --no-build --build-dir "$build_dir" --out "$work/demo" \
    </dev/null >"$work/screen" 2>&1; then
  cat "$work/screen" >&2
  echo "FAILED: the demo ended with an error (sample kept in $work)" >&2
  exit 1
fi
demo=$work/demo
b=$demo/bulletins

check "the program was installed under the prefix" test -x "$demo/ventar/bin/ventar"
check "the counts live beside the program: 6 modules of 62 bytes" \
  test "$(wc -c <"$demo/ventar/bin/ventar.dat")" -eq $((6 * 62))
check "the menu installed the hook" grep -q '^  The menu said: Installed!' "$work/screen"
hook=$(sed -n '/START.BAT now reads:/,/zolt.sos/p' "$work/screen")
check "the hook's three lines stand before the node batch line" \
  test "$(printf '%s\n' "$hook" | sed '$d' | tail -4 | sed 's/^    //')" = \
  "$(printf '%s\n' "cd $demo/ventar/bin" "$demo/ventar/bin/ventar MAINT %1" "cd $demo/lord" \
    'call lss%1.bat')"
calls=$(sed -n '/LSS1.BAT now reads:/,/^$/p' "$work/screen" | grep -c "^    $demo/ventar/bin/ventar " || true)
check "one call line per module except ZOLT's: 6, found $calls" test "$calls" -eq 6
for f in "$demo"/originals/*; do
  check "${f##*/} is back byte for byte after the removal" cmp -s "$f" "$demo/lord/${f##*/}"
done
check "no file is left in the game directory" test "$(ls "$demo/lord")" = "$(ls "$demo/originals")"

for f in numbers.ans numbers.asc graph.ans graph.asc; do
  check "$f was written" test -s "$b/$f"
  check "$f has only CR LF line ends" \
    test "$(tr -cd '\n' <"$b/$f" | wc -c)" -eq "$(grep -c $'\r$' "$b/$f")"
done

expected_numbers=$(printf '%s\r\n' \
  '                         Ventar - The Numbers' \
  '' \
  '    #       %              In-Game Module Name' \
  '  -----    ---    -----------------------------------------------------------' \
  '    16      38      Pond' \
  '    10      23      Grabbag' \
  '     6      14      OldMill' \
  '     5      11      Arena' \
  '     3       7      GoldMine' \
  '     2       4      Fortune'; echo x)
check "numbers.asc holds the demo's 42 visits" \
  test "$(cat "$b/numbers.asc"; echo x)" = "$expected_numbers"
check "graph.asc has a bar per module and the axis" \
  grep -q $'^         Pond \xb3\\*\\{17\\}\r$' "$b/graph.asc"

for f in numbers graph; do
  check "$f.ans equals docs/images/$f.ans (run scripts/render-pictures)" \
    cmp -s "$b/$f.ans" "$repo/docs/images/$f.ans"
done

# The page's history holds the dates of the visits, which are the machine's
# own: the pages are compared with every date and time blanked out, and
# without the pictures of the days and hours, whose columns stand where the
# clock was.
undated() {
  sed -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}([ T][0-9]{2}:[0-9]{2}:[0-9]{2})?/YYYY-MM-DD/g' \
    -e '/^<h2>Uses per day/,/^<\/main>/d'
}
check "the demo's report page equals docs/images/report.html but for its dates (run scripts/render-pictures)" \
  cmp -s <("$demo/ventar/bin/ventar" --report --format=html --title="The Demo Board" | undated) \
  <(undated <"$repo/docs/images/report.html")
check "the demo's visits are in the report's history, all of them recent" \
  grep -q '^3,`2Old`0Mill,OldMill,6,14.3,[0-9: -]\{19\},6,6,false,[0-9T:-]\{19\},,$' \
  <("$demo/ventar/bin/ventar" --report --format=csv --sort=recent | tr -d '\r')
check "the report changed nothing beside the program" \
  test "$(ls "$demo/ventar/bin")" = "$(printf '%s\n' manual.md ventar ventar.cfg ventar.dat ventar.his ventar.lck)"

# On the screen the code page 437 characters come out as UTF-8.
check "the screen shows the graph's box characters as UTF-8" \
  grep -q $'Pond\e\\[0;32m \e\\[0;1;32m\xe2\x94\x82' "$work/screen"
check "the screen shows the ASCII graph" grep -q $'Fortune \xe2\x94\x82\\*\\*$' "$work/screen"

# The same visits as Linux runs them, inside dosemu2: DOSBox and the stand-in.
if command -v dosbox >/dev/null && command -v nasm >/dev/null; then
  d=$demo/dosemu
  check "the menu's I answered Y wrote the dosemu2 form" \
    grep -q '^    UNIX '"$d"'/ventar/bin/ventar MAINT %1$' "$work/screen"
  unix_calls=$(sed -n '/LSS1.BAT, maintained through UNIX:/,/^  The same/p' "$work/screen" |
    grep -c "^    UNIX $d/ventar/bin/ventar '" || true)
  check "one UNIX call line per module except ZOLT's: 6, found $unix_calls" test "$unix_calls" -eq 6
  check "the visits through DOSBox counted as the first round did" \
    cmp -s "$d/bulletins/numbers.asc" "$b/numbers.asc"
  check "the graph through DOSBox is the first round's" cmp -s "$d/bulletins/graph.ans" "$b/graph.ans"
  for f in "$d"/originals/*; do
    check "${f##*/} of the dosemu2 copy is back byte for byte" cmp -s "$f" "$d/lord/${f##*/}"
  done
else
  check "the demo said why the dosemu2 form is left out" \
    grep -q '^The dosemu2 form is left out' "$work/screen"
fi

if [ "$failed" = 0 ]; then rm -rf "$work"; else echo "sample kept in $work" >&2; fi
exit "$failed"
